/*
 * Turns decoded page text into menu entries, threads and posts, keeping no state between calls.
 * The menu is cut at <br>, the other formats at line breaks, and fields are then taken by
 * position. Splitting comes before entity decoding, so an escaped "<>" inside a field is not taken
 * for a separator. Names lose their tags and mail and date are decoded, while a body stays tagged
 * because ExtractLinks and BodyText work from its markup.
 */
#include "board_parse.h"

#include <QRegularExpression>

#include "board/board_text.h"
#include "board/board_url.h"

namespace {

constexpr auto ci = QRegularExpression::CaseInsensitiveOption;

QStringList Fields(const QString& line) { return line.split(QStringLiteral("<>")); }

// A short line yields empty fields instead of an index past the end. Only the upper bound is
// checked, so i must not be negative.
QString FieldAt(const QStringList& f, int i) { return i < f.size() ? f[i].trimmed() : QString(); }

// Accepts both "\n" and "\r\n" endings. Text that ends in a line break yields an empty last line,
// which the parsers skip.
QStringList Lines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  return lines;
}

// Tags go before entities are decoded; the other way round, an escaped "&lt;b&gt;" in a name would
// become a tag and vanish. simplified() also folds inner line breaks into spaces.
QString PlainName(const QString& name) { return DecodeEntities(TagsToPlainText(name)).simplified(); }

}  // namespace

QString TBoardPost::Caption() const { return Name + QStringLiteral(" [") + Mail + QStringLiteral("] ") + Date; }

QString TBoardPost::BodyText() const { return DecodeEntities(TagsToPlainText(Body)).trimmed(); }

std::vector<TBoardMenuEntry> ParseBoardMenu(const QString& html) {
  static const QRegularExpression formEnd(QStringLiteral("</form>"), ci);
  static const QRegularExpression otherSites(QStringLiteral("<br>\\s*<br>\\s*<b>他のサイト"), ci);
  static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), ci);
  static const QRegularExpression category(QStringLiteral("^<b>(.*?)</b>"), ci);
  static const QRegularExpression board(QStringLiteral("^<a\\s+href\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)[^>]*>(.*?)</a>"), ci);
  QString page = html;
  // Everything up to the end of the first form is dropped; a page without a form is kept from its
  // start.
  if (const auto m = formEnd.match(page); m.hasMatch()) page = page.mid(m.capturedEnd());
  if (const auto m = otherSites.match(page); m.hasMatch()) page.truncate(m.capturedStart());
  // "." in the patterns does not match a line break, so an anchor wrapped over two source lines
  // would be missed without this. Only <br> separates entries.
  page.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  std::vector<TBoardMenuEntry> out;
  for (const QString& raw : page.split(br)) {
    const QString line = raw.trimmed();
    // Both patterns are anchored, so a piece counts only when it begins with the bold heading or
    // the link; anything else is skipped.
    if (const auto m = category.match(line); m.hasMatch()) {
      const QString name = PlainName(m.captured(1));
      if (!name.isEmpty()) out.push_back({name, QString()});
    } else if (const auto b = board.match(line); b.hasMatch()) {
      QString url = b.captured(1);
      // The capture includes its quotes when there are any; they must go before the address is
      // checked.
      if (url.startsWith(QLatin1Char('"')) || url.startsWith(QLatin1Char('\''))) url = url.mid(1, url.size() - 2);
      url = DecodeEntities(url).trimmed();
      const QString name = PlainName(b.captured(2));
      // Requiring a web address also keeps boards and categories apart, since an empty Url marks a
      // category.
      if (!name.isEmpty() && IsWebLink(url)) out.push_back({name, url});
    }
  }
  return out;
}

std::vector<TThreadEntry> ParseSubject(const QString& text, const QString& titleDomain) {
  static const QRegularExpression keyRe(QStringLiteral("^([0-9]{1,20})\\.(?:dat|cgi)$"));
  // Only a number at the very end counts, in ASCII or full-width parentheses: "Title (2) (57)"
  // gives 57 and leaves "Title (2)". Seven digits at most always fit an int.
  static const QRegularExpression countRe(QStringLiteral("\\s*[(（]([0-9]{1,7})[)）]\\s*$"));
  std::vector<TThreadEntry> out;
  for (const QString& line : Lines(text)) {
    const int sep = line.indexOf(QStringLiteral("<>"));
    if (sep < 0) continue;
    const auto k = keyRe.match(line.left(sep).trimmed());
    if (!k.hasMatch()) continue;
    TThreadEntry e;
    e.Key = k.captured(1);
    QString title = DecodeEntities(line.mid(sep + 2));
    if (const auto c = countRe.match(title); c.hasMatch()) {
      e.Count = c.captured(1).toInt();
      title.truncate(c.capturedStart());
    }
    e.Title = CleanThreadTitle(title, titleDomain);
    out.push_back(e);
  }
  return out;
}

QStringList ExtractLinks(const QString& body, const QString& jumpPrefix) {
  static const QRegularExpression href(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\""), ci);
  static const QRegularExpression plain(QStringLiteral("(?<![\"=/])\\bhttps?://[^\\s<>\"']+"), ci);
  QStringList links;
  // Decoding comes first, so that "&amp;" in an address is resolved before the prefix is compared.
  // The web check and the duplicate test see the address without its prefix.
  auto add = [&](QString url) {
    url = DecodeEntities(url).trimmed();
    if (!jumpPrefix.isEmpty() && url.startsWith(jumpPrefix)) url = url.mid(jumpPrefix.size());
    if (IsWebLink(url) && !links.contains(url)) links << url;
  };
  // All href values come ahead of the plain addresses, wherever they stand in the body. An anchor
  // whose text repeats its address adds it once, through the test in add.
  for (auto it = href.globalMatch(body); it.hasNext();) add(it.next().captured(1));
  const QString text = TagsToPlainText(body);
  for (auto it = plain.globalMatch(text); it.hasNext();) add(it.next().captured(0));
  return links;
}

std::vector<TBoardPost> ParseDat(const QString& text, const QString& jumpPrefix, QString* threadTitle) {
  std::vector<TBoardPost> out;
  for (const QString& line : Lines(text)) {
    if (line.trimmed().isEmpty()) continue;
    const QStringList f = Fields(line);
    TBoardPost p;
    // Counts the posts collected so far, so blank lines take no number: post, blank line, post
    // gives 1 and 2.
    p.Number = QString::number(out.size() + 1);
    p.Name = PlainName(FieldAt(f, 0));
    p.Mail = DecodeEntities(FieldAt(f, 1));
    p.Date = DecodeEntities(FieldAt(f, 2));
    p.Body = FieldAt(f, 3);
    p.Links = ExtractLinks(p.Body, jumpPrefix);
    // Set with the first post only. Text without posts leaves the caller's string untouched, and a
    // first line without a fifth field makes it empty.
    if (out.empty() && threadTitle) *threadTitle = DecodeEntities(FieldAt(f, 4));
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<TBoardPost> ParseRawMode(const QString& text) {
  std::vector<TBoardPost> out;
  for (const QString& line : Lines(text)) {
    if (line.trimmed().isEmpty()) continue;
    // The fields sit one place further on than in ParseDat because the number leads. It is kept as
    // text exactly as served, not counted.
    const QStringList f = Fields(line.trimmed());
    TBoardPost p;
    p.Number = FieldAt(f, 0);
    p.Name = PlainName(FieldAt(f, 1));
    p.Mail = DecodeEntities(FieldAt(f, 2));
    p.Date = DecodeEntities(FieldAt(f, 3));
    p.Body = FieldAt(f, 4);
    p.Links = ExtractLinks(p.Body, QString());
    out.push_back(std::move(p));
  }
  return out;
}
