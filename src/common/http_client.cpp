/*
 * Runs blocking HTTP requests on one libcurl handle per client, which keeps cookies and
 * connections from one request to the next. Perform sets the options, and during the transfer
 * libcurl calls back into WriteBody, WriteHeader and Progress, which share one TTransfer. Those
 * callbacks fill the result and record why they stopped a transfer; OutcomeOf then combines these
 * flags with curl's code and the HTTP status. As the handle is reused, options set for one request
 * stay until they are set again or cleared. A client must not be used by two threads at once.
 */
#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "common/clock.h"
#include "common/globals.h"

namespace {
void GlobalInit() {
  static std::once_flag once;
  // Clients may be created on several threads; call_once makes the others wait until the first has
  // finished the setup.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, living on Perform's stack. The callbacks reach it through the user
// pointer.
struct TTransfer {
  THttpResult* result;
  int64_t maxBytes;
  const std::atomic<bool>* cancel;
  bool stopsOnClosing;
  // 0 switches the give-up rule in Progress off.
  int64_t giveUpAtMs = 0;
  curl_off_t bytesSeen = 0;
  int64_t quietSinceMs = 0;  // when bytesSeen last changed
  bool tooLarge = false;
  bool cancelled = false;
  bool gaveUp = false;
};

// Receives the body piece by piece. With a limit of 10 bytes and 8 stored, a piece of 5 adds 2,
// sets tooLarge and stops the transfer; the truncated body stays in the result.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  QByteArray& body = t->result->Body;
  if (int64_t(body.size()) + int64_t(n) > t->maxBytes) {
    body.append(data, qsizetype(t->maxBytes - body.size()));
    t->tooLarge = true;
    return 0;  // any other count than n ends the transfer
  }
  body.append(data, qsizetype(n));
  return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  // curl passes one header line per call, without a terminating zero, so the length must be given.
  const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
  if (line.startsWith("HTTP/")) {
    t->result->Headers.clear();  // a new answer (after a redirect or "100 Continue")
  } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
    t->result->Headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  return n;
}

// curl calls this regularly, also while no data flows, so cancelling works on a silent connection.
// A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(user);
  if ((t->cancel && t->cancel->load()) || (t->stopsOnClosing && AppClosing.load())) {
    t->cancelled = true;
    return 1;
  }
  if (t->giveUpAtMs > 0) {
    const int64_t now = Clock().MonotonicMs();
    // Tests for a change, not for growth, because the count can start again from a lower value
    // after a redirect.
    if (received != t->bytesSeen) {
      t->bytesSeen = received;
      t->quietSinceMs = now;
    }
    // Both conditions must hold: a transfer past its give-up time goes on as long as bytes keep
    // arriving.
    if (now >= t->giveUpAtMs && now - t->quietSinceMs >= THttpRequest::QuietGiveUpMs) {
      t->gaveUp = true;
      return 1;
    }
  }
  return 0;
}

// Builds the URL-encoded form: a = "x y" and b = "1&2" give "a=x%20y&b=1%262". Encoding the names
// and values keeps their own "&" and "=" apart from the separators.
QByteArray FormBody(const std::vector<std::pair<QByteArray, QByteArray>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += name.toPercentEncoding() + '=' + value.toPercentEncoding();
  }
  return body;
}

// The status counts only when curl itself succeeded. The flags in t tell apart the cases for which
// curl has a single code.
THttpOutcome OutcomeOf(CURLcode code, const TTransfer& t, long status) {
  switch (code) {
    case CURLE_OK:
      if (status >= 200 && status < 300) return THttpOutcome::Ok;
      return status == 404 ? THttpOutcome::NotFound : THttpOutcome::HttpStatus;
    case CURLE_OPERATION_TIMEDOUT: return THttpOutcome::TimedOut;
    case CURLE_COULDNT_CONNECT: return THttpOutcome::ConnectionRefused;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return THttpOutcome::ConnectionReset;
    case CURLE_PARTIAL_FILE: return THttpOutcome::Truncated;
    case CURLE_FILESIZE_EXCEEDED: return THttpOutcome::TooLarge;
    case CURLE_TOO_MANY_REDIRECTS: return THttpOutcome::TooManyRedirects;
    // WriteBody's refusal arrives as a plain write error; only tooLarge shows that the size limit
    // caused it.
    case CURLE_WRITE_ERROR: return t.tooLarge ? THttpOutcome::TooLarge : THttpOutcome::Failed;
    case CURLE_ABORTED_BY_CALLBACK:
      // Giving up and cancelling both abort through Progress, but giving up is reported as a
      // timeout.
      if (t.gaveUp) return THttpOutcome::TimedOut;
      return t.cancelled ? THttpOutcome::Cancelled : THttpOutcome::Failed;
    default: return THttpOutcome::Failed;
  }
}

// Owns what the handle points to during one request. The handle is not reset between requests
// (curl_easy_reset of libcurl 7.88 leaks the cookie-file list): every option is set again by the
// next request, and the pointers into this request are cleared when it ends.
struct TRequestResources {
  CURL* handle;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  ~TRequestResources() {
    // The handle outlives the request and keeps bare pointers to these lists, so they are detached
    // before being freed below.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
    // -1 is curl's default, meaning the size is not given.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(-1));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_slist_free_all(headers);
    curl_mime_free(mime);
  }
};
}  // namespace

const char* HttpOutcomeName(THttpOutcome outcome) {
  switch (outcome) {
    case THttpOutcome::Ok: return "Ok";
    case THttpOutcome::NotFound: return "NotFound";
    case THttpOutcome::HttpStatus: return "HttpStatus";
    case THttpOutcome::TimedOut: return "TimedOut";
    case THttpOutcome::ConnectionReset: return "ConnectionReset";
    case THttpOutcome::ConnectionRefused: return "ConnectionRefused";
    case THttpOutcome::Truncated: return "Truncated";
    case THttpOutcome::TooLarge: return "TooLarge";
    case THttpOutcome::TooManyRedirects: return "TooManyRedirects";
    case THttpOutcome::Cancelled: return "Cancelled";
    case THttpOutcome::Failed: return "Failed";
  }
  // Reached only by a value outside the enumerators.
  return "Failed";
}

// The name is matched without regard to case and the first match wins, so of several "Set-Cookie"
// lines only the first is returned. An absent header and an empty one both give an empty array.
QByteArray THttpResult::Header(const QByteArray& name) const {
  for (const auto& [n, v] : Headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return QByteArray();
}

THttpClient::THttpClient() {
  GlobalInit();
  // May return null; Perform, Cookie and the other methods check for that.
  FHandle = curl_easy_init();
  // The in-memory cookie engine, for the life of the handle.
  if (FHandle) curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_COOKIEFILE, "");
}

THttpClient::~THttpClient() { curl_easy_cleanup(static_cast<CURL*>(FHandle)); }

THttpResult THttpClient::Get(const QString& url) {
  THttpRequest request;
  request.Url = url;
  return Perform(request);
}

// Blocks until the transfer ends. Failures are reported in the result's Outcome and Error.
THttpResult THttpClient::Perform(const THttpRequest& request) {
  THttpResult result;
  CURL* h = static_cast<CURL*>(FHandle);
  if (!h) {
    result.Error = QStringLiteral("libcurl could not be initialised");
    return result;
  }
  // Its destructor clears the request's pointers from the handle on return, so the next request
  // starts without stale ones.
  TRequestResources res{h};
  // Zero or less means no limit; the largest value lets WriteBody use one comparison for both
  // cases.
  const int64_t maxBytes = request.MaxBytes > 0 ? request.MaxBytes : std::numeric_limits<int64_t>::max();
  TTransfer transfer{&result, maxBytes, request.Cancel, !request.RunsWhileClosing};
  transfer.giveUpAtMs = request.GiveUpAtMs;
  // Silence is counted from the start of the request, so a server that never answers also meets
  // the give-up rule.
  transfer.quietSinceMs = Clock().MonotonicMs();
  char error[CURL_ERROR_SIZE] = {};

  const QByteArray url = request.Url.toUtf8();
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Without this, a redirect could lead to a scheme other than the two allowed for the first URL.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its timeouts, which does not work with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // This is the lowest version accepted; newer ones can still be negotiated.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
  // Null removes the agent left by an earlier request.
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.isEmpty() ? nullptr : request.UserAgent.constData());

  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.FollowRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(request.MaxRedirects));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(request.ConnectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.TotalTimeoutMs));
  // Less than 1 byte per second over the time set below ends the transfer as timed out; a limit of
  // 0 disables the check.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.ReadTimeoutMs > 0 ? 1L : 0L);
  // curl takes whole seconds, so the value is rounded up: 1500 gives 2499 / 1000 = 2, and 0 stays
  // 0.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(0, request.ReadTimeoutMs + 999) / 1000));
  // Lets curl refuse an answer by its announced length; WriteBody's count covers answers that
  // announce none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.MaxBytes > 0 ? request.MaxBytes : 0));

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // Progress is called only while this is 0.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  const bool post = request.Method != THttpMethod::Get;
  bool userSetExpect = false;
  bool userSetContentType = false;
  for (const auto& [name, value] : request.Headers) {
    userSetExpect |= name.compare("Expect", Qt::CaseInsensitive) == 0;
    userSetContentType |= name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    // For curl, "Name:" with nothing after it removes its own header of that name instead of
    // sending an empty one.
    res.headers = curl_slist_append(res.headers, (name + (value.isEmpty() ? ":" : ": " + value)).constData());
  }
  // No "Expect: 100-continue" round trip: servers that ignore it cost a second per POST.
  if (post && !userSetExpect) res.headers = curl_slist_append(res.headers, "Expect:");
  // A Content-Type among the request's headers takes precedence over the ContentType field, so
  // that it is not sent twice.
  if (request.Method == THttpMethod::PostBody && !request.ContentType.isEmpty() && !userSetContentType)
    res.headers = curl_slist_append(res.headers, ("Content-Type: " + request.ContentType).constData());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, res.headers);

  // Declared outside the switch because curl does not copy POSTFIELDS: the bytes must stay alive
  // until curl_easy_perform returns.
  QByteArray postBody;
  switch (request.Method) {
    // Needed explicitly, since the handle may still be set to POST from the request before.
    case THttpMethod::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
    case THttpMethod::PostForm:
    case THttpMethod::PostBody:
      postBody = request.Method == THttpMethod::PostForm ? FormBody(request.FormFields) : request.Body;
      // With the size given, a body containing zero bytes is sent whole.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody.constData());
      break;
    case THttpMethod::PostMultipart:
      res.mime = curl_mime_init(h);
      for (const THttpFormPart& p : request.Parts) {
        curl_mimepart* part = curl_mime_addpart(res.mime);
        curl_mime_name(part, p.Name.constData());
        // curl copies the data, and the explicit size allows binary content.
        curl_mime_data(part, p.Data.constData(), size_t(p.Data.size()));
        if (!p.FileName.isEmpty()) curl_mime_filename(part, p.FileName.constData());
        if (!p.ContentType.isEmpty()) curl_mime_type(part, p.ContentType.constData());
      }
      curl_easy_setopt(h, CURLOPT_MIMEPOST, res.mime);
      break;
  }

  const CURLcode code = curl_easy_perform(h);
  // Status remains 0 when no response line arrived.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.Status);
  // The string belongs to the handle, so it is copied into the result and not freed.
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.EffectiveUrl = QString::fromUtf8(effective);
  result.CurlCode = int(code);
  result.Outcome = OutcomeOf(code, transfer, result.Status);
  // Comes first because curl's own text would only mention a callback abort.
  if (transfer.gaveUp)
    result.Error = QStringLiteral("no answer in time (given up)");
  else if (code != CURLE_OK)
    result.Error = QString::fromUtf8(error[0] ? error : curl_easy_strerror(code));
  else if (!result.Ok())
    result.Error = QStringLiteral("HTTP %1").arg(result.Status);
  return result;
}

// Searches the handle's cookie list by exact name. The domain is not compared, so with the same
// name from two sites the later line wins.
QByteArray THttpClient::Cookie(const QByteArray& name) const {
  CURL* h = static_cast<CURL*>(FHandle);
  curl_slist* cookies = nullptr;
  if (!h || curl_easy_getinfo(h, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return QByteArray();
  QByteArray value;
  // Netscape cookie lines: domain, subdomains, path, secure, expiry, name, value.
  for (curl_slist* c = cookies; c; c = c->next) {
    const QList<QByteArray> fields = QByteArray(c->data).split('\t');
    if (fields.size() >= 7 && fields[5] == name) value = fields[6];
  }
  // The list is a copy made by curl for the caller, who must free it.
  curl_slist_free_all(cookies);
  return value;
}

void THttpClient::ClearCookies() {
  // "ALL" is a curl command that erases the cookies held in memory; the handle's other settings
  // stay.
  if (FHandle) curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_COOKIELIST, "ALL");
}

void THttpClient::TrustCaFileForTests(const QString& pemPath) {
  if (!FHandle) return;
  const QByteArray path = pemPath.toLocal8Bit();
  // Stays in force for later requests, since Perform does not set this option.
  curl_easy_setopt(static_cast<CURL*>(FHandle), CURLOPT_CAINFO, path.constData());  // libcurl copies it
}
