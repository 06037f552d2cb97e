/*
 * Turns comma-separated text tables into station, prefecture, epicentre and area records.
 * ReadTextLines supplies the lines; the number helpers throw on bad text, and the loaders catch
 * that, log it and keep the records read before the bad line. Station and prefecture records get
 * their map position at load time from LonLatToMapPos. The station list goes into a pool as
 * several copies, while the other lists are returned by value.
 */
#include "geo/tables.h"

#include <QFile>
#include <QRandomGenerator>

#include "common/globals.h"
#include "common/log.h"
#include "geo/map_coords.h"

QStringList ReadTextLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  // Text that ends in a line feed, or is empty, splits into one extra empty string at the end,
  // which is dropped here. Blank lines elsewhere stay.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

namespace {
int ToInt(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(qPrintable(QStringLiteral("'%1' is not an integer").arg(s)));
  return v;
}
double ToFloat(const QString& s) {
  bool ok = false;
  const double v = s.trimmed().toDouble(&ok);
  if (!ok) throw std::runtime_error(qPrintable(QStringLiteral("'%1' is not a number").arg(s)));
  return v;
}
// A code in decimal, or hexadecimal after "$".
int ToCode(const QString& s) {
  const QString t = s.trimmed();
  if (t.startsWith(QLatin1Char('$'))) {
    bool ok = false;
    // mid(1) drops the dollar sign, so "$1F" gives 31.
    const int v = t.mid(1).toInt(&ok, 16);
    if (!ok) throw std::runtime_error(qPrintable(QStringLiteral("'%1' is not a code").arg(s)));
    return v;
  }
  return ToInt(t);
}
}  // namespace

// A false result leaves rec as it was. A bad number throws instead, with rec already partly
// filled, so the caller has to discard it then.
bool ParseSpotLine(const QString& rawLine, int index, TKyoshinRec& rec) {
  const QString line = rawLine.trimmed();
  if (line.isEmpty()) return false;
  const QStringList f = line.split(QLatin1Char(','));
  if (f.size() != 19 || !line.startsWith(QLatin1String("1,0"))) return false;
  rec = TKyoshinRec{};
  rec.Index = index;
  rec.KMIndex = acmap_s;
  rec.Name = f[4];
  rec.NameAlpha = f[5].toLower();
  rec.AreaCode = ToInt(f[6]);
  rec.PrefCode = ToInt(f[8]);
  rec.PrefIndex = ToInt(f[9]);
  // The point holds longitude as x, but the table lists latitude first, hence field 11 before
  // field 10.
  rec.GeoPoint = QPointF(ToFloat(f[11]), ToFloat(f[10]));
  rec.ScanPoint = QPoint(ToInt(f[14]) + ToInt(f[16]), ToInt(f[15]) + ToInt(f[17]));
  rec.DispPoint = LonLatToMapPos(rec.GeoPoint);
  rec.Trace64Index = ToInt(f[18]);
  return true;
}

int SetKMList2(THandOverList<TKMList>& pool, int listCount, const QString& path) {
  auto master = std::make_unique<TKMList>();
  try {
    const QStringList lines = ReadTextLines(path);
    // Parsing starts at the third line, so two lines or fewer hold no station.
    if (lines.size() <= 2) return 0;
    for (int i = 2; i < lines.size(); ++i) {
      TKyoshinRec rec;
      // The index is the record's position in the list, so skipped lines leave no gap in the
      // numbering.
      if (ParseSpotLine(lines[i], int(master->Items.size()), rec)) master->Items.push_back(std::move(rec));
    }
  } catch (const std::exception& e) {
    // A line that fails to parse ends the loading; what was read so far stays usable.
    WriteLog(ltError, QStringLiteral("SetKMList2"), QString::fromUtf8(e.what()));
  }
  const int count = int(master->Items.size());
  WriteDebug(QStringLiteral("KyoshinList.Count: %1").arg(count));
  if (count == 0) return 0;
  // The copies have to be made before the master is moved into the pool. A listCount of 3 pushes
  // four lists.
  for (int i = 0; i < listCount; ++i) pool.Push(std::make_unique<TKMList>(*master));
  pool.Push(std::move(master));
  WriteDebug(QStringLiteral("KMListPool.Count: %1").arg(pool.Count()));
  return count;
}

void ClearKMList(TKMList& list) { list.Items.clear(); }

std::vector<TPrefRec> PreparePrefData(const QString& path) {
  std::vector<TPrefRec> list;
  try {
    for (const QString& line : ReadTextLines(path)) {
      const QStringList f = line.split(QLatin1Char(','));
      // A line with another field count is passed over, whereas a bad number ends the loading.
      if (f.size() != 5) continue;
      TPrefRec rec;
      rec.Code = ToInt(f[0]);
      rec.Area = ToInt(f[1]);
      rec.Name = f[2];
      rec.GeoPoint = QPointF(ToFloat(f[4]), ToFloat(f[3]));
      rec.DispPoint = LonLatToMapPos(rec.GeoPoint);
      list.push_back(std::move(rec));
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("(MainPageUnit)PreparePrefData"), QString::fromUtf8(e.what()));
  }
  return list;
}

namespace {
std::vector<TAreaRec> ReadCodeNameList(const QString& path, const QString& place) {
  std::vector<TAreaRec> list;
  try {
    for (const QString& raw : ReadTextLines(path)) {
      const QString line = raw.trimmed();
      if (line.isEmpty()) continue;
      const int comma = line.indexOf(QLatin1Char(','));
      // Only the first comma separates: "12,a,b" gives code 12 and the name "a,b".
      if (comma < 0)
        list.push_back({ToCode(line), QString()});
      else
        list.push_back({ToCode(line.left(comma)), line.mid(comma + 1)});
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, place, QString::fromUtf8(e.what()));
  }
  return list;
}

template <class T>
T PickRandom(const std::vector<T>& list, size_t count) {
  // Clamping keeps the index valid when the list is shorter than count, and the early return
  // covers an empty list. bounded excludes its limit, so a count of 3 draws 0 to 2.
  count = std::min(count, list.size());
  if (count == 0) return T{};
  return list[QRandomGenerator::global()->bounded(quint32(count))];
}
}  // namespace

std::vector<TEpicenterRec> PrepareEpicenterList(const QString& path) {
  return ReadCodeNameList(path, QStringLiteral("(MainPageUnit)PrepareEpicenterList"));
}

std::vector<TAreaRec> PrepareAreaList(const QString& path) {
  return ReadCodeNameList(path, QStringLiteral("(MainPageUnit)PrepareAreaList"));
}

TEpicenterRec RandomEpicenter(const std::vector<TEpicenterRec>& list) {
  return PickRandom(list, NearJapanEpicenterCount);
}

TAreaRec RandomArea(const std::vector<TAreaRec>& list) { return PickRandom(list, list.size()); }
