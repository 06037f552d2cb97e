#include "options/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <cctype>
#include <cmath>
#include <limits>

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bom_ = true;
    bytes.remove(0, 3);
  }
  SetText(QString::fromUtf8(bytes));
}

TIniFile::TLine TIniFile::ParseLine(const QString& text) {
  TLine line;
  line.Text = text;
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
    line.IsSection = true;
    line.Section = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return line;
  }
  if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) return line;
  const qsizetype eq = text.indexOf(QLatin1Char('='));
  if (eq > 0) {
    line.Key = text.left(eq).trimmed();
    if (!line.Key.isEmpty()) line.Value = text.mid(eq + 1);
  }
  return line;
}

void TIniFile::SetText(const QString& text) {
  lines_.clear();
  lineEnd_ = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString body = text;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  if (!body.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
    const QStringList parts = body.split(QLatin1Char('\n'));
    for (const QString& part : parts) lines_.push_back(ParseLine(part));
  }
  modified_ = false;
}

QString TIniFile::Text() const {
  QString out;
  for (const TLine& line : lines_) {
    out += line.Text;
    out += lineEnd_;
  }
  return out;
}

int TIniFile::FindSection(const QString& section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].IsSection && lines_[i].Section.compare(section, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TIniFile::SectionEnd(int sectionLine) const {
  size_t i = size_t(sectionLine) + 1;
  while (i < lines_.size() && !lines_[i].IsSection) ++i;
  return int(i);
}

int TIniFile::FindKey(int sectionLine, const QString& key) const {
  const int end = SectionEnd(sectionLine);
  for (int i = sectionLine + 1; i < end; ++i)
    if (!lines_[i].Key.isEmpty() && lines_[i].Key.compare(key, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return Value(section, key).has_value();
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const {
  // A section may appear more than once in a hand-edited file; the first holding the key wins.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].IsSection || lines_[i].Section.compare(section, Qt::CaseInsensitive) != 0) continue;
    const int k = FindKey(int(i), key);
    if (k >= 0) return lines_[k].Value;
  }
  return std::nullopt;
}

QStringList TIniFile::Sections() const {
  QStringList out;
  for (const TLine& line : lines_)
    if (line.IsSection) out << line.Section;
  return out;
}

QStringList TIniFile::Keys(const QString& section) const {
  QStringList out;
  const int s = FindSection(section);
  if (s < 0) return out;
  const int end = SectionEnd(s);
  for (int i = s + 1; i < end; ++i)
    if (!lines_[i].Key.isEmpty()) out << lines_[i].Key;
  return out;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const auto v = Value(section, key);
  return v ? *v : defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const auto v = Value(section, key);
  if (!v) return defaultValue;
  const auto n = ParseIniInteger(*v);
  if (!n || *n > std::numeric_limits<int32_t>::max()) return defaultValue;
  return int(*n);
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
  const auto v = Value(section, key);
  if (!v) return defaultValue;
  const auto f = ParseIniFloat(*v);
  return f ? *f : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  const auto v = Value(section, key);
  if (!v) return defaultValue;
  const auto n = ParseIniInteger(*v);
  return n ? *n != 0 : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  int s = FindSection(section);
  if (s < 0) {
    // A new section goes to the end, set off from the one before by a blank line.
    if (!lines_.empty() && !lines_.back().Text.trimmed().isEmpty()) lines_.push_back(ParseLine(QString()));
    TLine header;
    header.Text = QLatin1Char('[') + section + QLatin1Char(']');
    header.IsSection = true;
    header.Section = section;
    lines_.push_back(header);
    s = int(lines_.size()) - 1;
  }
  const int k = FindKey(s, key);
  if (k >= 0) {
    if (lines_[k].Value == value) return;
    lines_[k].Value = value;
    lines_[k].Text = lines_[k].Text.left(lines_[k].Text.indexOf(QLatin1Char('=')) + 1) + value;
    modified_ = true;
    return;
  }
  // After the last non-blank line of the section, so blank separator lines stay at its end.
  int at = SectionEnd(s);
  while (at > s + 1 && lines_[at - 1].Text.trimmed().isEmpty()) --at;
  TLine line;
  line.Key = key;
  line.Value = value;
  line.Text = key + QLatin1Char('=') + value;
  lines_.insert(lines_.begin() + at, line);
  modified_ = true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile(QString* errorString) {
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly)) {
    if (errorString) *errorString = file.errorString();
    return false;
  }
  QByteArray bytes;
  if (bom_) bytes = "\xEF\xBB\xBF";
  bytes += Text().toUtf8();
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    if (errorString) *errorString = file.errorString();
    return false;
  }
  modified_ = false;
  return true;
}

std::optional<int64_t> ParseIniInteger(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negative = t.startsWith(QLatin1Char('-'));
    t.remove(0, 1);
  }
  int base = 10;
  if (t.startsWith(QLatin1Char('$'))) {
    base = 16;
    t.remove(0, 1);
  } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
    base = 16;
    t.remove(0, 2);
  }
  if (t.isEmpty() || t.size() > 20) return std::nullopt;
  for (const QChar c : t) {
    const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9')) : isxdigit(c.unicode() < 128 ? c.toLatin1() : 0);
    if (!ok) return std::nullopt;
  }
  bool ok = false;
  const qulonglong magnitude = t.toULongLong(&ok, base);
  if (!ok) return std::nullopt;
  if (base == 16) {
    // A hex literal is a 32-bit pattern ("$FF303030"); the sign applies to that pattern.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    const int32_t pattern = int32_t(uint32_t(magnitude));
    return negative ? -int64_t(pattern) : int64_t(pattern);
  }
  if (negative) {
    if (magnitude > 0x80000000ull) return std::nullopt;
    return -int64_t(magnitude);
  }
  if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  return int64_t(magnitude);
}

std::optional<double> ParseIniFloat(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);  // QString::toDouble always uses the C locale
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}
