/*
 * Keeps an INI file as a list of lines and scans that list for every lookup, so text it does not
 * understand survives a save. Loading runs from bytes through Decode to SetText, where ParseLine
 * classifies each line. Typed reads go through Value and, for numbers and booleans, one of the two
 * parsers at the end. Writes go through WriteString, which edits or inserts a line and sets
 * FModified, and UpdateFile joins the lines again. Line indexes are not cached, because an
 * insertion shifts those behind it.
 */
#include "options/ini_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextCodec>
#include <cctype>
#include <cmath>
#include <limits>

#include "common/log.h"

namespace {
const QString LegacyBackupSuffix = QStringLiteral(".sjis.bak");

bool IsUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  // decode() returns a lazy proxy; the conversion to QString does the decoding and so sets the
  // state that hasError() reports.
  [[maybe_unused]] const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

bool WriteBackup(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // A failed open or a short write never reaches commit(), and without it QSaveFile leaves an
  // earlier backup untouched.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
}  // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {
  QFile file(FFileName);
  if (!file.open(QIODevice::ReadOnly)) return;
  SetText(Decode(file.readAll()));
}

QString TIniFile::Decode(QByteArray bytes) {
  // The mark is cut off so it does not become part of the first line; FBom makes UpdateFile put it
  // back. Bytes that follow a mark are taken as UTF-8 without a check.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    FBom = true;
    bytes.remove(0, 3);
  }
  if (FBom || IsUtf8(bytes)) return QString::fromUtf8(bytes);
  // Never the locale's codec: the file is Japanese whatever the machine's language.
  const QTextCodec* codec = QTextCodec::codecForName("CP932");
  // A missing codec yields a lone replacement character, which sends the text into the UTF-8
  // fallback below.
  QString text = codec ? codec->toUnicode(bytes) : QString(QChar::ReplacementCharacter);
  TLogType logType = ltInfo;
  QString how = QStringLiteral("read as code page 932");
  if (text.contains(QChar::ReplacementCharacter)) {
    text = QString::fromUtf8(bytes);
    logType = ltError;
    how = QStringLiteral("neither UTF-8 nor code page 932, read as UTF-8");
  }
  // A file with a byte order mark has returned by now, so nothing was cut from bytes and the
  // backup matches the file exactly.
  const QString backup = FFileName + LegacyBackupSuffix;
  if (WriteBackup(backup, bytes)) {
    how += QStringLiteral("; the file as it was is kept as ") + backup;
  } else {
    logType = ltError;
    how += QStringLiteral("; its backup ") + backup + QStringLiteral(" cannot be written");
  }
  WriteLog(logType, QStringLiteral("TIniFile.Create"), FFileName + QStringLiteral(" is not UTF-8, ") + how);
  return text;
}

// Classifies one line and keeps its full text for writing back. " [ A ] " becomes section "A";
// "Key = 1" becomes key "Key" with value " 1", the blank kept; "a=b=c" splits at the first "="
// into "a" and "b=c". Comments and lines with nothing before "=" get no key, so lookups pass over
// them.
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
  FLines.clear();
  // One CR LF anywhere selects CR LF for the whole file when it is written.
  FLineEnd = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString body = text;
  // The last line end closes a line and does not open another: "a\nb\n" gives two lines, not
  // three. The test below keeps "\n" as one blank line, while an empty text gives none.
  if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  if (!body.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
    // CRs at a line's end belong to its end, whichever end the file uses, so the text written
    // back reads the same again.
    for (QString part : body.split(QLatin1Char('\n'))) {
      while (part.endsWith(QLatin1Char('\r'))) part.chop(1);
      FLines.push_back(ParseLine(part));
    }
  }
  FModified = false;
}

QString TIniFile::Text() const {
  QString out;
  for (const TLine& line : FLines) {
    out += line.Text;
    out += FLineEnd;
  }
  return out;
}

int TIniFile::FindSection(const QString& section) const {
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].IsSection && FLines[i].Section.compare(section, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// Returns the index just past the section's last line: the next header, or the line count for the
// last section. Blank lines before the next header therefore belong to this section.
int TIniFile::SectionEnd(int sectionLine) const {
  size_t i = size_t(sectionLine) + 1;
  while (i < FLines.size() && !FLines[i].IsSection) ++i;
  return int(i);
}

int TIniFile::FindKey(int sectionLine, const QString& key) const {
  const int end = SectionEnd(sectionLine);
  // With a duplicated key the first line wins, for reading and for writing.
  for (int i = sectionLine + 1; i < end; ++i)
    if (!FLines[i].Key.isEmpty() && FLines[i].Key.compare(key, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TIniFile::SectionExists(const QString& section) const { return FindSection(section) >= 0; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return Value(section, key).has_value();
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const {
  // A section may appear more than once in a hand-edited file; the first holding the key wins.
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (!FLines[i].IsSection || FLines[i].Section.compare(section, Qt::CaseInsensitive) != 0) continue;
    const int k = FindKey(int(i), key);
    if (k >= 0) return FLines[k].Value;
  }
  return std::nullopt;
}

QStringList TIniFile::Sections() const {
  QStringList out;
  for (const TLine& line : FLines)
    if (line.IsSection) out << line.Section;
  return out;
}

QStringList TIniFile::Keys(const QString& section) const {
  QStringList out;
  const int s = FindSection(section);
  if (s < 0) return out;
  const int end = SectionEnd(s);
  for (int i = s + 1; i < end; ++i)
    if (!FLines[i].Key.isEmpty()) out << FLines[i].Key;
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
  // Only the upper bound needs a test: the parser returns nothing below -2^31, but it does accept
  // unsigned values up to 2^32-1, such as 4294967295, which an int cannot hold.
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
  // A word such as "true" is not a number and so gives the default.
  return n ? *n != 0 : defaultValue;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& text) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  const auto breaksLine = [](const QString& name) {
    return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
  };
  if (section.trimmed().isEmpty() || breaksLine(section) || section.contains(QLatin1Char(']'))) return false;
  // The first non-blank character decides, because ParseLine trims before it looks for a section
  // or comment: " ;x" would be read back as a comment.
  const QString keyStart = key.trimmed().left(1);
  if (keyStart.isEmpty() || keyStart == QLatin1String("[") || keyStart == QLatin1String(";") ||
      keyStart == QLatin1String("#") || breaksLine(key) || key.contains(QLatin1Char('=')))
    return false;
  // The pattern tries CR LF first, so a pair becomes one "\n" marker and not two.
  const QString value = QString(text).replace(lineBreak, QStringLiteral("\\n"));
  int s = FindSection(section);
  if (s < 0) {
    // A new section goes to the end, set off from the one before by a blank line.
    if (!FLines.empty() && !FLines.back().Text.trimmed().isEmpty()) FLines.push_back(ParseLine(QString()));
    TLine header;
    header.Text = QLatin1Char('[') + section + QLatin1Char(']');
    header.IsSection = true;
    header.Section = section;
    FLines.push_back(header);
    s = int(FLines.size()) - 1;
  }
  // Only the first section of this name is searched. A key added there precedes any copy in a
  // later section of the same name, so Value returns the new text.
  const int k = FindKey(s, key);
  if (k >= 0) {
    // An unchanged value leaves FModified alone, which lets the caller skip rewriting the file.
    if (FLines[k].Value == value) return true;
    FLines[k].Value = value;
    // Everything up to and including the first "=" stays as spelled: "Key = 1" set to "2" becomes
    // "Key =2".
    FLines[k].Text = FLines[k].Text.left(FLines[k].Text.indexOf(QLatin1Char('=')) + 1) + value;
    FModified = true;
    return true;
  }
  // After the last non-blank line of the section, so blank separator lines stay at its end.
  int at = SectionEnd(s);
  while (at > s + 1 && FLines[at - 1].Text.trimmed().isEmpty()) --at;
  TLine line;
  line.Key = key;
  line.Value = value;
  line.Text = key + QLatin1Char('=') + value;
  // For a header at 3, keys at 4 and 5, a blank at 6 and the next header at 7, the loop above
  // moves from 7 to 6, and the new key goes in before the blank.
  FLines.insert(FLines.begin() + at, line);
  FModified = true;
  return true;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::UpdateFile(QString* errorString) {
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    if (errorString) *errorString = file.errorString();
    return false;
  }
  QByteArray bytes;
  if (FBom) bytes = "\xEF\xBB\xBF";
  bytes += Text().toUtf8();
  // On failure FModified stays set, so a later save tries again.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    if (errorString) *errorString = file.errorString();
    return false;
  }
  FModified = false;
  return true;
}

std::optional<int64_t> ParseIniInteger(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool negative = false;
  // The sign comes before the base prefix, so "-$10" reads as -16.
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
  // Twenty digits are enough for the largest 64-bit decimal number; longer text is refused even if
  // it is only padded with zeros.
  if (t.isEmpty() || t.size() > 20) return std::nullopt;
  // Checked by hand because toULongLong also accepts forms not wanted here, such as a second sign
  // or an inner leading blank ("++5", "$ 10").
  for (const QChar c : t) {
    // Characters outside ASCII are mapped to 0, which is no hex digit, so isxdigit gets only
    // arguments it is defined for.
    const bool ok = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9')) : isxdigit(c.unicode() < 128 ? c.toLatin1() : 0);
    if (!ok) return std::nullopt;
  }
  bool ok = false;
  const qulonglong magnitude = t.toULongLong(&ok, base);
  if (!ok) return std::nullopt;
  if (base == 16) {
    // A hex literal is a 32-bit pattern ("$FF303030"); the sign applies to that pattern.
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    // The top bit becomes the sign: "$FF303030" gives -13619152, and "$7FFFFFFF" stays 2147483647.
    const int32_t pattern = int32_t(uint32_t(magnitude));
    return negative ? -int64_t(pattern) : int64_t(pattern);
  }
  if (negative) {
    // The magnitude may reach 2^31, so -2147483648 parses and -2147483649 fails.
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
