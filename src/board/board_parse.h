#pragma once
// Parsers of the board pages, pure functions over decoded text: the board menu (an HTML page of
// categories in <b> and boards as links, separated by <br>), a board's subject.txt
// ("<key>.dat<>title (count)"), a thread's .dat ("name<>mail<>date<>body<>title", one post a
// line) and the support board's raw mode ("number<>name<>mail<>date<>body<>...").

#include <QString>
#include <QStringList>
#include <vector>

struct TBoardMenuEntry {
  QString Name;
  QString Url;  // empty for a category
  bool IsCategory() const { return Url.isEmpty(); }
};

struct TThreadEntry {
  QString Key;    // digits only
  QString Title;  // cleaned, without the count
  int Count = 0;  // posts, from the title's last "(n)"; 0 when absent
};

// One post. Body keeps the text as served (tags included); the list shows BodyText().
struct TBoardPost {
  QString Number;
  QString Name;
  QString Mail;
  QString Date;
  QString Body;
  QStringList Links;  // http/https addresses of the body, redirector prefix removed
  // name + " [" + mail + "] " + date
  QString Caption() const;
  // The body as plain text: line breaks for <br>, tags removed, entities decoded, trimmed.
  QString BodyText() const;
};

// Categories and boards in page order; boards only with http/https addresses.
std::vector<TBoardMenuEntry> ParseBoardMenu(const QString& html);
// Threads in list order; lines without "<>" or without a numeric key are skipped.
std::vector<TThreadEntry> ParseSubject(const QString& text, const QString& titleDomain = QString());
// The posts of a thread; every non-empty line is a post numbered by its line (a broken line keeps
// the numbering with its missing parts empty). threadTitle: from the first line, when asked.
std::vector<TBoardPost> ParseDat(const QString& text, const QString& jumpPrefix = QString(),
                                 QString* threadTitle = nullptr);
// The raw-mode answer; missing fields are empty, the number is the first field.
std::vector<TBoardPost> ParseRawMode(const QString& text);
// Addresses in a body: href values and plain http/https addresses, each once, in order, with the
// redirector prefix removed.
QStringList ExtractLinks(const QString& body, const QString& jumpPrefix);
