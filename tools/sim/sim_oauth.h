#pragma once
// TSimOAuth: a stand-in for X's OAuth 1.0a provider and posting API. It issues request tokens,
// shows the authorisation page with a PIN, trades the PIN for an access token, and takes posts
// (POST /2/tweets, JSON) and picture uploads (POST /1.1/media/upload.json, multipart). Every
// request must carry a valid HMAC-SHA1 signature made with the consumer key and secret it was
// given; a nonce is accepted once. Each post is kept and written to standard error as one
// "x-post:" line.
//
// Switches (GET /_sim/x?set=NAME[&seconds=N], /_sim/x?clear): "missing-token" (token answers
// lack the secret), "unauthorized" (every signed request answers 401), "rate-limit" (posts answer
// 429 with x-rate-limit-* headers until N seconds, default 60, have passed; a request inside the
// window is counted as a violation). GET /_sim/x/posts lists the posts, one JSON text a line.

#include <QByteArray>
#include <QString>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "common/date_time.h"
#include "sim/sim_site.h"

class TSimOAuth {
 public:
  static constexpr const char* DefaultConsumerKey = "sim-consumer-key";
  static constexpr const char* DefaultConsumerSecret = "sim-consumer-secret";
  // Access token issued from the start (the demo's preset account).
  static constexpr const char* DemoToken = "sim-demo-token";
  static constexpr const char* DemoTokenSecret = "sim-demo-token-secret";
  static constexpr size_t MaxPosts = 500;

  TSimOAuth();
  void SetConsumer(const QByteArray& key, const QByteArray& secret);

  // The answer for a path of the provider; nothing for any other path.
  std::optional<TSimAnswer> Answer(const TSimRequest& request, const QByteArray& path);
  // /_sim/x…
  TSimAnswer Control(const TSimRequest& request, const QByteArray& path);

  std::deque<QByteArray> Posts() const;
  int RateLimitViolations() const;
  // The PIN shown for a request token (tests read it as the user would from the page).
  QByteArray PinFor(const QByteArray& requestToken) const;

 private:
  struct TToken {
    QByteArray Secret;
    QByteArray Pin;   // request tokens
    bool Access = false;
  };
  // The request's signature checked; the token's record (null when the request carries none).
  // Sets error (a 401 answer) when the signature or a token is wrong.
  const TToken* Verify(const TSimRequest& request, const QByteArray& path, std::optional<TSimAnswer>& error,
                       QByteArray* tokenOut);
  TSimAnswer RequestToken(const TSimRequest& request, const QByteArray& path);
  TSimAnswer AccessToken(const TSimRequest& request, const QByteArray& path);
  TSimAnswer Authorize(const QByteArray& query) const;
  TSimAnswer Tweet(const TSimRequest& request, const QByteArray& path);
  TSimAnswer Media(const TSimRequest& request, const QByteArray& path);
  TSimAnswer Read(const TSimRequest& request, const QByteArray& path, const QByteArray& body);
  std::optional<TSimAnswer> RateLimited();
  // Refuses a call of the posting API made with the wrong method, while "unauthorized" is on, or
  // without a valid signature and access token; nothing when it may go on. FMutex held.
  std::optional<TSimAnswer> Gate(const TSimRequest& request, const QByteArray& path, const QByteArray& method);

  mutable std::mutex FMutex;
  QByteArray FConsumerKey, FConsumerSecret;
  std::map<QByteArray, TToken> FTokens;
  std::set<QByteArray> FNonces;
  std::deque<QByteArray> FPosts;
  std::set<QByteArray> FMedia;
  int FSerial = 0;
  bool FMissingToken = false;
  bool FUnauthorized = false;
  int FRateLimitSeconds = 0;  // > 0: the rate-limit switch is on
  TDateTime FRateLimitReset;  // when the current window ends (machine clock)
  int FViolations = 0;
};
