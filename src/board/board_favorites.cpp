/*
 * Keeps the favourites as one flat vector and stores the read positions of threads on disk. A
 * thread belongs to a board by its place behind the board's entry, so insertion and removal work
 * on runs of neighbouring entries. Load and Save carry names, alphas and keys but no counts;
 * AddThread and MarkRead set ReadCount, and ApplyThreadList derives Unread from it. TReadPositions
 * holds only its folder and opens the board's file anew on each call.
 */
#include "board_favorites.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "board/board_url.h"

// Replaces the whole list and skips malformed lines without reporting them. The text has no
// counts, so ReadCount and Unread are 0 in every loaded entry.
void TBoardFavorites::Load(const QString& text) {
  FEntries.clear();
  QString alpha;
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    // The last "=" splits the line, so a title may contain the sign itself: "/a=b=news/123" gives
    // title "a=b", alpha "news" and key "123". A line without "=" or with nothing before it is
    // dropped below.
    const int eq = line.lastIndexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    TFavoriteEntry e;
    if (line.startsWith(QLatin1Char('/'))) {
      const QString ref = line.mid(eq + 1);
      const int slash = ref.indexOf(QLatin1Char('/'));
      if (slash <= 0 || alpha.isEmpty()) continue;  // a thread needs a board before it
      e.IsThread = true;
      e.Name = line.mid(1, eq - 1);
      e.Alpha = ref.left(slash);
      e.Key = ref.mid(slash + 1);
      if (e.Key.isEmpty() || e.Name.isEmpty()) continue;
    } else {
      e.Name = line.left(eq);
      e.Alpha = line.mid(eq + 1);
      if (e.Alpha.isEmpty()) continue;
      // Set only once a board line is accepted, so threads at the top of the text or behind
      // nothing but rejected board lines are skipped.
      alpha = e.Alpha;
    }
    FEntries.push_back(e);
  }
}

QString TBoardFavorites::Save() const {
  QString out;
  for (const TFavoriteEntry& e : FEntries)
    out += e.IsThread ? QLatin1Char('/') + e.Name + QLatin1Char('=') + e.Alpha + QLatin1Char('/') + e.Key + QLatin1Char('\n')
                      : e.Name + QLatin1Char('=') + e.Alpha + QLatin1Char('\n');
  return out;
}

int TBoardFavorites::FindBoard(const QString& alpha) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (!FEntries[i].IsThread && FEntries[i].Alpha == alpha) return int(i);
  return -1;
}

int TBoardFavorites::FindThread(const QString& alpha, const QString& key) const {
  for (size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].IsThread && FEntries[i].Alpha == alpha && FEntries[i].Key == key) return int(i);
  return -1;
}

int TBoardFavorites::AddBoard(const QString& name, const QString& alpha) {
  // A board already listed keeps its old name; the name passed in is then ignored.
  if (const int at = FindBoard(alpha); at >= 0) return at;
  TFavoriteEntry e;
  e.Name = name;
  e.Alpha = alpha;
  FEntries.push_back(e);
  return int(FEntries.size()) - 1;
}

int TBoardFavorites::AddThread(const QString& boardName, const QString& alpha, const TThreadEntry& thread,
                               int readCount) {
  // For a known thread the title and the place in the list stay as they are; only the counts
  // change.
  if (const int at = FindThread(alpha, thread.Key); at >= 0) {
    FEntries[size_t(at)].ReadCount = readCount;
    FEntries[size_t(at)].Unread = 0;
    return at;
  }
  // Starts right behind the board and steps over its threads. With [A, a1, a2, B] a new thread of
  // A starts at 1, stops at 3 and lands before B.
  size_t at = size_t(AddBoard(boardName, alpha)) + 1;
  while (at < FEntries.size() && FEntries[at].IsThread) ++at;
  TFavoriteEntry e;
  e.IsThread = true;
  e.Name = thread.Title;
  e.Alpha = alpha;
  e.Key = thread.Key;
  e.ReadCount = readCount;
  FEntries.insert(FEntries.begin() + qsizetype(at), e);
  return int(at);
}

// Works out a half-open range [first, last) and erases it in one go; an index outside the list
// does nothing.
void TBoardFavorites::Remove(int index) {
  if (index < 0 || size_t(index) >= FEntries.size()) return;
  size_t first = size_t(index);
  size_t last = first + 1;
  // A board takes the run of threads behind it along. For a thread, the neighbours decide: in [A,
  // a1, B] removing index 1 finds a board on both sides, so first drops to 0 and A goes too.
  if (!FEntries[first].IsThread) {
    while (last < FEntries.size() && FEntries[last].IsThread) ++last;
  } else if (first > 0 && !FEntries[first - 1].IsThread &&
             (last == FEntries.size() || !FEntries[last].IsThread)) {
    --first;  // the board's only thread: the board goes too
  }
  FEntries.erase(FEntries.begin() + qsizetype(first), FEntries.begin() + qsizetype(last));
}

void TBoardFavorites::MarkRead(const QString& alpha, const QString& key, int count) {
  if (const int at = FindThread(alpha, key); at >= 0) {
    FEntries[size_t(at)].ReadCount = count;
    FEntries[size_t(at)].Unread = 0;
  }
}

// Favourites that the new list does not mention keep their earlier Unread value.
void TBoardFavorites::ApplyThreadList(const QString& alpha, const std::vector<TThreadEntry>& threads) {
  for (TFavoriteEntry& e : FEntries) {
    if (!e.IsThread || e.Alpha != alpha) continue;
    // 120 posts with 100 read give 20 unread. A Count below ReadCount, such as the 0 of a title
    // without a count, gives 0 and not a negative number.
    for (const TThreadEntry& t : threads)
      if (t.Key == e.Key) e.Unread = std::max(0, t.Count - e.ReadCount);
  }
}

QStringList TBoardFavorites::Boards() const {
  QStringList out;
  for (const TFavoriteEntry& e : FEntries)
    if (!e.IsThread) out << e.Alpha;
  return out;
}

// SafeFileName drops dots and path separators, so the file lies directly in FFolder.
QString TReadPositions::FileOf(const QString& alpha) const {
  return QDir(FFolder).filePath(SafeFileName(alpha) + QStringLiteral(".idx"));
}

int TReadPositions::Lookup(const QString& alpha, const QString& key) const {
  QFile f(FileOf(alpha));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QString l = QString::fromUtf8(line).trimmed();
    // The line splits at its first "=". A count that is no number reads as 0, a negative one is
    // raised to 0, and the first matching line wins.
    if (l.section(QLatin1Char('='), 0, 0) == key) return std::max(0, l.section(QLatin1Char('='), 1).toInt());
  }
  return 0;
}

// Rewrites the whole file: the new line first, then the old lines except the one for the same key.
// Storing 9 for key 2 over "1=5", "2=7" gives "2=9", "1=5".
bool TReadPositions::Store(const QString& alpha, const QString& key, int count) const {
  if (!QDir().mkpath(FFolder)) return false;
  QStringList lines{key + QLatin1Char('=') + QString::number(count)};
  QFile old(FileOf(alpha));
  if (old.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : old.readAll().split('\n')) {
      const QString l = QString::fromUtf8(line).trimmed();
      if (!l.isEmpty() && l.section(QLatin1Char('='), 0, 0) != key) lines << l;
    }
    // Closed before the new file takes its place, since some platforms refuse to replace an open
    // file.
    old.close();
  }
  // QSaveFile writes to a temporary file and swaps it in at commit, so a failed write leaves the
  // old positions intact.
  QSaveFile f(FileOf(alpha));
  return f.open(QIODevice::WriteOnly) && f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') >= 0 && f.commit();
}
