#pragma once
// The hand-off text that the location helper puts on the clipboard and the advanced options page
// pastes: one line of seven name=value pairs joined by ",":
//   緯度=35.689400,経度=139.691700,エリア名=…,エリアコード=…,都道府県=…,市区町村=…,地盤増幅率=…
// Numbers are always written with "." whatever the user's locale, so that the reader splits the
// line into exactly seven pairs.

#include <QString>
#include <QStringList>
#include <optional>

struct THandoffLocation {
  double Latitude = 0;
  double Longitude = 0;
  QString AreaName;
  QString AreaCode;
  QString Prefecture;
  QString City;
  QString AmpFactor;
};

// The hand-off line. Text values lose their line breaks and have "," replaced by "、", so no
// value can split the line into more pairs.
QString HandoffText(const THandoffLocation& location);

// The names of the location grid's rows, in row order: "都道府県", "市区町村", "エリア名",
// "エリアコード", "経度", "緯度", "地盤増幅率".
const QStringList& LocationRowNames();

// A pasted text. Location is false when the text does not contain "緯度" (not a hand-off: the page
// stays as it is). RowValues holds the seven values in LocationRowNames order (empty for a name
// that no pair has) when the text splits into exactly seven lines, else nothing.
struct TPastedHandoff {
  bool Location = false;
  std::optional<QStringList> RowValues;
};
TPastedHandoff ParseHandoffText(const QString& text);
