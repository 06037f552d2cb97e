#pragma once
// OAuth 1.0a request signing (HMAC-SHA1) and the parsers of the provider's answers. Pure
// functions: the client (TTwitterBot) and the simulator's provider both use them.

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

using TOAuthParams = std::vector<std::pair<QByteArray, QByteArray>>;

// RFC 3986 percent-encoding of bytes: A-Z a-z 0-9 - . _ ~ stay, every other byte is %XX (upper case).
QByteArray OAuthEncode(const QByteArray& bytes);
// The inverse; "+" stays "+". Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<QByteArray> OAuthDecode(const QByteArray& text);

// The signature base string: method & encoded URL & encoded normalised parameters. params are the
// decoded names and values (oauth_* without oauth_signature, query and form parameters); they are
// encoded, then sorted by name and value.
QByteArray OAuthBaseString(const QByteArray& method, const QByteArray& url, TOAuthParams params);
// Base64 of HMAC-SHA1 over the base string, keyed by the encoded secrets joined by "&".
QByteArray OAuthSignature(const QByteArray& baseString, const QByteArray& consumerSecret,
                          const QByteArray& tokenSecret);
// "OAuth " + name="encoded value" pairs joined by ", ", in the order given.
QByteArray OAuthHeader(const TOAuthParams& params);
// The name/value pairs of an "OAuth ..." Authorization header, decoded; nothing when malformed.
std::optional<TOAuthParams> ParseOAuthHeader(const QByteArray& header);
// A form body or query ("a=b&c=d"), decoded ("+" is a blank); nothing when malformed.
std::optional<TOAuthParams> ParseFormText(const QByteArray& text);

// 32 letters and digits from the system's random source.
QByteArray OAuthNonce();

// A token answer ("oauth_token=…&oauth_token_secret=…&…").
struct TOAuthTokens {
  QByteArray Token;
  QByteArray Secret;
  QString Error;  // empty when both are present
};
TOAuthTokens ParseTokenAnswer(const QByteArray& body);

// The JSON answer of a post or an upload: the new object's id, or the error the service gave.
struct TTweetAnswer {
  QString Id;     // data.id of a post, media_id_string of an upload
  QString Error;  // empty when Id was found
};
TTweetAnswer ParseTweetAnswer(const QByteArray& body);
TTweetAnswer ParseMediaAnswer(const QByteArray& body);
