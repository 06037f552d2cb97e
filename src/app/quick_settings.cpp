/*
 * Translates between the values the program works with and what the pop-up's lists and labels
 * show. The list functions depend on each other by position: an entry's place in a list is the
 * number that the index and zoom conversions calculate with, so reordering entries changes their
 * meaning. The functions keep no state; a malformed version is reported by an exception that the
 * caller has to handle.
 */
#include "app/quick_settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/records.h"

// Indices 0 to 15 interleave the first two entries of the first list: 5 becomes {1, 2}. From 16 on
// they belong to the third, so 18 becomes {2, 2}.
TIndexSelection IndexToSelection(int lastIndex) {
  if (lastIndex < 16) return {lastIndex % 2, lastIndex / 2};
  return {2, lastIndex - 16};
}

int SelectionToIndex(TIndexSelection s) {
  if (s.First < 0 || s.Second < 0) return -1;
  return s.First < 2 ? 2 * s.Second + s.First : 16 + s.Second;
}

QStringList FirstIndexItems(bool longPeriodOn) {
  QStringList items{QStringLiteral("地表"), QStringLiteral("地中")};
  if (longPeriodOn) items << QStringLiteral("長周期地震動");
  return items;
}

// Both variants have eight entries, matching the 16 interleaved indices and the eight from 16 to
// 23.
QStringList SecondIndexItems(int first) {
  if (first == 2) {
    QStringList items{QStringLiteral("全周期")};
    for (int i = 1; i <= 7; ++i) items << QStringLiteral("周期%1秒台").arg(i);
    return items;
  }
  return {QStringLiteral("最大加速度"),     QStringLiteral("リアルタイム震度"), QStringLiteral("最大速度"),
          QStringLiteral("最大変位"),       QStringLiteral("0.125Hz速度応答"),  QStringLiteral("0.25Hz速度応答"),
          QStringLiteral("0.5Hz速度応答"), QStringLiteral("1.0Hz速度応答")};
}

QStringList MapMagItems() {
  QStringList items;
  for (int i = 0; i <= 10; ++i) items << QStringLiteral("x%1").arg(MapMagZoom(i), 0, 'f', 1);
  return items;
}

int MapMagEntry(double zoom) {
  const double tenths = (zoom - 1) * 10;
  const double entry = std::round(tenths);
  // The tolerance absorbs floating-point error, so 1.3 still gives entry 3; 2.1 gives 11, which is
  // past the list.
  if (std::abs(tenths - entry) > 1e-4 || entry < 0 || entry > 10) return -1;
  return int(entry);
}

QString ParseNewestVersion(const QString& page) {
  static const QString marker = QStringLiteral("id=\"lastversion\">");
  const int at = page.indexOf(marker);
  if (at < 0) return {};
  const QString rest = page.mid(at + marker.size());
  const int end = rest.indexOf(QStringLiteral("</span>"));
  return end < 0 ? rest : rest.left(end);
}

namespace {
// The dot-separated numbers of a version ("0.1.0" -> 0, 1, 0); throws when a part is not a number.
std::vector<int> VersionParts(const QString& version) {
  std::vector<int> parts;
  for (const QString& part : version.trimmed().split(QLatin1Char('.'))) {
    // toInt alone would also accept a sign or leading blanks, as in "-1". An empty part fails too,
    // so "1..2" and an empty version throw.
    bool ok = !part.isEmpty() && part.front().isDigit();
    const int n = ok ? part.toInt(&ok) : 0;
    if (!ok) throw std::runtime_error(qPrintable(QStringLiteral("'%1' is not a version").arg(version)));
    parts.push_back(n);
  }
  return parts;
}
}  // namespace

TVersionVerdict CompareVersions(const QString& newest, const QString& running) {
  std::vector<int> n = VersionParts(newest);
  std::vector<int> l = VersionParts(running);
  // A missing part counts as 0: "0.1.0" is "0.1.0.0".
  const size_t size = std::max(n.size(), l.size());
  // Vector comparison ranks a shorter prefix lower, so without the padding "0.1" would count as
  // older than "0.1.0".
  n.resize(size, 0);
  l.resize(size, 0);
  if (n == l) return {QStringLiteral("最新バージョンを使用中"), QColor()};
  // Numbers are compared from the left, so running 0.9.0 is older than newest 0.10.0, which a text
  // comparison would get wrong.
  if (l < n) return {QStringLiteral("アップデートできます"), QColor(0xFF, 0, 0)};
  return {QStringLiteral("テストバージョン使用中"), QColor()};
}

TEqNoticeText EqNoticeText(const TEqHistRec& rec) {
  const bool jma = rec.EqHistSite == asKisho;
  const QString time = jma ? rec.OccurDateTime.ToString(QStringLiteral("hh:mm")) + QStringLiteral("頃  ")
                           : rec.OccurDateTime.ToString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ");
  // asHinet records show coordinates to three decimals, others to one.
  const int decimals = rec.EqHistSite == asHinet ? 3 : 1;
  return {QStringLiteral("地震発生：") + time + rec.EpiCenterName,
          QStringLiteral("震源情報：%1E, %2N / %3")
              .arg(rec.EpiCenterPos.x(), 0, 'f', decimals)
              .arg(rec.EpiCenterPos.y(), 0, 'f', decimals)
              .arg(rec.Depth),
          QStringLiteral("マグニチュード：") + rec.Magnitude};
}
