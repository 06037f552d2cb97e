/*
 * Reads the training text line by line into earthquakes that own their reports. ReadEEWData
 * decides from the line's prefix whether EarthquakeLine or ReportLine parses it; both split the
 * line into fields and pass each to a small converter. A converter that meets bad text throws
 * TBroken, which ReadEEWData catches and turns into a message with the line number, ending the
 * read. The earthquake being filled is held apart from the result until the next earthquake line
 * or the end of the text shows it is complete.
 */
#include "training/eew_data.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "common/date_parse.h"
#include "geo/shindo.h"

// Overwrites the number the report came with. IsLastReport compares this index with the list's
// size, so reports should be added through here.
void TMainListRec::AddReport(TReportRec rec) {
  FReports.push_back(std::move(rec));
  FReports.back().Index = int(FReports.size());
}

const TReportRec* TMainListRec::GetReportRec(int index) const {
  return index >= 0 && index < int(FReports.size()) ? &FReports[size_t(index)] : nullptr;
}

// The last report's value, which need not be the highest among the reports.
QString TMainListRec::MaxShindoText() const { return FReports.empty() ? QString() : FReports.back().FMaxShindo; }

float TMainListRec::MaxShindo() const { return TextToShindo(MaxShindoText()); }

std::vector<TEpicenterRec> TrainingEpicenters(const std::vector<TEpicenterRec>& all) {
  std::vector<TEpicenterRec> out;
  for (const TEpicenterRec& rec : all)
    if (rec.Code >= 100) out.push_back(rec);
  return out;
}

// An unknown code is no error: the earthquake is still read, with an empty name.
QString TrainingEpicenterName(int code, const std::vector<TEpicenterRec>& epicenters) {
  if (code == 0) return QStringLiteral("キャンセル");
  for (const TEpicenterRec& rec : epicenters)
    if (rec.Code == code) return rec.Name;
  return QString();
}

namespace {
// A broken line: its reason, for the message that names the line.
struct TBroken {
  QString Reason;
};

// Fields separated by commas only; a field may be enclosed in double quotes ("" inside is one quote).
QStringList SplitFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c != QLatin1Char('"'))
        field += c;
      else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
        field += line[++i];
      else
        quoted = false;
    } else if (c == QLatin1Char('"') && field.isEmpty()) {
      quoted = true;
    } else if (c == QLatin1Char(',')) {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  if (quoted) throw TBroken{QStringLiteral("閉じていない引用符")};
  // The last field has no comma after it. A line ending in a comma therefore yields an empty last
  // field.
  fields << field;
  return fields;
}

// Checks the minimum, so callers can index up to count - 1; extra fields are accepted and ignored.
QStringList Need(QStringList fields, int count) {
  if (fields.size() < count) throw TBroken{QStringLiteral("項目が%1個しかありません (%2個必要)").arg(fields.size()).arg(count)};
  return fields;
}

// The pattern fixes the shape before the parser sees the text; a zero time then stands for both a
// wrong shape and a failed parse. The hour may have one digit.
TDateTime Time(const QString& text, const char* what) {
  static const QRegularExpression form(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}-\\d{1,2}:\\d{2}:\\d{2}$"));
  const TDateTime t = form.match(text).hasMatch() ? StrToDateTimeEx2(text) : TDateTime();
  if (t.IsZero()) throw TBroken{QStringLiteral("%1が日時ではありません: %2").arg(QString::fromUtf8(what), text)};
  return t;
}

double Decimal(const QString& text, const char* what) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  // NaN must be stopped here: it would pass the range test in LonLat, where every comparison with
  // it is false.
  if (!ok || !std::isfinite(value))
    throw TBroken{QStringLiteral("%1が数値ではありません: %2").arg(QString::fromUtf8(what), text)};
  return value;
}

int Integer(const QString& text, const char* what) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok) throw TBroken{QStringLiteral("%1が整数ではありません: %2").arg(QString::fromUtf8(what), text)};
  return value;
}

int Depth(QString text) {
  text = text.trimmed();
  if (text.endsWith(QStringLiteral("km"))) text.chop(2);
  return Integer(text, "深さ");
}

QPointF LonLat(const QString& lon, const QString& lat) {
  const double x = Decimal(lon, "経度");
  const double y = Decimal(lat, "緯度");
  // Longitudes up to 360 allow counting eastward past the 180th meridian.
  if (x < -180 || x > 360 || y < -90 || y > 90) throw TBroken{QStringLiteral("震央の位置が範囲外です")};
  return {x, y};
}

// "6+", "6-", "5+", "5-" or a decimal number; any other text (such as "不明") counts as 0.
QString MaxShindo(const QString& text) {
  // Each class text becomes the lower bound of its class on the intensity scale, 5- being 4.5 and
  // 6+ being 6.0, so that ShindoToText gives back that class.
  const QString t = text.trimmed();
  float value = 0;
  if (t == QLatin1String("6+"))
    value = 6.0f;
  else if (t == QLatin1String("6-"))
    value = 5.5f;
  else if (t == QLatin1String("5+"))
    value = 5.0f;
  else if (t == QLatin1String("5-"))
    value = 4.5f;
  else {
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok && std::isfinite(number)) value = float(number);
  }
  return ShindoToText(value);
}

PMainListRec EarthquakeLine(const QString& line, const std::vector<TEpicenterRec>& epicenters) {
  const QStringList f = Need(SplitFields(line), 8);
  auto eq = std::make_unique<TMainListRec>();
  eq->EqTime = Time(f[0], "発生時刻");
  eq->ID = f[1];
  // Trimmed for the test alone; the identifier is stored as written.
  if (eq->ID.trimmed().isEmpty()) throw TBroken{QStringLiteral("識別子がありません")};
  eq->FEpicenter = Integer(f[2], "震央コード");
  eq->LonLat = LonLat(f[3], f[4]);
  eq->Magnitude = float(Decimal(f[5], "マグニチュード"));
  eq->FDepth = Depth(f[6]);
  eq->Flag = f[7] == QLatin1String("1");
  eq->EpicenterName = TrainingEpicenterName(eq->FEpicenter, epicenters);
  return eq;
}

TReportRec ReportLine(const QString& line, const TMainListRec& eq) {
  // Skips past the arrows: in "  =>>2011/..." they start at position 3, so the fields start at 5.
  const QStringList f = Need(SplitFields(line.mid(line.indexOf(QStringLiteral(">>")) + 2)), 8);
  TReportRec rec;
  rec.FID = eq.ID;
  rec.FEqTime = eq.EqTime;
  rec.FEpicenterName = eq.EpicenterName;
  rec.DateTime = Time(f[0], "報の時刻");
  // Parsed so that a line with a bad number is refused; AddReport then replaces the value.
  rec.Index = Integer(f[1], "報の番号");
  rec.LonLat = LonLat(f[2], f[3]);
  rec.Magnitude = float(Decimal(f[4], "マグニチュード"));
  rec.FDepth = Depth(f[5]);
  rec.FMaxShindo = MaxShindo(f[6]);
  rec.Flag = f[7] == QLatin1String("1");
  return rec;
}
}  // namespace

TEEWDataRead ReadEEWData(const QStringList& lines, const std::vector<TEpicenterRec>& epicenters) {
  TEEWDataRead read;
  PMainListRec current;
  for (int i = 0; i < int(lines.size()); ++i) {
    QString line = lines[i];
    // The text is split at line feeds, so files with CR LF endings leave a CR that would spoil the
    // last field's comparison with "1".
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.trimmed().isEmpty()) continue;
    const bool reportLine = line.startsWith(QStringLiteral("  =>>"));
    try {
      if (reportLine) {
        if (!current) throw TBroken{QStringLiteral("地震の行より前に報の行があります")};
        current->AddReport(ReportLine(line, *current));
      } else {
        // Parsed before the current earthquake is handed over. If this throws, current is still
        // held and the handler below can store it.
        PMainListRec next = EarthquakeLine(line, epicenters);
        if (current) read.Earthquakes.push_back(std::move(current));
        current = std::move(next);
      }
    } catch (const TBroken& broken) {
      // A broken earthquake line ends the one above it, which is whole.
      if (!reportLine && current) read.Earthquakes.push_back(std::move(current));
      // Blank lines are counted too, so the number matches what a text editor shows.
      read.ErrorLine = i + 1;
      read.Error = QStringLiteral("%1行目: %2").arg(i + 1).arg(broken.Reason);
      return read;
    }
  }
  if (current) read.Earthquakes.push_back(std::move(current));
  return read;
}

TEEWDataRead ReadEEWDataFile(const QString& path, const std::vector<TEpicenterRec>& epicenters) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // ErrorLine stays 0 here; Error alone tells that the read failed.
    TEEWDataRead read;
    read.Error = QStringLiteral("読めません: %1").arg(file.errorString());
    return read;
  }
  QString text = QString::fromUtf8(file.readAll());
  // A byte order mark left in place would become part of the first time field, and Time would
  // refuse it.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return ReadEEWData(text.split(QLatin1Char('\n')), epicenters);
}
