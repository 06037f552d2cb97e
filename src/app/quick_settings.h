#pragma once
// The choices of the quick-settings pop-up as plain functions: the two monitor-index lists, the
// map magnification list, and the version check's page reading.

#include <QColor>
#include <QString>
#include <QStringList>

// First list: 0 "地表", 1 "地中", 2 "長周期地震動" (only with the long-period site on).
struct TIndexSelection {
  int First = -1;
  int Second = -1;
};
TIndexSelection IndexToSelection(int lastIndex);
// The image kind for a choice of both lists; -1 while a list has no selection.
int SelectionToIndex(TIndexSelection selection);
QStringList FirstIndexItems(bool longPeriodOn);
QStringList SecondIndexItems(int first);

// Magnifications "x1.0" .. "x2.0".
QStringList MapMagItems();
// The entry that shows zoom exactly, or -1 (a preset's 1.65 selects nothing).
int MapMagEntry(double zoom);
inline double MapMagZoom(int entry) { return 1 + entry / 10.0; }

// The newest version from the product page: the text between id="lastversion"> and the next
// "</span>"; empty without the marker.
QString ParseNewestVersion(const QString& page);
struct TVersionVerdict {
  QString Text;
  QColor Color;  // invalid: the label's own colour
};
// Compares the versions number by number (a missing part counts as 0, so "0.1.0" equals
// "0.1.0.0"); throws when a part is not a number.
TVersionVerdict CompareVersions(const QString& newest, const QString& running);

// The three lines of the history notice.
struct TEqNoticeText {
  QString Occurred;  // "地震発生：" + time + epicentre
  QString Position;  // "震源情報：" + coordinates + depth
  QString Magnitude;
};
struct TEqHistRec;
TEqNoticeText EqNoticeText(const TEqHistRec& rec);
