/*
 * Turns the text of two kinds of web page into plain lists, keeping no state between calls. For a
 * list page, TMarkerScan finds region headings and camera links in order, ReadNumber takes the
 * number after a link marker, and CleanName reduces the link text to a plain name. For a camera
 * page, each quoted assignment is cut down to a relative path that must pass VolCamPictureTime and
 * IsSafePictureName before it is kept. Malformed pieces are skipped, so a broken page gives a
 * shorter list, not an error.
 */
#include "volcano/volcano_parse.h"

#include <QSet>
#include <algorithm>

#include "common/date_parse.h"

const TVolCamRegion VolCamRegions[VolCamRegionCount] = {
    {"北海道", "北海道"},
    {"東北地方", "東北地方"},
    {"関東中部", "関東・中部地方"},
    {"伊豆諸島", "伊豆・小笠原諸島"},
    {"九州地方", "九州地方"},
};

namespace {

// A camera's link text runs at most this far; a longer one is taken as a broken page.
constexpr int MaxLinkTextChars = 1000;
constexpr int MaxNameChars = 100;
constexpr int MaxCameraNo = 9'999'999;
// Assignments read from one camera page at most (a page lists a few dozen).
constexpr int MaxPictureLines = 10'000;
constexpr int MaxPictureValueChars = 400;

// QChar::isDigit also accepts digits of other scripts, such as full-width ones, which would break
// the digit arithmetic in ReadNumber.
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The number at from (after optional quotes and spaces); 0 when there is none or it is too large.
int ReadNumber(const QString& text, int from, int* end) {
  int i = from;
  while (i < text.size() && (text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('"') || text[i] == QLatin1Char(' '))) ++i;
  // At most 8 digits are read, so value cannot overflow, yet that is enough to see a number above
  // MaxCameraNo: 12345678 gives 0.
  int64_t value = 0;
  const int start = i;
  while (i < text.size() && IsAsciiDigit(text[i]) && i - start < 8) value = value * 10 + (text[i++].unicode() - '0');
  *end = i;
  if (i == start || value > MaxCameraNo) return 0;
  return int(value);
}

// Removes <rt>/<rp> readings with their text, then every other tag.
QString StripTags(const QString& html) {
  QString out;
  out.reserve(html.size());
  int i = 0;
  while (i < html.size()) {
    if (html[i] != QLatin1Char('<')) {
      out += html[i++];
      continue;
    }
    const int close = html.indexOf(QLatin1Char('>'), i);
    // An unclosed tag ends the text: the rest is dropped rather than shown as markup.
    if (close < 0) break;
    const QString tag = html.mid(i + 1, close - i - 1).trimmed().toLower();
    i = close + 1;
    if (tag == QLatin1String("rt") || tag == QLatin1String("rp")) {
      // The reading is skipped up to its own closing tag, so 桜島 with the rt reading さくらじま gives
      // just 桜島.
      const int endTag = html.indexOf(QStringLiteral("</") + tag, i, Qt::CaseInsensitive);
      if (endTag < 0) break;
      const int endClose = html.indexOf(QLatin1Char('>'), endTag);
      if (endClose < 0) break;
      i = endClose + 1;
    }
  }
  return out;
}

// Works in one pass and does not decode its own output again, so an escaped ampersand followed by
// lt; stays the text &lt;. An entity that is unknown, or whose semicolon is more than 10
// characters away, stays as written.
QString DecodeEntities(const QString& text) {
  static const struct {
    const char* Name;
    char16_t Char;
  } named[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''},
               {"nbsp", u' '}, {"emsp", u' '}, {"ensp", u' '}};
  QString out;
  out.reserve(text.size());
  int i = 0;
  while (i < text.size()) {
    const int semi = text[i] == QLatin1Char('&') ? text.indexOf(QLatin1Char(';'), i) : -1;
    if (semi < 0 || semi - i > 10) {
      out += text[i++];
      continue;
    }
    const QString entity = text.mid(i + 1, semi - i - 1);
    bool done = false;
    if (entity.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint code = entity.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? entity.mid(2).toUInt(&ok, 16)
                                                                                    : entity.mid(1).toUInt(&ok, 10);
      // Codes below 0x20, surrogates and values past U+10FFFF are refused and the reference stays
      // as text; &#x685C; passes and gives 桜.
      if (ok && code >= 0x20 && code < 0x110000 && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t c = char32_t(code);
        out += QString::fromUcs4(&c, 1);
        done = true;
      }
    } else {
      for (const auto& n : named)
        if (entity == QLatin1String(n.Name)) {
          out += QChar(n.Char);
          done = true;
          break;
        }
    }
    if (done)
      i = semi + 1;
    else
      out += text[i++];
  }
  return out;
}

QString CleanName(const QString& html) {
  // Tags go before entities are decoded, so an escaped bracket in a name is kept as text instead
  // of being taken for a tag.
  QString name = DecodeEntities(StripTags(html));
  // Line breaks and tabs are spaces; other control characters never belong in a name. They go
  // before the spaces are tidied.
  for (QChar& c : name)
    if (c.isSpace()) c = QLatin1Char(' ');
  name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
  name = name.simplified().left(MaxNameChars);
  // The cut at MaxNameChars counts UTF-16 units and may split a surrogate pair; the lone first
  // half is removed.
  if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  return name.trimmed();
}

// Where the list ends: the first line, after from, that begins with "hidden" (former page).
int ListEnd(const QString& page, int from) {
  // Starts at the beginning of the line holding from; that line itself counts as the end only if
  // from is its first character.
  int line = page.lastIndexOf(QLatin1Char('\n'), from) + 1;
  while (line < page.size()) {
    int i = line;
    while (i < page.size() && (page[i] == QLatin1Char(' ') || page[i] == QLatin1Char('\t'))) ++i;
    if (line >= from && page.mid(i, 6) == QLatin1String("hidden")) return line;
    const int next = page.indexOf(QLatin1Char('\n'), line);
    if (next < 0) break;
    line = next + 1;
  }
  return int(page.size());
}

enum TMarker { mRegion, mScriptCamera, mLinkCamera, mNone };

// Finds the markers of a list page in order. Each marker's next place is kept until the scan
// passes it, so a page is searched once per marker.
class TMarkerScan {
 public:
  explicit TMarkerScan(const QString& page) : FPage(page) {}

  // The next marker at or after from and before end, and where its value starts.
  TMarker Next(int from, int end, int* at, int* valueAt) {
    TMarker best = mNone;
    *at = end;
    for (int k = 0; k < MarkerCount; ++k) {
      // Entries start at -1, so the first call searches for each marker; later only those the scan
      // has passed are searched again. NotFound is final, which holds only while from never goes
      // back between calls.
      if (FNext[k] != NotFound && FNext[k] < from) FNext[k] = Find(k, from);
      if (FNext[k] != NotFound && FNext[k] < *at) {
        *at = FNext[k];
        *valueAt = FNext[k] + int(Markers[k].Text.size());
        best = Markers[k].Kind;
      }
    }
    return best;
  }

 private:
  static constexpr int MarkerCount = 4;
  static constexpr int NotFound = INT32_MAX;
  struct TMarkerText {
    QLatin1String Text;
    TMarker Kind;
  };
  static constexpr TMarkerText Markers[MarkerCount] = {{QLatin1String("for='REGION"), mRegion},
                                                       {QLatin1String("for=\"REGION"), mRegion},
                                                       {QLatin1String("slctCAM("), mScriptCamera},
                                                       {QLatin1String("VC="), mLinkCamera}};
  int Find(int k, int from) const {
    for (int p = from;; ++p) {
      p = int(FPage.indexOf(Markers[k].Text, p));
      if (p < 0) return NotFound;
      // "VC=" counts only as a query parameter.
      if (Markers[k].Kind != mLinkCamera || (p > 0 && (FPage[p - 1] == QLatin1Char('?') ||
                                                      FPage[p - 1] == QLatin1Char('&') || FPage[p - 1] == QLatin1Char(';'))))
        return p;
    }
  }
  // A reference, so the page must outlive the scan.
  const QString& FPage;
  int FNext[MarkerCount] = {-1, -1, -1, -1};
};

}  // namespace

std::vector<TVolCamListEntry> ParseVolCamList(const QString& page) {
  std::vector<TVolCamListEntry> cameras;
  QSet<int> seen;
  int region = -1;
  int end = int(page.size());
  int pos = 0;
  TMarkerScan scan(page);
  while (pos < end) {
    int at = 0, valueAt = 0;
    const TMarker marker = scan.Next(pos, end, &at, &valueAt);
    if (marker == mNone) break;
    pos = valueAt;
    if (marker == mRegion) {
      // Only the first heading fixes where the list ends; markers after that point are not read.
      if (region < 0) end = ListEnd(page, at);
      // The first heading gives region 0, the fifth 4, and later ones stay at 4, so region remains
      // a valid index into VolCamRegions.
      region = std::min(region + 1, VolCamRegionCount - 1);
      continue;
    }
    if (region < 0) continue;  // links before the first region are not the list
    int numberEnd = 0;
    const int volNo = ReadNumber(page, valueAt, &numberEnd);
    pos = std::max(pos, numberEnd);
    if (volNo <= 0) continue;
    const int open = page.indexOf(QLatin1Char('>'), numberEnd);
    if (open < 0 || open >= end) continue;
    const int close = page.indexOf(QLatin1String("</a>"), open, Qt::CaseInsensitive);
    if (close < 0 || close > end || close - open > MaxLinkTextChars) continue;
    // Going on after the closing tag keeps further markers inside this link from counting as
    // cameras of their own.
    pos = close + 4;
    const QString name = CleanName(page.mid(open + 1, close - open - 1));
    // An empty name does not mark the number as seen, so a later link to the same camera that has
    // text can still supply the entry.
    if (name.isEmpty() || seen.contains(volNo)) continue;
    seen.insert(volNo);
    cameras.push_back({name, region, volNo});
  }
  return cameras;
}

TDateTime VolCamPictureTime(const QString& fileName) {
  const QString last = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
  if (last.size() < 14) return {};
  for (int i = 0; i < 14; ++i)
    if (!IsAsciiDigit(last[i])) return {};
  return StrToDateTimeEx(last.left(14));
}

bool IsSafePictureName(const QString& fileName) {
  if (fileName.isEmpty() || fileName.size() > 200) return false;
  const QString lower = fileName.toLower();
  if (!lower.endsWith(QLatin1String(".jpg")) && !lower.endsWith(QLatin1String(".jpeg")) &&
      !lower.endsWith(QLatin1String(".png")))
    return false;
  // A leading or double slash gives an empty part, so absolute paths are refused here along with
  // "..".
  for (const QString& part : fileName.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    // The ASCII test is needed because isLetterOrNumber accepts letters of other scripts too.
    for (const QChar c : part)
      if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                                  c == QLatin1Char('.'))))
        return false;
  }
  return true;
}

std::vector<TVolCamPictureName> ParseVolCamPictures(const QString& page, int maxImages) {
  std::vector<TVolCamPictureName> pictures;
  QSet<int64_t> times;
  int pos = 0;
  // Each pass moves pos at least beyond the opening bracket, so a malformed assignment cannot
  // stall the loop; it still counts towards the limit.
  for (int lines = 0; lines < MaxPictureLines; ++lines) {
    pos = page.indexOf(QLatin1String("file_array["), pos);
    if (pos < 0) break;
    int i = pos + 11;
    pos = i;
    while (i < page.size() && IsAsciiDigit(page[i])) ++i;
    if (i == pos || i >= page.size() || page[i] != QLatin1Char(']')) continue;
    ++i;
    while (i < page.size() && page[i] == QLatin1Char(' ')) ++i;
    if (i >= page.size() || page[i] != QLatin1Char('=')) continue;
    ++i;
    while (i < page.size() && page[i] == QLatin1Char(' ')) ++i;
    if (i >= page.size() || (page[i] != QLatin1Char('"') && page[i] != QLatin1Char('\''))) continue;
    const int close = page.indexOf(page[i], i + 1);
    if (close < 0 || close - i > MaxPictureValueChars) continue;
    const QString value = page.mid(i + 1, close - i - 1);
    pos = close + 1;

    // The path is cut to what follows the folder: ../camera/12/20240102030405.jpg becomes
    // 12/20240102030405.jpg. A value with neither folder is taken whole.
    QString name = value;
    if (const int g = value.lastIndexOf(QLatin1String("gazo/")); g >= 0)
      name = value.mid(g + 5);
    else if (const int c = value.indexOf(QLatin1String("camera/")); c >= 0)
      name = value.mid(c + 7);
    const TDateTime time = VolCamPictureTime(name);
    if (time.IsZero() || !IsSafePictureName(name) || times.contains(time.Ms())) continue;
    times.insert(time.Ms());
    pictures.push_back({name, time});
  }
  // Sorting comes before the cut, so the newest remain whatever order the page had. A negative
  // maxImages gives an empty list.
  std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) { return a.Time > b.Time; });
  if (int(pictures.size()) > std::max(maxImages, 0)) pictures.resize(size_t(std::max(maxImages, 0)));
  return pictures;
}

