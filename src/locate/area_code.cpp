/*
 * Finds the earthquake-information area for a typed address or a municipality code, using tables
 * held in memory. The constructor parses the three tables once, and the lookups only read them.
 * ByAddress picks the entry with the longest common beginning, while ByMunicipality compares codes
 * exactly; both then translate the area code into a name through FAreas.
 */
#include "locate/area_code.h"

#include <QFile>
#include <QTextCodec>

#include "common/log.h"

namespace {
QStringList Lines(const QByteArray& bytes, bool shiftJis) {
  QString text;
  if (shiftJis) {
    const QTextCodec* codec = QTextCodec::codecForName("Shift-JIS");
    // Without a Shift-JIS codec the table comes out empty.
    text = codec ? codec->toUnicode(bytes) : QString();
  } else {
    text = QString::fromUtf8(bytes);
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    WriteLog(ltError, QStringLiteral("TAreaCode.Create"), QStringLiteral("cannot read ") + path);
    return {};
  }
  return f.readAll();
}

// The four names that do not end in "県" are tried first; otherwise the name runs up to the first
// "県", so "宮城県仙台市" gives "宮城県". An entry with neither gives an empty string.
QString PrefectureOf(const QString& entry) {
  for (const char* whole : {"東京都", "北海道", "京都府", "大阪府"}) {
    const QString p = QString::fromUtf8(whole);
    if (entry.startsWith(p, Qt::CaseInsensitive)) return p;
  }
  const qsizetype ken = entry.indexOf(QStringLiteral("県"));
  return ken < 0 ? QString() : entry.left(ken + 1);
}
}  // namespace

TAreaCode::TAreaCode(const QByteArray& areaName, const QByteArray& areaCode, const QByteArray& cityCode) {
  for (const QString& raw : Lines(areaName, true)) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    FCities.push_back({line.section(QLatin1Char(','), 0, 0), line.section(QLatin1Char(','), 1, 1)});
  }
  for (const QString& line : Lines(areaCode, true))
    FAreas.emplace_back(line.section(QLatin1Char(','), 0, 0), line.section(QLatin1Char(','), 1, 1));
  for (const QString& line : Lines(cityCode, false)) {
    const QStringList f = line.split(QLatin1Char(','));
    // Shorter rows are skipped. The fifth field may be empty but its comma must be there.
    if (f.size() < 5) continue;
    FMunis.push_back({f[0], f[1], f[2], f[3], f[4].isEmpty() ? QStringList() : f[4].split(QLatin1Char('/'))});
  }
}

TAreaCode TAreaCode::FromFolder(const QString& folder) {
  const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return TAreaCode(ReadFile(base + QStringLiteral("AreaName.txt")), ReadFile(base + QStringLiteral("AreaCode.txt")),
                   ReadFile(base + QStringLiteral("CityCode.csv")));
}

QString TAreaCode::AreaNameOf(const QString& code) const {
  for (const auto& [name, areaCode] : FAreas)
    if (areaCode == code) return name;
  return {};
}

TAreaResult TAreaCode::ByAddress(const QString& address) const {
  TAreaResult result;
  if (address.trimmed().isEmpty()) return result;
  const TCityRec* best = nullptr;
  qsizetype bestLength = 0;
  for (const TCityRec& rec : FCities) {
    qsizetype shared = 0;
    while (shared < rec.City.size() && shared < address.size() && rec.City[shared] == address[shared]) ++shared;
    // Only a longer match replaces the best, so the earliest of equals stays. With shared lengths
    // 0, 3, 5, 4 the 5 is kept and the scan ends at the 4.
    if (shared > bestLength) {
      best = &rec;
      bestLength = shared;
    } else if (shared < bestLength) {
      break;
    }
  }
  if (!best) return result;
  result.AreaCode = best->Code;
  result.AreaName = AreaNameOf(best->Code);
  result.PrefName = PrefectureOf(best->City);
  // Cuts the prefecture off by its length; when none was recognised, the whole entry is the city
  // name.
  result.CityName = best->City.mid(result.PrefName.size()).trimmed();
  return result;
}

std::optional<TAreaResult> TAreaCode::ByMunicipality(const QString& muniCode, const QString& lv01Name) const {
  const TMuniRec* plain = nullptr;
  for (const TMuniRec& rec : FMunis) {
    if (rec.Code != muniCode) continue;
    // A row without prefixes is only remembered, because a row of the same code with a matching
    // prefix may still follow and takes precedence. An empty lv01Name can match only the plain
    // row.
    if (rec.Lv01Prefixes.isEmpty()) {
      plain = &rec;
      continue;
    }
    for (const QString& prefix : rec.Lv01Prefixes)
      if (!lv01Name.isEmpty() && lv01Name.startsWith(prefix))
        return TAreaResult{AreaNameOf(rec.AreaCode), rec.AreaCode, rec.Prefecture, rec.City};
  }
  if (!plain) return std::nullopt;
  return TAreaResult{AreaNameOf(plain->AreaCode), plain->AreaCode, plain->Prefecture, plain->City};
}
