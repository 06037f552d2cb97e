#pragma once
// THttpClient: blocking HTTP(S) over libcurl for worker threads. One client per thread; its one
// curl handle is reused, so connections, TLS sessions and cookies carry over between requests.
// TLS uses libcurl's defaults with certificates verified and TLS 1.2 as the minimum.
// Network time-outs run on real time (libcurl's own), not on the program's replaceable clock.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

using THttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

enum class THttpMethod { Get, PostForm, PostMultipart, PostBody };

struct THttpFormPart {
  QByteArray Name;
  QByteArray Data;
  QByteArray FileName;     // a file part when not empty
  QByteArray ContentType;  // libcurl's default when empty
};

struct THttpRequest {
  QString Url;  // http or https only
  THttpMethod Method = THttpMethod::Get;
  THttpHeaders Headers;  // sent as given; an empty value removes a header libcurl would add
  // PostForm: name=value pairs, percent-encoded here (application/x-www-form-urlencoded).
  std::vector<std::pair<QByteArray, QByteArray>> FormFields;
  // PostMultipart: the parts of a multipart/form-data body.
  std::vector<THttpFormPart> Parts;
  // PostBody: the body as it is, with its content type.
  QByteArray Body;
  QByteArray ContentType;

  QByteArray UserAgent = "Soriva/" SORIVA_VERSION;
  bool FollowRedirects = true;
  int MaxRedirects = 5;
  int ConnectTimeoutMs = 10'000;
  // The transfer fails when no byte arrives for this long (libcurl's low-speed check, whole seconds,
  // rounded up); 0 = no limit.
  int ReadTimeoutMs = 30'000;
  // Limit of the whole request, connection included; 0 = no limit.
  int TotalTimeoutMs = 0;
  // Largest body accepted; a larger one fails as TooLarge. 0 or less: no cap (not for outside data).
  int64_t MaxBytes = 16 * 1024 * 1024;
  // From this time of the program's monotonic clock on (Clock().MonotonicMs(); 0: never), the
  // request is given up as TimedOut once no byte of the answer has come for QuietGiveUpMs: a
  // request that hangs is left when its answer would be of no use any more.
  int64_t GiveUpAtMs = 0;
  static constexpr int QuietGiveUpMs = 500;
  // Set by another thread to abandon the request (as AppClosing does).
  const std::atomic<bool>* Cancel = nullptr;
  // Sent even when AppClosing is set (a logout at the end); give it a short TotalTimeoutMs.
  bool RunsWhileClosing = false;
};

enum class THttpOutcome {
  Ok,                  // a 2xx answer with its whole body
  NotFound,            // HTTP 404
  HttpStatus,          // another status outside 2xx (see Status)
  TimedOut,            // connect, read or total time-out
  ConnectionReset,     // reset or aborted by the peer, or closed before any answer
  ConnectionRefused,   // no connection could be made (refused, unreachable)
  Truncated,           // the body ended before its Content-Length
  TooLarge,            // the body exceeds MaxBytes
  TooManyRedirects,    // more redirects than MaxRedirects
  Cancelled,           // Cancel or AppClosing was set
  Failed,              // anything else (bad address, name not found, TLS failure ...)
};

const char* HttpOutcomeName(THttpOutcome outcome);

struct THttpResult {
  THttpOutcome Outcome = THttpOutcome::Failed;
  long Status = 0;         // HTTP status of the last answer, 0 when none came
  QByteArray Body;         // what arrived (partial when truncated; cut at the cap when too large)
  THttpHeaders Headers;    // headers of the last answer, names as sent
  QString EffectiveUrl;    // after redirects
  QString Error;           // libcurl's message when not Ok
  int CurlCode = 0;

  bool Ok() const { return Outcome == THttpOutcome::Ok; }
  // First header of that name, ignoring case; empty when absent.
  QByteArray Header(const QByteArray& name) const;
};

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  THttpResult Perform(const THttpRequest& request);
  THttpResult Get(const QString& url);

  // The value of the cookie with that name held by the client (the last one when several
  // domains set it); empty when none.
  QByteArray Cookie(const QByteArray& name) const;
  void ClearCookies();
  // Tests: certificates are verified against this PEM file of a test CA instead of the system's
  // store, for every later request of this client. Verification itself always stays on.
  void TrustCaFileForTests(const QString& pemPath);

 private:
  void* FHandle;  // CURL*
};
