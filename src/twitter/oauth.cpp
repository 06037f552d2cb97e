/*
 * Signs OAuth 1.0a requests and reads the texts that come back. For a request, the parameters go
 * through OAuthBaseString, its result through OAuthSignature, and the header is then written by
 * OAuthHeader; ParseOAuthHeader undoes that last step. OAuthEncode and OAuthDecode lie beneath all
 * of these and must stay exact inverses, since a single differing byte changes the signature. The
 * answer parsers report failure in an Error text, the lower-level ones by returning nothing. No
 * state is kept between calls.
 */
#include "twitter/oauth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <algorithm>

namespace {
// Compares plain ASCII ranges, so the locale has no say and bytes from 0x80 up, negative where
// char is signed, are always encoded.
bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Accepts both cases although OAuthEncode writes upper case only; -1 marks any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The first of the service's error texts in a JSON object: v2 "detail"/"title", v1.1 "errors[0].message".
QString JsonError(const QJsonObject& o) {
  for (const char* key : {"detail", "title", "error"})
    if (o.value(QLatin1String(key)).isString()) return o.value(QLatin1String(key)).toString();
  const QJsonArray errors = o.value(QLatin1String("errors")).toArray();
  // A missing or differently typed "errors" yields an empty array, so no separate check is needed.
  if (!errors.isEmpty()) {
    const QJsonObject first = errors.first().toObject();
    for (const char* key : {"message", "detail", "title"})
      if (first.value(QLatin1String(key)).isString()) return first.value(QLatin1String(key)).toString();
  }
  return QString();
}

TTweetAnswer ParseJsonAnswer(const QByteArray& body, bool media) {
  TTweetAnswer a;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    a.Error = QStringLiteral("the answer is not a JSON object");
    return a;
  }
  const QJsonObject o = doc.object();
  // Missing members turn into empty objects or undefined values, so an answer without "data"
  // simply fails the isString test below.
  const QJsonValue id = media ? o.value(QLatin1String("media_id_string")) : o.value(QLatin1String("data")).toObject().value(QLatin1String("id"));
  // A numeric, empty or overlong id counts as none and leads to the error branch.
  if (id.isString() && !id.toString().isEmpty() && id.toString().size() <= 64) {
    a.Id = id.toString();
    return a;
  }
  a.Error = JsonError(o);
  // Error must not stay empty here, as an empty Error tells the caller that an id was found.
  if (a.Error.isEmpty()) a.Error = media ? QStringLiteral("no media_id_string in the answer") : QStringLiteral("no data.id in the answer");
  a.Error.truncate(300);
  return a;
}
}  // namespace

QByteArray OAuthEncode(const QByteArray& bytes) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  // Room for the worst case, in which each byte becomes three.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    if (Unreserved(c)) {
      out += c;
    } else {
      out += '%';
      out += hex[(uchar(c) >> 4) & 0xF];
      out += hex[uchar(c) & 0xF];
    }
  }
  return out;
}

std::optional<QByteArray> OAuthDecode(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two more characters must follow: "%4" stops here (0 + 2 >= 2), while "%41" passes and gives
    // 4 * 16 + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Takes params by value because it encodes them in place. Sorting has to follow the encoding,
// since the order is that of the encoded bytes.
QByteArray OAuthBaseString(const QByteArray& method, const QByteArray& url, TOAuthParams params) {
  for (auto& [name, value] : params) {
    name = OAuthEncode(name);
    value = OAuthEncode(value);
  }
  std::sort(params.begin(), params.end());
  QByteArray normalised;
  for (const auto& [name, value] : params) {
    if (!normalised.isEmpty()) normalised += '&';
    normalised += name + '=' + value;
  }
  // The parameters are encoded a second time here: a = "b c" first becomes a=b%20c and then
  // a%3Db%2520c.
  return method.toUpper() + '&' + OAuthEncode(url) + '&' + OAuthEncode(normalised);
}

QByteArray OAuthSignature(const QByteArray& baseString, const QByteArray& consumerSecret,
                          const QByteArray& tokenSecret) {
  // The "&" stays even when tokenSecret is empty, as it is before a token has been issued.
  const QByteArray key = OAuthEncode(consumerSecret) + '&' + OAuthEncode(tokenSecret);
  return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

QByteArray OAuthHeader(const TOAuthParams& params) {
  QByteArray header = "OAuth ";
  bool first = true;
  for (const auto& [name, value] : params) {
    if (!first) header += ", ";
    first = false;
    header += OAuthEncode(name) + "=\"" + OAuthEncode(value) + '"';
  }
  return header;
}

std::optional<TOAuthParams> ParseOAuthHeader(const QByteArray& header) {
  const QByteArray text = header.trimmed();
  if (!text.startsWith("OAuth ")) return std::nullopt;
  TOAuthParams params;
  // Splitting at commas works because a comma inside an encoded value is written %2C.
  for (const QByteArray& part : text.mid(6).split(',')) {
    const QByteArray pair = part.trimmed();
    const qsizetype eq = pair.indexOf('=');
    // Catches a part without "=", one without a name, and the empty part that a trailing comma
    // leaves.
    if (eq <= 0) return std::nullopt;
    QByteArray value = pair.mid(eq + 1);
    if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) return std::nullopt;
    const auto name = OAuthDecode(pair.left(eq));
    const auto decoded = OAuthDecode(value.mid(1, value.size() - 2));
    if (!name || !decoded) return std::nullopt;
    params.emplace_back(*name, *decoded);
  }
  return params;
}

std::optional<TOAuthParams> ParseFormText(const QByteArray& text) {
  TOAuthParams params;
  if (text.isEmpty()) return params;
  // Empty pairs, as in "a=1&&b=2", are skipped, and a name without "=" gets an empty value.
  for (const QByteArray& pair : text.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype eq = pair.indexOf('=');
    QByteArray name = eq < 0 ? pair : pair.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    // Must come before the decoding; afterwards a real plus sign, sent as %2B, would turn into a
    // blank as well.
    name.replace('+', ' ');
    value.replace('+', ' ');
    const auto n = OAuthDecode(name), v = OAuthDecode(value);
    if (!n || !v) return std::nullopt;
    params.emplace_back(*n, *v);
  }
  return params;
}

QByteArray OAuthNonce() {
  static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QByteArray nonce(32, '0');
  QRandomGenerator* random = QRandomGenerator::system();
  // 10 digits and 26 + 26 letters make 62; bounded(62) gives 0 to 61, so the closing null is never
  // picked.
  for (char& c : nonce) c = letters[random->bounded(62)];
  return nonce;
}

// The first non-empty value of each name wins, and other names are ignored. If one of the two is
// missing, both are cleared, so the caller never gets half a pair.
TOAuthTokens ParseTokenAnswer(const QByteArray& body) {
  TOAuthTokens t;
  const auto params = ParseFormText(body.trimmed());
  if (!params) {
    t.Error = QStringLiteral("the answer is not a form text");
    return t;
  }
  for (const auto& [name, value] : *params) {
    if (name == "oauth_token" && t.Token.isEmpty()) t.Token = value;
    if (name == "oauth_token_secret" && t.Secret.isEmpty()) t.Secret = value;
  }
  if (t.Token.isEmpty() || t.Secret.isEmpty()) {
    t.Error = t.Token.isEmpty() && t.Secret.isEmpty() ? QStringLiteral("no oauth_token and no oauth_token_secret in the answer")
              : t.Token.isEmpty()                     ? QStringLiteral("no oauth_token in the answer")
                                                      : QStringLiteral("no oauth_token_secret in the answer");
    t.Token.clear();
    t.Secret.clear();
  }
  return t;
}

TTweetAnswer ParseTweetAnswer(const QByteArray& body) { return ParseJsonAnswer(body, false); }
TTweetAnswer ParseMediaAnswer(const QByteArray& body) { return ParseJsonAnswer(body, true); }
