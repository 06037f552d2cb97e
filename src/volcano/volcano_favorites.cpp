/*
 * Keeps the favourites in memory in file order and moves them between text and list. Add() guards
 * both loading and user additions against empty names, repeats and overflow. Bind() fills in
 * numbers only where they are 0, so a new camera list needs Unbind() first.
 */
#include "volcano/volcano_favorites.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

TVolCamFavorites::TVolCamFavorites(QString folder) : FPath(QDir(folder).filePath(QStringLiteral("Favorite.txt"))) {}

bool TVolCamFavorites::Load() {
  FItems.clear();
  QFile f(FPath);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Room for 500 names of 100 characters, four UTF-8 bytes each plus CR LF: 201000 bytes; the rest
  // is not read.
  const QByteArray raw = f.read(int64_t(MaxEntries) * (MaxNameChars * 4 + 2));
  for (const QString& line : QString::fromUtf8(raw).split(QLatin1Char('\n'))) {
    // Trimming also removes the CR that Save() writes.
    const QString name = line.trimmed().left(MaxNameChars);
    if (name.isEmpty()) continue;
    if (int(FItems.size()) >= MaxEntries) break;
    Add(name, 0);
  }
  return true;
}

bool TVolCamFavorites::Save() const {
  QDir().mkpath(QFileInfo(FPath).absolutePath());
  QSaveFile f(FPath);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray text;
  for (const TVolCamFavorite& e : FItems) text += e.Name.toUtf8() + "\r\n";
  return f.write(text) == text.size() && f.commit();
}

bool TVolCamFavorites::ContainsCamera(int volNo) const {
  // Unbound entries hold 0, so without the first test 0 would match them.
  return volNo > 0 && std::any_of(FItems.begin(), FItems.end(), [&](const auto& e) { return e.VolNo == volNo; });
}

bool TVolCamFavorites::Add(const QString& name, int volNo) {
  if (name.isEmpty() || int(FItems.size()) >= MaxEntries) return false;
  if (std::any_of(FItems.begin(), FItems.end(), [&](const auto& e) { return e.Name == name; })) return false;
  FItems.push_back({name, volNo});
  return true;
}

bool TVolCamFavorites::Remove(const QString& name) {
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& e) { return e.Name == name; });
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

void TVolCamFavorites::Bind(const std::function<int(const QString&)>& volNoOf) {
  // Backwards, because erasing moves only the entries behind i, which are already done.
  for (int i = int(FItems.size()) - 1; i >= 0; --i) {
    TVolCamFavorite& e = FItems[size_t(i)];
    if (e.VolNo > 0) continue;
    e.VolNo = volNoOf(e.Name);
    if (e.VolNo <= 0) FItems.erase(FItems.begin() + i);
  }
}

void TVolCamFavorites::Unbind() {
  for (TVolCamFavorite& e : FItems) e.VolNo = 0;
}
