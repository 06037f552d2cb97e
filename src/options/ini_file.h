#pragma once
// TIniFile: the whole INI file held in memory as its lines. Sections and keys match ignoring case;
// a written key keeps its place (new keys go to the end of their section, new sections to the end
// of the file); comments, blank lines and unknown keys stay as they were. UTF-8, with the byte
// order mark and the line ends of the file read. Saving replaces the file atomically.
//
// A file that is not UTF-8 was written by a Windows editor in the Japanese code page (932): it is
// decoded as such and copied as it was to FileName + ".sjis.bak", since the next save writes UTF-8.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TIniFile {
 public:
  TIniFile() = default;
  // Loads the file when it exists; a missing or unreadable file gives an empty image.
  explicit TIniFile(QString fileName);

  const QString& FileName() const { return FFileName; }
  bool Modified() const { return FModified; }

  // Replaces the image by the given text (line ends CR LF or LF); clears Modified.
  void SetText(const QString& text);
  // The image as it would be written.
  QString Text() const;

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // The raw text after "=", or nothing when the key is absent.
  std::optional<QString> Value(const QString& section, const QString& key) const;
  QStringList Sections() const;
  QStringList Keys(const QString& section) const;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // Decimal, "$" or "0x" hex; a text that does not parse gives the default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // Point as decimal separator; a text that does not parse gives the default.
  double ReadFloat(const QString& section, const QString& key, double defaultValue) const;
  // Read as an integer: non-zero is true; a text that does not parse gives the default.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  // Sets Modified only when the stored text changes. A value is one line: a line break in it (CR,
  // LF or both) is stored as the two characters "\n", the form the voice lists already take, so
  // that no value can add a key or a section. Reading gives that text back unchanged, so every
  // stored file reads as before. A section or key name that would break the file (empty, a line
  // break, "]" in a section, "=" in a key or a key that reads as a section or comment) is refused: false, and nothing changes.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  // Writes the image to FileName through a temporary file that replaces it in one step, so an
  // interrupted write leaves the old file. Clears Modified on success; on failure errorString
  // (when given) tells why.
  bool UpdateFile(QString* errorString = nullptr);

 private:
  struct TLine {
    QString Text;      // the whole line as read or written
    QString Key;       // key name as spelled in the file; empty for non-key lines
    QString Value;     // text after "="
    bool IsSection = false;
    QString Section;   // section name when IsSection
  };

  int FindSection(const QString& section) const;
  // Line index of the key within the section starting at line sectionLine, or -1.
  int FindKey(int sectionLine, const QString& key) const;
  int SectionEnd(int sectionLine) const;
  static TLine ParseLine(const QString& text);
  // The text of a file's bytes: UTF-8, or code page 932 when the bytes are not UTF-8 (then kept
  // in the backup file).
  QString Decode(QByteArray bytes);

  QString FFileName;
  std::vector<TLine> FLines;
  QString FLineEnd = QStringLiteral("\n");
  bool FBom = false;
  bool FModified = false;
};

// Integer parse of the stored forms: optional sign, decimal digits, or "$"/"0x" followed by hex
// digits; surrounding blanks allowed. Hex patterns wider than 32 bits and decimals outside
// [-2^31, 2^32) fail.
std::optional<int64_t> ParseIniInteger(const QString& text);
// Float parse with the point as decimal separator.
std::optional<double> ParseIniFloat(const QString& text);
