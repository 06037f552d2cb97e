/*
 * Plays both halves of an OAuth 1.0a service: the three-step token exchange and the signed API
 * calls that follow it. Answer routes a path to its handler; RequestToken stores a token with a
 * PIN, Authorize shows that PIN, and AccessToken swaps the pair for an access token. Tweet, Media
 * and Read pass through Gate, which relies on Verify for the signature. Control sets the switches
 * these handlers consult. The public handlers and accessors take FMutex themselves, while Verify,
 * Gate and RateLimited expect it to be held already, as std::mutex cannot be locked twice by one
 * thread.
 */
#include "sim/sim_oauth.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <cstdio>

#include "common/clock.h"
#include "twitter/oauth.h"
#include "twitter/twitter_bot.h"

namespace {
TSimAnswer Plain(int status, const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8") {
  TSimAnswer a;
  a.Status = status;
  a.Body = body;
  a.ContentType = type;
  return a;
}

TSimAnswer JsonError(int status, const QByteArray& title, const QByteArray& detail) {
  QJsonObject o{{QStringLiteral("title"), QString::fromUtf8(title)},
                {QStringLiteral("detail"), QString::fromUtf8(detail)},
                {QStringLiteral("status"), status}};
  return Plain(status, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json");
}

// The bound 62 is 26 + 26 + 10, the letters and digits without the array's closing zero byte.
QByteArray RandomText(int length) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray text(length, 'a');
  for (char& c : text) c = letters[QRandomGenerator::system()->bounded(62)];
  return text;
}
}  // namespace

// The preset token is stored as an access token, so API calls can be signed with it without going
// through the PIN exchange.
TSimOAuth::TSimOAuth() : FConsumerKey(DefaultConsumerKey), FConsumerSecret(DefaultConsumerSecret) {
  FTokens[DemoToken] = TToken{DemoTokenSecret, {}, true};
}

// Tokens already issued stay valid, but requests must be signed with the new pair from here on.
void TSimOAuth::SetConsumer(const QByteArray& key, const QByteArray& secret) {
  std::lock_guard<std::mutex> lock(FMutex);
  FConsumerKey = key;
  FConsumerSecret = secret;
}

// Takes no lock, because the handler it picks does. The path is matched without its query, which
// the handlers cut out of request.Target when they need it.
std::optional<TSimAnswer> TSimOAuth::Answer(const TSimRequest& request, const QByteArray& path) {
  if (path == "/oauth/request_token") return RequestToken(request, path);
  if (path == "/oauth/access_token") return AccessToken(request, path);
  if (path == "/oauth/authorize") {
    const qsizetype q = request.Target.indexOf('?');
    return Authorize(q < 0 ? QByteArray() : request.Target.mid(q + 1));
  }
  if (path == "/2/tweets") return Tweet(request, path);
  if (path == "/1.1/media/upload.json") return Media(request, path);
  // Answers with characters that percent-decoding would change, as the real ones may hold.
  if (path == "/1.1/statuses/home_timeline.json")
    return Read(request, path, R"([{"id_str":"1","text":"50%25 off? 100% sure: a+b"}])");
  if (path == "/1.1/help/configuration.json")
    return Read(request, path, R"({"characters_reserved_per_media":23,"short_url_length":23,"note":"%41"})");
  return std::nullopt;
}

// Rebuilds the signature from the request and compares it with the one sent. A null result has two
// meanings, so callers must look at error first: with error unset, the request was validly signed
// but named no token. The pointer leads into FTokens and holds only until that entry is erased.
const TSimOAuth::TToken* TSimOAuth::Verify(const TSimRequest& request, const QByteArray& path,
                                           std::optional<TSimAnswer>& error, QByteArray* tokenOut) {
  auto fail = [&](const QByteArray& why) {
    error = JsonError(401, "Unauthorized", why);
    return nullptr;
  };
  const auto header = ParseOAuthHeader(request.Header("Authorization"));
  if (!header) return fail("no OAuth Authorization header");
  TOAuthParams params;
  QByteArray signature, consumer, token, nonce, timestamp, method;
  for (const auto& [name, value] : *header) {
    // The signature cannot cover itself, and OAuth leaves realm out of the signed parameters; the
    // other header fields all count.
    if (name == "oauth_signature") signature = value;
    else if (name != "realm") params.emplace_back(name, value);
    if (name == "oauth_consumer_key") consumer = value;
    if (name == "oauth_token") token = value;
    if (name == "oauth_nonce") nonce = value;
    if (name == "oauth_timestamp") timestamp = value;
    if (name == "oauth_signature_method") method = value;
  }
  if (method != "HMAC-SHA1") return fail("signature method must be HMAC-SHA1");
  if (consumer != FConsumerKey) return fail("unknown consumer key");
  if (nonce.isEmpty() || timestamp.isEmpty()) return fail("nonce and timestamp are required");
  const qsizetype q = request.Target.indexOf('?');
  // Query parameters are part of the signed text along with those of the header.
  if (q >= 0)
    if (const auto query = ParseFormText(request.Target.mid(q + 1))) params.insert(params.end(), query->begin(), query->end());
  // Only form bodies are signed. JSON posts and multipart uploads are left out of the signature,
  // as OAuth 1.0a prescribes.
  if (request.Header("Content-Type").startsWith("application/x-www-form-urlencoded")) {
    const auto form = ParseFormText(request.Body);
    if (!form) return fail("malformed form body");
    params.insert(params.end(), form->begin(), form->end());
  }
  // When no token is sent, as when asking for a request token, the token secret stays empty and
  // the consumer secret alone makes the key.
  const TToken* record = nullptr;
  QByteArray tokenSecret;
  if (!token.isEmpty()) {
    const auto it = FTokens.find(token);
    if (it == FTokens.end()) return fail("unknown token");
    record = &it->second;
    tokenSecret = it->second.Secret;
  }
  // The client must have signed exactly this address: http, the Host header as sent including any
  // port, and the path without its query.
  const QByteArray url = "http://" + request.Header("Host") + path;
  const QByteArray expected = OAuthSignature(OAuthBaseString(request.Method, url, params), FConsumerSecret, tokenSecret);
  if (signature != expected) return fail("signature does not match");
  // Recorded only once the signature has matched, so a refused request does not use up its nonce.
  // The timestamp is part of the key, so the same nonce with another timestamp counts as new.
  if (!FNonces.insert(timestamp + ':' + nonce).second) return fail("nonce used before");
  if (tokenOut) *tokenOut = token;
  return record;
}

TSimAnswer TSimOAuth::RequestToken(const TSimRequest& request, const QByteArray& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (request.Method != "POST") return Plain(405, "POST only\n");
  if (FUnauthorized) return JsonError(401, "Unauthorized", "switched to unauthorized");
  std::optional<TSimAnswer> error;
  const auto header = ParseOAuthHeader(request.Header("Authorization"));
  bool oob = false;
  // Looked up ahead of Verify but judged after it, so a bad signature is reported before a wrong
  // callback.
  for (const auto& [name, value] : header.value_or(TOAuthParams{})) oob |= name == "oauth_callback" && value == "oob";
  Verify(request, path, error, nullptr);
  if (error) return *error;
  if (!oob) return JsonError(401, "Unauthorized", "oauth_callback must be oob");
  const QByteArray token = "req-" + RandomText(20);
  // The PIN has seven digits, 1000000 to 9999999, with no leading zero to lose.
  TToken t{RandomText(32), QByteArray::number(1000000 + QRandomGenerator::system()->bounded(9000000)), false};
  FTokens[token] = t;
  // The token is already stored at this point, so its PIN page works even though the client never
  // learns the secret.
  if (FMissingToken) return Plain(200, "oauth_token=" + token + "&oauth_callback_confirmed=true");
  return Plain(200, "oauth_token=" + token + "&oauth_token_secret=" + t.Secret + "&oauth_callback_confirmed=true");
}

// Opened by the user's browser, so it asks for no signature. An access token or an unknown one
// gets the 400 page, and reloading shows the same PIN until the token is exchanged.
TSimAnswer TSimOAuth::Authorize(const QByteArray& query) const {
  std::lock_guard<std::mutex> lock(FMutex);
  const auto params = ParseFormText(query);
  QByteArray token;
  for (const auto& [name, value] : params.value_or(TOAuthParams{}))
    if (name == "oauth_token") token = value;
  const auto it = FTokens.find(token);
  if (it == FTokens.end() || it->second.Access)
    return Plain(400, "<html><body><p>Unknown request token.</p></body></html>", "text/html; charset=utf-8");
  return Plain(200,
               "<html><head><meta charset=\"utf-8\"><title>Authorize (soriva-sim)</title></head><body>"
               "<h1>soriva-sim: authorise the application</h1><p>Enter this PIN in the application:</p>"
               "<p id=\"pin\" style=\"font-size:200%\">" + it->second.Pin + "</p></body></html>",
               "text/html; charset=utf-8");
}

TSimAnswer TSimOAuth::AccessToken(const TSimRequest& request, const QByteArray& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (request.Method != "POST") return Plain(405, "POST only\n");
  if (FUnauthorized) return JsonError(401, "Unauthorized", "switched to unauthorized");
  std::optional<TSimAnswer> error;
  QByteArray token;
  const TToken* record = Verify(request, path, error, &token);
  if (error) return *error;
  // A request signed with the consumer key alone has no record, and an access token cannot be
  // exchanged again.
  if (!record || record->Access) return JsonError(401, "Unauthorized", "a request token is required");
  QByteArray verifier;
  // The PIN is taken from the form body only; one sent in the Authorization header is not seen and
  // ends as a wrong PIN.
  for (const auto& [name, value] : ParseFormText(request.Body).value_or(TOAuthParams{}))
    if (name == "oauth_verifier") verifier = value;
  // A wrong PIN leaves the request token in place, so the user may try again with a freshly signed
  // request.
  if (verifier != record->Pin) return JsonError(401, "Unauthorized", "wrong PIN");
  // Makes the exchange possible only once. This frees what record points to, so record must not be
  // used below.
  FTokens.erase(token);
  const QByteArray access = "acc-" + RandomText(20);
  TToken t{RandomText(40), {}, true};
  FTokens[access] = t;
  if (FMissingToken) return Plain(200, "oauth_token=" + access + "&user_id=1&screen_name=sim");
  return Plain(200, "oauth_token=" + access + "&oauth_token_secret=" + t.Secret + "&user_id=1&screen_name=sim");
}

// The method and the switch are checked before Verify, so a request refused for either leaves its
// nonce unused.
std::optional<TSimAnswer> TSimOAuth::Gate(const TSimRequest& request, const QByteArray& path, const QByteArray& method) {
  if (request.Method != method) return Plain(405, method + " only\n");
  if (FUnauthorized) return JsonError(401, "Unauthorized", "switched to unauthorized");
  std::optional<TSimAnswer> error;
  const TToken* record = Verify(request, path, error, nullptr);
  if (error) return error;
  if (!record || !record->Access) return JsonError(401, "Unauthorized", "an access token is required");
  return std::nullopt;
}

// With 60 seconds set, a post at 12:00:00 opens the window and gets 429 with a reset of 12:01:00.
// One at 12:00:30 gets 429 and counts as a violation. One at 12:01:00 goes through and closes the
// window, so the next post opens another.
std::optional<TSimAnswer> TSimOAuth::RateLimited() {
  if (FRateLimitSeconds <= 0) return std::nullopt;
  const TDateTime now = Clock().NowJst();
  // A zero reset time means that no window is open.
  if (FRateLimitReset.IsZero() || now >= FRateLimitReset) {
    if (!FRateLimitReset.IsZero()) {
      // The window has passed: this request goes through and the next post opens a new one.
      FRateLimitReset = TDateTime();
      return std::nullopt;
    }
    // The post that opens the window is refused too, but not counted, since its sender could not
    // yet know of the limit.
    FRateLimitReset = now + std::chrono::seconds(FRateLimitSeconds);
  } else {
    ++FViolations;
  }
  TSimAnswer a = JsonError(429, "Too Many Requests", "Too Many Requests");
  a.Headers.emplace_back("x-rate-limit-limit", "1");
  a.Headers.emplace_back("x-rate-limit-remaining", "0");
  a.Headers.emplace_back("x-rate-limit-reset", QByteArray::number(UnixSeconds(FRateLimitReset)));
  return a;
}

TSimAnswer TSimOAuth::Tweet(const TSimRequest& request, const QByteArray& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  // Comes before the rate limit, so a post that is not properly signed neither opens a window nor
  // counts as a violation.
  if (auto refused = Gate(request, path, "POST")) return *refused;
  if (auto limited = RateLimited()) return *limited;
  const QJsonDocument doc = QJsonDocument::fromJson(request.Body);
  const QString text = doc.object().value(QStringLiteral("text")).toString();
  // A body that is no JSON object yields an empty text, so nothing is kept or given an id.
  if (!doc.isObject() || text.isEmpty()) return JsonError(400, "Invalid Request", "text is required");
  // The bound is 1120 UTF-16 units, not a count of characters as a reader would see them.
  if (text.size() > 280 * 4) return JsonError(403, "Forbidden", "text too long");
  // Posts and uploads draw on one serial: a first post ends in 1, and an upload after it ends in 2
  // on its own base.
  const QString id = QString::number(1700000000000000000LL + ++FSerial);
  // Starts from the whole object received, so fields besides the text also reach the list and the
  // log line.
  QJsonObject kept = doc.object();
  kept.insert(QStringLiteral("id"), id);
  const QByteArray line = QJsonDocument(kept).toJson(QJsonDocument::Compact);
  FPosts.push_back(line);
  // Drops the oldest post, so the list stays at MaxPosts entries.
  if (FPosts.size() > MaxPosts) FPosts.pop_front();
  std::fprintf(stderr, "x-post: %s\n", line.constData());
  // Flushed at once so that a process reading the stream sees the post without delay.
  std::fflush(stderr);
  const QJsonObject answer{{QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("text"), text}}}};
  return Plain(201, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json");
}

// Uploads skip the rate limit, which applies to posts alone. The picture is not decoded: a
// multipart type and a part named media are enough, and the size reported is that of the whole
// body, boundaries included.
TSimAnswer TSimOAuth::Media(const TSimRequest& request, const QByteArray& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (auto refused = Gate(request, path, "POST")) return *refused;
  if (!request.Header("Content-Type").startsWith("multipart/form-data") || !request.Body.contains("name=\"media\""))
    return JsonError(400, "Invalid Request", "a multipart body with a media part is required");
  const QByteArray id = QByteArray::number(1800000000000000000LL + ++FSerial);
  FMedia.insert(id);
  return Plain(200, "{\"media_id\":" + id + ",\"media_id_string\":\"" + id + "\",\"size\":" +
                        QByteArray::number(request.Body.size()) + "}",
               "application/json");
}

// The body is sent byte for byte, so its percent signs must reach the client unchanged.
TSimAnswer TSimOAuth::Read(const TSimRequest& request, const QByteArray& path, const QByteArray& body) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (auto refused = Gate(request, path, "GET")) return *refused;
  return Plain(200, body, "application/json");
}

// Needs no signature, so the switches can be cleared even while unauthorized is on.
TSimAnswer TSimOAuth::Control(const TSimRequest& request, const QByteArray& path) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (path == "/_sim/x/posts") {
    QByteArray all;
    for (const QByteArray& p : FPosts) all += p + '\n';
    return Plain(200, all, "application/x-ndjson");
  }
  const qsizetype q = request.Target.indexOf('?');
  const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : request.Target.mid(q + 1)));
  // Wins over a set in the same query. Tokens, used nonces, posts and the violation count are
  // kept.
  if (query.hasQueryItem(QStringLiteral("clear"))) {
    FMissingToken = FUnauthorized = false;
    FRateLimitSeconds = 0;
    FRateLimitReset = TDateTime();
    return Plain(200, "ok\n");
  }
  const QString name = query.queryItemValue(QStringLiteral("set"));
  // Each set adds to the switches already on; only clear turns them off.
  if (name == QLatin1String("missing-token")) FMissingToken = true;
  else if (name == QLatin1String("unauthorized")) FUnauthorized = true;
  else if (name == QLatin1String("rate-limit")) {
    // A missing, unreadable, zero or negative value falls back to 60 seconds.
    const int seconds = query.queryItemValue(QStringLiteral("seconds")).toInt();
    FRateLimitSeconds = seconds > 0 ? seconds : 60;
    // Forgets any open window, so the next post starts one with the new length.
    FRateLimitReset = TDateTime();
  } else {
    return Plain(400, "set=missing-token|unauthorized|rate-limit[&seconds=N], or clear\n");
  }
  return Plain(200, "ok\n");
}

// Returns a copy made under the lock, which the caller can read while posts keep arriving.
std::deque<QByteArray> TSimOAuth::Posts() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPosts;
}

int TSimOAuth::RateLimitViolations() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FViolations;
}

// Empty for an unknown token, and also for an access token or a request token already exchanged.
QByteArray TSimOAuth::PinFor(const QByteArray& requestToken) const {
  std::lock_guard<std::mutex> lock(FMutex);
  const auto it = FTokens.find(requestToken);
  return it == FTokens.end() ? QByteArray() : it->second.Pin;
}
