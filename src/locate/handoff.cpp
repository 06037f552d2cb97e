/*
 * Writes a location as one line of name=value pairs and reads such a line back into the row order
 * of the location grid. HandoffText and ParseHandoffText share the row names, which must be
 * spelled the same in both, but not their order.
 */
#include "locate/handoff.h"

#include <QRegularExpression>

namespace {
QString Clean(QString value) {
  value.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QString());
  value.replace(QLatin1Char(','), QStringLiteral("、"));
  return value;
}
}  // namespace

QString HandoffText(const THandoffLocation& l) {
  // QString::number always writes the C locale's ".".
  const QStringList pairs = {
      QStringLiteral("緯度=") + QString::number(l.Latitude, 'f', 6),
      QStringLiteral("経度=") + QString::number(l.Longitude, 'f', 6),
      QStringLiteral("エリア名=") + Clean(l.AreaName),
      QStringLiteral("エリアコード=") + Clean(l.AreaCode),
      QStringLiteral("都道府県=") + Clean(l.Prefecture),
      QStringLiteral("市区町村=") + Clean(l.City),
      QStringLiteral("地盤増幅率=") + Clean(l.AmpFactor),
  };
  return pairs.join(QLatin1Char(','));
}

const QStringList& LocationRowNames() {
  static const QStringList names = {QStringLiteral("都道府県"), QStringLiteral("市区町村"), QStringLiteral("エリア名"),
                                    QStringLiteral("エリアコード"), QStringLiteral("経度"), QStringLiteral("緯度"),
                                    QStringLiteral("地盤増幅率")};
  return names;
}

TPastedHandoff ParseHandoffText(const QString& text) {
  TPastedHandoff result;
  result.Location = text.contains(QStringLiteral("緯度"));
  if (!result.Location) return result;
  QString lined = text;
  lined.replace(QLatin1Char(','), QLatin1Char('\n'));
  // Every kind of line break counts, so a stray CR cannot hide inside a value.
  const QStringList lines = lined.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  // A trailing line break or an extra comma makes eight parts; Location then stays true while
  // RowValues holds nothing.
  if (lines.size() != LocationRowNames().size()) return result;
  QStringList values;
  for (const QString& name : LocationRowNames()) {
    QString value;
    // Pairs are found by name, so their order in the text does not matter, and the first of two
    // equal names wins.
    for (const QString& line : lines) {
      // Only the first "=" separates, so later ones stay in the value.
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      const QString lineName = eq < 0 ? line : line.left(eq);
      if (lineName == name) {
        value = eq < 0 ? QString() : line.mid(eq + 1);
        break;
      }
    }
    values << value;
  }
  result.RowValues = values;
  return result;
}
