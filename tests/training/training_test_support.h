#pragma once
// Inputs of the training tests: the shipped data file and small data texts.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <ostream>

#include "geo/tables.h"
#include "training/eew_data.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline QString ShippedEEWData() { return QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp/EEWData.txt"); }

inline const std::vector<TEpicenterRec>& Epicenters() {
  static const std::vector<TEpicenterRec> table = TrainingEpicenters(PrepareEpicenterList());
  return table;
}

inline TEEWDataRead ReadData(const QString& text) { return ReadEEWData(text.split(QLatin1Char('\n')), Epicenters()); }

// One earthquake of the data file: its line and reports delayed by the given seconds.
inline QString QuakeText(const QString& id, const QString& origin, int code, double magnitude, const QString& lastShindo,
                         const std::vector<int>& delays) {
  QString text = QStringLiteral("%1,%2,%3,142.9,38.1,%4,24km,1\n").arg(origin, id).arg(code).arg(magnitude, 0, 'f', 1);
  const QDateTime parsed = QDateTime::fromString(origin, QStringLiteral("yyyy/MM/dd-hh:mm:ss"));
  const QDateTime o(parsed.date(), parsed.time(), Qt::UTC);
  for (size_t i = 0; i < delays.size(); ++i)
    text += QStringLiteral("  =>>%1,%2,142.7,38.2,%3,10,%4,1\n")
                .arg(o.addSecs(delays[i]).toString(QStringLiteral("yyyy/MM/dd-hh:mm:ss")))
                .arg(i + 1)
                .arg(magnitude, 0, 'f', 1)
                .arg(i + 1 == delays.size() ? lastShindo : QStringLiteral("3"));
  return text;
}
