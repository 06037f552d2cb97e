/*
 * Signs requests with OAuth 1.0a and sends them, both to obtain an access token and to post or
 * read with it. Authorisation runs GetRequestToken, RequestVerifier, GetAccessToken in that order,
 * each moving FOAuthStep on; SetAccessToken with a stored pair skips all three. Posting and
 * reading then build a request, have Authorization sign it and pass it to Send, which applies the
 * shared limits and the hold after a 429. FOAuthToken and its secret are what Authorization signs
 * with: nothing at first, then the request token, then the access token.
 */
#include "twitter/twitter_bot.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "common/clock.h"
#include "common/http_client.h"
#include "twitter/oauth.h"

// The epoch is 09:00 on the Japan-time clock, nine hours ahead of UTC, so 1970-01-01 09:01:00
// gives 60. Milliseconds are cut off by the integer division.
qint64 UnixSeconds(TDateTime jst) {
  static const int64_t epochJst = TDateTime::Encode(1970, 1, 1, 9, 0, 0).Ms();
  return (jst.Ms() - epochJst) / 1000;
}

namespace {
// The inverse of UnixSeconds for whole seconds; HoldBack uses it to compare a server's reset time
// with the program's clock.
TDateTime FromUnixSeconds(qint64 seconds) {
  static const int64_t epochJst = TDateTime::Encode(1970, 1, 1, 9, 0, 0).Ms();
  return TDateTime::FromMs(epochJst + seconds * 1000);
}

// The service's own words for a failed answer: its JSON error text, or the start of the body.
QString AnswerText(const THttpResult& result) {
  // Only an answer that carried an HTTP status shows its number; other outcomes have no useful
  // status and show their name.
  QString text = result.Outcome == THttpOutcome::HttpStatus || result.Outcome == THttpOutcome::NotFound
                     ? QStringLiteral("HTTP %1").arg(result.Status)
                     : QString::fromLatin1(HttpOutcomeName(result.Outcome));
  QString detail = ParseTweetAnswer(result.Body).Error;
  // These two prefixes are the parser's own complaints about a body it could not use. The first
  // 200 bytes of the body say more, so they replace the complaint, with whitespace collapsed to
  // keep the message on one line.
  if (detail.startsWith(QLatin1String("the answer is not")) || detail.startsWith(QLatin1String("no data.id")))
    detail = QString::fromUtf8(result.Body.left(200)).simplified();
  // With no body at all, the client's own error is the only explanation left.
  if (!result.Ok() && !result.Error.isEmpty() && result.Body.isEmpty()) detail = result.Error;
  if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
  return text;
}
}  // namespace

TTwitterBot::TTwitterBot(QString consumerKey, QString consumerSecret, TMessageCallBack messageCallBack,
                         TTwitterEndpoints endpoints)
    : FConsumerKey(std::move(consumerKey)),
      FConsumerSecret(std::move(consumerSecret)),
      FMessageCallBack(std::move(messageCallBack)),
      FEndpoints(std::move(endpoints)),
      FOpenUrl([](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }),
      FHttp(std::make_unique<THttpClient>()) {}

TTwitterBot::~TTwitterBot() = default;

void TTwitterBot::Message(const QString& text1, const QString& text2) const {
  if (FMessageCallBack) FMessageCallBack(text1, text2);
}

void TTwitterBot::SetAccessToken(const QString& accessToken, const QString& accessTokenSecret) {
  // Both pairs are set because Authorization reads FOAuthToken while AccessToken() returns
  // FAccessToken. If either half is empty the step stays where it was, so the posting calls still
  // refuse.
  FAccessToken = FOAuthToken = accessToken;
  FAccessTokenSecret = FOAuthTokenSecret = accessTokenSecret;
  if (!accessToken.isEmpty() && !accessTokenSecret.isEmpty()) FOAuthStep = osAuthorized;
}

// Builds the OAuth header for one request. The url must be exactly the one requested and the
// method the one used, as both enter the signature; nonce and timestamp are made anew on each
// call.
QByteArray TTwitterBot::Authorization(const QByteArray& method, const QString& url, bool withCallback,
                                      const QByteArray& verifier) const {
  TOAuthParams params;
  if (withCallback) params.emplace_back("oauth_callback", "oob");
  params.emplace_back("oauth_consumer_key", FConsumerKey.toUtf8());
  params.emplace_back("oauth_nonce", OAuthNonce());
  params.emplace_back("oauth_signature_method", "HMAC-SHA1");
  params.emplace_back("oauth_timestamp", QByteArray::number(UnixSeconds(Clock().NowJst())));
  // Before the first step there is no token, so the parameter is left out and the token secret in
  // the signing key is empty.
  if (!FOAuthToken.isEmpty()) params.emplace_back("oauth_token", FOAuthToken.toUtf8());
  params.emplace_back("oauth_version", "1.0");
  // Query and form parameters are signed too. The only form parameter sent is the verifier, in
  // the body and not in the header; JSON and multipart bodies are never signed.
  QUrl parsed(url);
  // The signed set is a copy, so the verifier and the query values enter the signature but not the
  // header.
  TOAuthParams signedParams = params;
  if (!verifier.isEmpty()) signedParams.emplace_back("oauth_verifier", verifier);
  if (parsed.hasQuery())
    if (const auto query = ParseFormText(parsed.query(QUrl::FullyEncoded).toLatin1()))
      signedParams.insert(signedParams.end(), query->begin(), query->end());
  // The base string takes the address without query or fragment; the query was already added to
  // the signed parameters above.
  parsed.setQuery(QString());
  parsed.setFragment(QString());
  const QByteArray base = OAuthBaseString(method, parsed.toString(QUrl::FullyEncoded).toUtf8(), signedParams);
  const QByteArray signature = OAuthSignature(base, FConsumerSecret.toUtf8(), FOAuthTokenSecret.toUtf8());
  // Keeps the header in name order. The loop passes oauth_callback, oauth_consumer_key and
  // oauth_nonce and stops at oauth_signature_method, which sorts after its own prefix. The
  // insertion has to follow the signing, since a signature cannot cover itself.
  auto at = params.begin();
  while (at != params.end() && at->first < "oauth_signature") ++at;
  params.insert(at, {"oauth_signature", signature});
  return OAuthHeader(params);
}

// Sets FHeldUntil from the first usable source: the reset header, then retry-after, then
// DefaultHoldSeconds. The hold is therefore later than now and at most a day ahead.
void TTwitterBot::HoldBack(const THttpResult& result) {
  bool ok = false;
  const qint64 reset = result.Header("x-rate-limit-reset").trimmed().toLongLong(&ok);
  const TDateTime now = Clock().NowJst();
  // An unreadable header leaves the time zero, which fails the check below just as a past reset
  // does.
  TDateTime until = ok ? FromUnixSeconds(reset) : TDateTime();
  // A reset in the past or absurdly far ahead is not believed.
  if (until <= now || until > now + std::chrono::hours(24)) {
    const qint64 retry = result.Header("retry-after").trimmed().toLongLong(&ok);
    // A retry-after of 120 holds for two minutes; 0, 86400 or text falls back to 900 seconds.
    until = now + std::chrono::seconds(ok && retry > 0 && retry < 86'400 ? retry : DefaultHoldSeconds);
  }
  FHeldUntil = until;
}

// The single way out for requests. The caller must have added the Authorization header already.
// False means the error was reported, so callers just return empty without a second message.
bool TTwitterBot::Send(const QString& operation, THttpRequest& request, THttpResult& result) {
  const TDateTime now = Clock().NowJst();
  // While held back nothing reaches the network. The first call at or after the hold's end clears
  // it and goes through.
  if (!FHeldUntil.IsZero() && now < FHeldUntil) {
    Message(QStringLiteral("Error: ") + operation,
            QStringLiteral("rate limited until %1").arg(FHeldUntil.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))));
    return false;
  }
  FHeldUntil = TDateTime();
  request.UserAgent = FUserAgent;
  request.ConnectTimeoutMs = TimeoutMs;
  request.ReadTimeoutMs = TimeoutMs;
  request.FollowRedirects = false;  // a redirect would carry the Authorization header elsewhere
  // Caps the answer kept in memory at 4 MiB.
  request.MaxBytes = 4 * 1024 * 1024;
  request.Headers.emplace_back("Accept", "*/*");
  if (!FCaFile.isEmpty()) FHttp->TrustCaFileForTests(FCaFile);
  result = FHttp->Perform(request);
  if (result.Ok()) return true;
  if (result.Status == 429) HoldBack(result);
  Message(QStringLiteral("Error: ") + operation, AnswerText(result));
  return false;
}

bool TTwitterBot::GetRequestToken() {
  // Starting over drops any earlier authorisation, even if this request then fails. The tokens
  // must be cleared before Authorization runs, or the old one would be sent and signed with.
  FOAuthStep = osStart;
  FOAuthToken.clear();
  FOAuthTokenSecret.clear();
  FAccessToken.clear();
  FAccessTokenSecret.clear();
  const QString op = QStringLiteral("GetRequestToken");
  THttpRequest request;
  request.Url = FEndpoints.RequestToken;
  request.Method = THttpMethod::PostForm;
  request.Headers.emplace_back("Authorization", Authorization("POST", request.Url, true, {}));
  THttpResult result;
  if (!Send(op, request, result)) return false;
  const TOAuthTokens tokens = ParseTokenAnswer(result.Body);
  if (!tokens.Error.isEmpty()) {
    Message(QStringLiteral("Error: ") + op, tokens.Error);
    return false;
  }
  FOAuthToken = QString::fromUtf8(tokens.Token);
  FOAuthTokenSecret = QString::fromUtf8(tokens.Secret);
  FOAuthStep = osRequestTokenReceived;
  Message(QStringLiteral("Info: ") + op, QStringLiteral("OK"));
  return true;
}

QString TTwitterBot::AuthorizeUrl() const {
  if (FOAuthToken.isEmpty()) return QString();
  QUrl url(FEndpoints.Authorize);
  url.setQuery(QStringLiteral("oauth_token=") + QString::fromLatin1(OAuthEncode(FOAuthToken.toUtf8())));
  return url.toString(QUrl::FullyEncoded);
}

bool TTwitterBot::RequestVerifier() {
  if (FOAuthStep != osRequestTokenReceived) return false;
  // The step moves on before the browser is tried. If opening fails, the message carries the
  // address for opening by hand, and GetAccessToken still accepts the PIN.
  FOAuthStep = osRequestVerifier;
  if (FOpenUrl && FOpenUrl(AuthorizeUrl())) {
    Message(QStringLiteral("Info: RequestVerifier"), QStringLiteral("OK"));
    return true;
  }
  Message(QStringLiteral("Error: RequestVerifier"), QStringLiteral("the browser could not be opened: ") + AuthorizeUrl());
  return false;
}

// Runs only after RequestVerifier. A refused PIN or a failed request leaves the step and the
// request token alone, so another PIN can be tried.
bool TTwitterBot::GetAccessToken(const QString& verifier) {
  if (FOAuthStep != osRequestVerifier) return false;
  const QString op = QStringLiteral("GetAccessToken");
  const QString pin = verifier.trimmed();
  // One to 32 ASCII digits after trimming. Comparing with '0' and '9' keeps out other scripts'
  // digits, which toLatin1 could not carry.
  bool digits = !pin.isEmpty() && pin.size() <= 32;
  for (const QChar c : pin) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits) {
    Message(QStringLiteral("Error: ") + op, QStringLiteral("the PIN must be digits only"));
    return false;
  }
  FAccessToken.clear();
  FAccessTokenSecret.clear();
  THttpRequest request;
  request.Url = FEndpoints.AccessToken;
  request.Method = THttpMethod::PostForm;
  // The verifier goes in the form body and, through the last argument of Authorization, into the
  // signature; the two must be the same bytes.
  request.FormFields.emplace_back("oauth_verifier", pin.toLatin1());
  request.Headers.emplace_back("Authorization", Authorization("POST", request.Url, false, pin.toLatin1()));
  THttpResult result;
  if (!Send(op, request, result)) return false;
  const TOAuthTokens tokens = ParseTokenAnswer(result.Body);
  if (!tokens.Error.isEmpty()) {
    Message(QStringLiteral("Error: ") + op, tokens.Error);
    return false;
  }
  SetAccessToken(QString::fromUtf8(tokens.Token), QString::fromUtf8(tokens.Secret));
  Message(QStringLiteral("Info: ") + op, QStringLiteral("OK"));
  return true;
}

// Builds a body such as {"text":"hi","media":{"media_ids":["12"]}}, leaving out media when there
// is no id. The id stays a JSON string inside an array.
QByteArray TTwitterBot::PostText(const QString& operation, const QString& text, const QString& mediaId) {
  QJsonObject body{{QStringLiteral("text"), text}};
  if (!mediaId.isEmpty())
    body.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("media_ids"), QJsonArray{mediaId}}});
  THttpRequest request;
  request.Url = FEndpoints.Post;
  request.Method = THttpMethod::PostBody;
  request.ContentType = "application/json";
  request.Body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  QByteArray answer;
  if (PostForId(operation, request, false, &answer).isEmpty()) return {};
  Message(QStringLiteral("Info: ") + operation, QStringLiteral("OK"));
  return answer;
}

// An accepted request whose answer has no usable id counts as a failure. Only errors are reported
// here, so a finished upload is silent and PostText alone reports OK.
QString TTwitterBot::PostForId(const QString& operation, THttpRequest& request, bool media, QByteArray* body) {
  request.Headers.emplace_back("Authorization", Authorization("POST", request.Url, false, {}));
  THttpResult result;
  if (!Send(operation, request, result)) return {};
  const TTweetAnswer answer = media ? ParseMediaAnswer(result.Body) : ParseTweetAnswer(result.Body);
  if (!answer.Error.isEmpty()) {
    Message(QStringLiteral("Error: ") + operation, answer.Error);
    return {};
  }
  if (body) *body = result.Body;
  return answer.Id;
}

QByteArray TTwitterBot::PostTweet(const QString& text) {
  // Without authorisation the call returns empty with no message and no request.
  if (FOAuthStep != osAuthorized) return {};
  return PostText(QStringLiteral("PostTweet"), text, QString());
}

QString TTwitterBot::UploadMedia(const QString& fileName) {
  const QString op = QStringLiteral("PostTweet/Media");
  QFile file(fileName);
  // The size is checked before reading because readAll takes the whole file into memory; exactly
  // 5242880 bytes still passes. A missing file has size 0 and is reported by the failed open
  // below.
  if (file.size() > MaxMediaBytes) {
    Message(QStringLiteral("Error: ") + op, QStringLiteral("%1 is larger than %2 bytes").arg(fileName).arg(MaxMediaBytes));
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    Message(QStringLiteral("Error: ") + op, fileName + QStringLiteral(": ") + file.errorString());
    return {};
  }
  THttpRequest request;
  request.Url = FEndpoints.MediaUpload;
  request.Method = THttpMethod::PostMultipart;
  // Only the bare file name is sent, not the local path.
  request.Parts.push_back({"media", file.readAll(), QFileInfo(fileName).fileName().toUtf8(), "application/octet-stream"});
  return PostForId(op, request, true, nullptr);
}

QByteArray TTwitterBot::PostTweet(const QString& text, const QString& fileName) {
  if (FOAuthStep != osAuthorized) return {};
  if (fileName.isEmpty()) return PostText(QStringLiteral("PostTweet"), text, QString());
  const QString mediaId = UploadMedia(fileName);
  // A failed upload stops here: the text is not posted without its picture.
  if (mediaId.isEmpty()) return {};
  return PostText(QStringLiteral("PostTweet/Media"), text, mediaId);
}

// The signature is made for GET while request.Method keeps its default, so the two must agree. Any
// query in the url is signed too.
QByteArray TTwitterBot::GetBody(const QString& operation, const QString& url) {
  if (FOAuthStep != osAuthorized) return {};
  THttpRequest request;
  request.Url = url;
  request.Headers.emplace_back("Authorization", Authorization("GET", url, false, {}));
  THttpResult result;
  if (!Send(operation, request, result)) return {};
  Message(QStringLiteral("Info: ") + operation, QStringLiteral("OK"));
  return result.Body;
}

QByteArray TTwitterBot::GetTweets() { return GetBody(QStringLiteral("GetTweets"), FEndpoints.Timeline); }
QByteArray TTwitterBot::GetConfiguration() { return GetBody(QStringLiteral("GetConfiguration"), FEndpoints.Configuration); }
