#pragma once
// The readers of the history pages and documents, without any network: each takes the text of a
// page and returns what it reports. The sources (hist_source.h) fetch the pages and call them.
//
// Page parsing is a sequence of CutBefore calls on one working text, so each step continues where
// the previous one stopped. Every address built from a page is checked against the configured
// host (SameHostUrl) and dropped when it leaves it.

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/date_time.h"
#include "common/records.h"

// Returns the part of text before the first delimiter and leaves the part after it in text; when
// the delimiter does not occur, returns the whole text and leaves text empty.
QString CutBefore(QString& text, const QString& delimiter);

// "yyyy/mm/dd hh:nn:ss.zzz" (milliseconds optional, padded with zeros); zero when not a time.
TDateTime HistTextToDateTime(const QString& s);
// Exactly 17 digits "yyyymmddhhnnsszzz"; zero otherwise.
TDateTime HistTextToDateTime2(const QString& s);
// An ISO 8601 time with its offset ("2026-08-31T03:29:00+09:00") in Japan time; zero when not one.
TDateTime JstFromIso(const QString& s);

// Full-width digits, letters and signs U+FF10..U+FF5A become ASCII, U+3000 a space, U+FF0E a dot.
QString ToHalfWidth(const QString& s);
QString DecodeEucJp(const QByteArray& bytes);

// base + path when the result is an http(s) address on base's scheme, host and port; empty
// otherwise (a page-derived path that points elsewhere).
QString SameHostUrl(const QString& base, const QString& path);
// The scheme, host and port of an address with "/" ("http://host:port/"); empty when not http(s).
QString SiteRoot(const QString& url);

// A report read from a page: the key by which the source recognises a repeat, and the record
// when the page held a complete one.
struct THistParse {
  QString Key;
  std::optional<TEqHistRec> Rec;
};

// Hi-net top page (decoded). Key: the origin-time text; empty when the page has no "震源地".
// imageUrl: the configured map folder.
THistParse ParseHinetPage(const QString& page, const QString& imageUrl);

// AQUA page (decoded). Key: kind and time; empty when no AQUA report is found. siteRoot: the
// Hi-net site's root, against which the map path is completed.
THistParse ParseAquaPage(const QString& page, const QString& siteRoot);
// The epicentre name in the AQUA box of the Hi-net top page; "不明" when none is found.
QString ParseAquaEpicentre(const QString& hinetPage);

// The detail link of the newest row of JMA's former quake index; empty when none.
QString ParseJmaIndex(const QString& page);
// JMA's former detail page. detailUrl gives the publication time; quakeFolder completes the map.
THistParse ParseJmaDetail(const QString& page, const QString& detailUrl, const QString& quakeFolder);
// The report text of a detail page's "infobox", cleaned of tags; empty when there is none.
QString JmaDetailsText(const QString& page);

// One bulletin of JMA's JSON list that reports a hypocentre.
struct TJmaListEntry {
  QString Json;  // file name of the detail document
  QString EventId;
  QString Title;
  TEqHistRec Rec;  // what the list itself says (no report text)
};
// The newest bulletin of the list that reports a hypocentre and is not withdrawn; nothing when the
// list has none or is not the list.
std::optional<TJmaListEntry> ParseJmaList(const QByteArray& json);
// A detail document; nothing when it is not one or has no hypocentre.
std::optional<TEqHistRec> ParseJmaQuakeDocument(const QByteArray& json);
// ISO 6709 "+37.2+139.3-10000/" into a position and a depth text ("10km", "ごく浅い", "不明").
bool ParseIso6709(const QString& cod, QPointF& pos, QString& depth);

// The suffix of a file name taken from an address: 1 to 5 letters or digits after the last dot of
// its path that name an image format Qt writes, else "png".
QString SafeImageSuffix(const QString& url);
