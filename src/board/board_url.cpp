/*
 * Derives the addresses of a board's list, threads and post script from the board's own address,
 * and makes file names from board names. BoardDir and AuthorityRoot are the two bases, both ending
 * in a slash: list and dat files hang below the directory, thread pages and post scripts below the
 * root. An address that IsWebLink rejects gives an empty result, which the builders pass on
 * instead of a partial address.
 */
#include "board_url.h"

#include <QRegularExpression>
#include <QUrl>

// Strict parsing rejects malformed addresses that QUrl would otherwise try to repair. QUrl
// lower-cases the scheme, so "HTTP" passes as well.
bool IsWebLink(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
         !u.host().isEmpty();
}

QString AuthorityRoot(const QString& url) {
  if (!IsWebLink(url)) return {};
  const QUrl u(url);
  QUrl root;
  root.setScheme(u.scheme());
  root.setHost(u.host());
  // port() is -1 when the address names none, and setting -1 leaves it out again; an explicit port
  // is kept.
  root.setPort(u.port());
  return root.toString() + QLatin1Char('/');
}

QString BoardDir(const QString& boardUrl) {
  if (!IsWebLink(boardUrl)) return {};
  QString dir = QUrl(boardUrl).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

// Takes the last non-empty path segment: "/x/news/" gives "news". A path without segments gives an
// empty string.
QString BoardAlpha(const QString& boardUrl) {
  const QStringList parts = QUrl(BoardDir(boardUrl)).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

QString ThreadListUrl(const QString& boardUrl, const QString& listFile) {
  const QString dir = BoardDir(boardUrl);
  return dir.isEmpty() ? QString() : dir + listFile;
}

QString DatUrl(const QString& boardUrl, const QString& key) {
  const QString dir = BoardDir(boardUrl);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("dat/") + key + QStringLiteral(".dat");
}

QString ThreadPageUrl(const QString& boardUrl, const QString& readPath, const QString& key) {
  const QString root = AuthorityRoot(boardUrl);
  if (root.isEmpty()) return {};
  // The root already ends in a slash, so leading ones go. For board "news" and key 123,
  // "/test/read.cgi" gives the path "test/read.cgi/news/123/"; an empty readPath leaves
  // "news/123/".
  QString path = readPath;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return root + path + BoardAlpha(boardUrl) + QLatin1Char('/') + key + QLatin1Char('/');
}

QString BoardPostUrl(const QString& boardUrl, const QString& postPath) {
  const QString root = AuthorityRoot(boardUrl);
  if (root.isEmpty()) return {};
  // Only leading slashes are removed; the end of the path stays as given.
  QString path = postPath;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return root + path;
}

// Keeps ASCII letters, digits, "_" and "-" and drops the rest: "../a.b" gives "ab". If nothing is
// left the name is "board", and 64 characters is the limit.
QString SafeFileName(const QString& name) {
  QString out;
  for (const QChar c : name)
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-'))
      out += c;
  return out.isEmpty() ? QStringLiteral("board") : out.left(64);
}

TRawModeAddress ParseRawModeAddress(const QString& baseUrl) {
  TRawModeAddress a;
  if (!IsWebLink(baseUrl)) return a;
  const QUrl u(baseUrl);
  const QStringList parts = u.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const int at = int(parts.indexOf(QStringLiteral("rawmode.cgi")));
  // The script name must be followed by three segments. With it at index 1, at least 5 segments
  // are needed; otherwise all fields stay at their defaults.
  if (at < 0 || parts.size() < at + 4) return a;
  a.Dir = parts[at + 1];
  a.Bbs = parts[at + 2];
  a.Key = parts[at + 3];
  // Builds a sibling address by swapping the script name and cutting whatever follows the key,
  // along with query and fragment: "/test/rawmode.cgi/a/b/9/x" becomes "/test/write.cgi/a/b/9/".
  auto with = [&](const QString& script) {
    QStringList p = parts.mid(0, at + 4);
    p[at] = script;
    QUrl v = u;
    v.setQuery(QString());
    v.setFragment(QString());
    v.setPath(QLatin1Char('/') + p.join(QLatin1Char('/')) + QLatin1Char('/'));
    return v.toString();
  };
  a.PostUrl = with(QStringLiteral("write.cgi"));
  a.ReadPage = with(QStringLiteral("read.cgi"));
  a.Referer = AuthorityRoot(baseUrl) + a.Dir + QLatin1Char('/') + a.Bbs + QLatin1Char('/');
  return a;
}
