#pragma once
// TVolCamFavorites: the favourite cameras, kept by name in "Favorite.txt" (one name a line, UTF-8).
// An entry refers to its camera only by the camera's number, never by the object, so a refreshed
// camera list cannot leave it dangling: it is bound again by name when the new list arrives.

#include <QString>
#include <functional>
#include <vector>

struct TVolCamFavorite {
  QString Name;
  int VolNo = 0;  // the bound camera's number; 0 while unbound
};

class TVolCamFavorites {
 public:
  static constexpr int MaxEntries = 500;
  static constexpr int MaxNameChars = 100;

  // The file "Favorite.txt" in folder.
  explicit TVolCamFavorites(QString folder);

  // Reads the file; every entry starts unbound. A missing file is an empty list. False on a read error.
  bool Load();
  // Writes the names (atomically). False on a write error.
  bool Save() const;
  const QString& Path() const { return FPath; }

  const std::vector<TVolCamFavorite>& Items() const { return FItems; }
  bool ContainsCamera(int volNo) const;
  // Appends a name bound to volNo; nothing when that name is there already.
  bool Add(const QString& name, int volNo);
  // Removes the entry of that name.
  bool Remove(const QString& name);
  // Binds every unbound entry to the first camera of exactly its name (volNoOf gives 0 for none);
  // entries without a camera are removed, from the last to the first. Call it only with a list
  // that was read (an empty or failed list would remove everything).
  void Bind(const std::function<int(const QString&)>& volNoOf);
  // Every entry unbound (the camera list is being replaced).
  void Unbind();

 private:
  QString FPath;
  std::vector<TVolCamFavorite> FItems;
};
