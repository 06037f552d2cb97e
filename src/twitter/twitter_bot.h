#pragma once
// TTwitterBot: a small X (Twitter) client authorised with OAuth 1.0a (HMAC-SHA1, PIN-based
// out-of-band authorisation). Every call is synchronous and never throws: each outcome goes to the
// message callback as ("Info: <operation>", "OK") or ("Error: <operation>", message), and a
// failure gives an empty result. Use one instance from one thread at a time.
//
// Posts go to the v2 endpoint (POST /2/tweets, JSON body); a picture is uploaded first to the
// v1.1 media endpoint (multipart) and attached by its id. Every address is a setting.
// A 429 answer holds back every further request until the time its x-rate-limit-reset gives.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "common/date_time.h"

class THttpClient;
struct THttpRequest;
struct THttpResult;

enum TOAuthStep { osStart, osRequestTokenReceived, osRequestVerifier, osAuthorized };

using TMessageCallBack = std::function<void(const QString& text1, const QString& text2)>;

struct TTwitterEndpoints {
  QString RequestToken = QStringLiteral("https://api.x.com/oauth/request_token");
  QString Authorize = QStringLiteral("https://api.x.com/oauth/authorize");
  QString AccessToken = QStringLiteral("https://api.x.com/oauth/access_token");
  QString Post = QStringLiteral("https://api.x.com/2/tweets");
  QString MediaUpload = QStringLiteral("https://upload.twitter.com/1.1/media/upload.json");
  QString Timeline = QStringLiteral("https://api.x.com/1.1/statuses/home_timeline.json");
  QString Configuration = QStringLiteral("https://api.x.com/1.1/help/configuration.json");
  bool operator==(const TTwitterEndpoints&) const = default;
};

class TTwitterBot {
 public:
  static constexpr int TimeoutMs = 20'000;
  static constexpr qint64 MaxMediaBytes = 5 * 1024 * 1024;
  // Without a usable x-rate-limit-reset, a 429 holds requests back this long.
  static constexpr int DefaultHoldSeconds = 15 * 60;

  TTwitterBot(QString consumerKey, QString consumerSecret, TMessageCallBack messageCallBack,
              TTwitterEndpoints endpoints = {});
  ~TTwitterBot();
  TTwitterBot(const TTwitterBot&) = delete;
  TTwitterBot& operator=(const TTwitterBot&) = delete;

  TOAuthStep OAuthStep() const { return FOAuthStep; }
  QString AccessToken() const { return FAccessToken; }
  QString AccessTokenSecret() const { return FAccessTokenSecret; }
  void SetUserAgent(const QByteArray& userAgent) { FUserAgent = userAgent; }
  void SetMessageCallBack(TMessageCallBack callBack) { FMessageCallBack = std::move(callBack); }
  // Tests: a PEM file of the only certificate authority trusted (a test CA for a loopback server).
  void SetCaFileForTests(const QString& path) { FCaFile = path; }
  // How the authorisation page is opened (the default browser); false when it could not be.
  void SetOpenUrl(std::function<bool(const QString& url)> open) { FOpenUrl = std::move(open); }

  void SetAccessToken(const QString& accessToken, const QString& accessTokenSecret);
  // Step 1: a request token (oauth_callback "oob"). True when one came.
  bool GetRequestToken();
  // Step 2: the authorisation page for the request token, where the user gets the PIN.
  QString AuthorizeUrl() const;
  bool RequestVerifier();
  // Step 3: the access token for the PIN (its digits; anything else is refused).
  bool GetAccessToken(const QString& verifier);

  // The answer body of the post; empty on failure.
  QByteArray PostTweet(const QString& text);
  // With a picture file (empty: a text post).
  QByteArray PostTweet(const QString& text, const QString& fileName);
  // Answer bodies exactly as received.
  QByteArray GetTweets();
  QByteArray GetConfiguration();

  // When requests may go again after a 429 (zero when not held back); the program's clock.
  TDateTime HeldUntil() const { return FHeldUntil; }

 private:
  QByteArray Authorization(const QByteArray& method, const QString& url, bool withCallback,
                           const QByteArray& verifier) const;
  // Sends the signed request; reports an HTTP failure as "Error: <operation>".
  bool Send(const QString& operation, THttpRequest& request, THttpResult& result);
  QByteArray PostText(const QString& operation, const QString& text, const QString& mediaId);
  QString UploadMedia(const QString& fileName);
  // Signs and sends a POST answered by a JSON object; the new post's (or upload's) id, or empty
  // with the error reported. body: the answer as received.
  QString PostForId(const QString& operation, THttpRequest& request, bool media, QByteArray* body);
  QByteArray GetBody(const QString& operation, const QString& url);
  void Message(const QString& text1, const QString& text2) const;
  void HoldBack(const THttpResult& result);

  TOAuthStep FOAuthStep = osStart;
  QString FConsumerKey, FConsumerSecret;
  QString FOAuthToken, FOAuthTokenSecret;
  QString FAccessToken, FAccessTokenSecret;
  TMessageCallBack FMessageCallBack;
  TTwitterEndpoints FEndpoints;
  QByteArray FUserAgent = "Soriva TTwitterBot";
  QString FCaFile;
  std::function<bool(const QString&)> FOpenUrl;
  TDateTime FHeldUntil;
  std::unique_ptr<THttpClient> FHttp;
};

// Whole seconds since 1970-01-01 00:00 UTC of a time on the program's (Japan-time) clock.
qint64 UnixSeconds(TDateTime jst);
