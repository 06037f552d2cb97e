#pragma once
// Favourites of the board browser and the read positions of threads.
//
// "Favorite.txt": a board as "name=alpha"; a thread as "/" + title + "=" + alpha + "/" + key;
// threads follow their board. A board's read positions: "<alpha>.idx" with lines key=count, the
// most recently read thread first.

#include <QString>
#include <vector>

#include "board/board_parse.h"

struct TFavoriteEntry {
  bool IsThread = false;
  QString Name;   // board name or thread title
  QString Alpha;  // the board's short name
  QString Key;    // threads only
  int ReadCount = 0;  // posts read (threads)
  int Unread = 0;     // new posts found by the last refresh
};

class TBoardFavorites {
 public:
  void Load(const QString& text);
  QString Save() const;

  const std::vector<TFavoriteEntry>& Entries() const { return FEntries; }
  // The first board entry with that alpha, in any non-empty list; -1 when none.
  int FindBoard(const QString& alpha) const;
  int FindThread(const QString& alpha, const QString& key) const;
  // Adds a board entry at the end unless one with that alpha exists; its index.
  int AddBoard(const QString& name, const QString& alpha);
  // Adds the thread after the last thread of its board (the board added when missing); a thread
  // already there gets the new read count instead. Its index.
  int AddThread(const QString& boardName, const QString& alpha, const TThreadEntry& thread, int readCount);
  // Removes an entry; a board left without threads goes with its last thread. A board entry
  // goes with its threads.
  void Remove(int index);
  // The thread was read up to count: its unread mark goes.
  void MarkRead(const QString& alpha, const QString& key, int count);
  // A fresh thread list of a board: each of its threads shows the posts beyond its read count.
  void ApplyThreadList(const QString& alpha, const std::vector<TThreadEntry>& threads);
  // Board entries' alphas, in order.
  QStringList Boards() const;

 private:
  std::vector<TFavoriteEntry> FEntries;
};

// Read positions of threads, one file per board in a folder.
class TReadPositions {
 public:
  explicit TReadPositions(QString folder) : FFolder(std::move(folder)) {}
  // 0 when the thread was never read.
  int Lookup(const QString& alpha, const QString& key) const;
  // Stores count as the board's first line (the folder is made when missing).
  bool Store(const QString& alpha, const QString& key, int count) const;
  QString FileOf(const QString& alpha) const;

 private:
  QString FFolder;
};
