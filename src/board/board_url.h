#pragma once
// Addresses of a board service, for any host: paths go after the address's authority
// ("scheme://host[:port]/"), and the configured scheme is kept.

#include <QString>

// http or https with a host.
bool IsWebLink(const QString& url);
// "scheme://host[:port]/" of url; empty when url is no web link.
QString AuthorityRoot(const QString& url);
// The board's short name: the last path segment of its address ("http://h/quake/" -> "quake").
QString BoardAlpha(const QString& boardUrl);
// The board's address with a trailing "/".
QString BoardDir(const QString& boardUrl);
QString ThreadListUrl(const QString& boardUrl, const QString& listFile);
QString DatUrl(const QString& boardUrl, const QString& key);
// The thread's web page: root + readPath ("test/read.cgi/") + alpha + "/" + key + "/".
QString ThreadPageUrl(const QString& boardUrl, const QString& readPath, const QString& key);
// root + postPath ("test/bbs.cgi").
QString BoardPostUrl(const QString& boardUrl, const QString& postPath);
// A name made of letters, digits, "_" and "-" only (never empty), for files named after a board.
QString SafeFileName(const QString& name);

// The support thread's raw-mode address ".../rawmode.cgi/<dir>/<bbs>/<key>/".
struct TRawModeAddress {
  QString Dir, Bbs, Key;
  QString PostUrl;   // the same address with "write.cgi" for "rawmode.cgi"
  QString Referer;   // root + dir + "/" + bbs + "/"
  QString ReadPage;  // the same address with "read.cgi"
  bool Valid() const { return !PostUrl.isEmpty(); }
};
TRawModeAddress ParseRawModeAddress(const QString& baseUrl);
