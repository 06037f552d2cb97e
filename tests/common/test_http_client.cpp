/*
 * Runs THttpClient against a loopback server inside the test process and checks both ends: the
 * result the client returns and the request the server recorded. A test first tells the server
 * what to answer for a path, then performs a request built by the fixture, which gives it a fresh
 * server and client so that counts and cookies start empty. Requests that must hang run on a
 * second thread, and the test waits until the server has seen them before it acts. The last tests
 * turn to the server itself.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <future>
#include <thread>

#include "common/clock.h"
#include "common/http_client.h"
#include "support/loopback_server.h"

using namespace std::chrono_literals;

namespace {
// Holds NUL, CR and LF among the rest, so a body that is cut at a zero byte or has its line ends
// changed does not compare equal.
QByteArray AllByteValues() {
  QByteArray bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = char(i);
  return bytes;
}

class HttpClientTest : public testing::Test {
 protected:
  // The limits keep a hanging request from blocking the test run: it ends after 10 s at the
  // latest. Tests about time-outs set their own.
  THttpRequest Request(const QByteArray& path) {
    THttpRequest r;
    r.Url = server.Url(path);
    r.ConnectTimeoutMs = 2000;
    r.ReadTimeoutMs = 5000;
    r.TotalTimeoutMs = 10'000;
    return r;
  }
  TLoopbackServer server;
  THttpClient client;
};

// One part of a multipart/form-data body, as the server received it.
struct TReceivedPart {
  QByteArray disposition, contentType, data;
};

// Takes the boundary from the Content-Type header and cuts the body at each delimiter. A part runs
// from one delimiter to the next, so the closing delimiter, which has no successor, ends the loop.
// Any other content type gives an empty list.
std::vector<TReceivedPart> SplitMultipart(const TLoopbackRequest& request) {
  const QByteArray type = request.Header("Content-Type");
  const qsizetype at = type.indexOf("boundary=");
  if (!type.startsWith("multipart/form-data") || at < 0) return {};
  // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary must
  // be the last parameter and unquoted.
  const QByteArray delimiter = "--" + type.mid(at + 9);
  std::vector<TReceivedPart> parts;
  QList<QByteArray> pieces;
  QByteArray body = request.Body;
  for (qsizetype from = 0;;) {
    const qsizetype start = body.indexOf(delimiter, from);
    if (start < 0) break;
    const qsizetype next = body.indexOf("\r\n" + delimiter, start + delimiter.size());
    if (next < 0) break;
    // The 2 is the line break after the delimiter. For "--B", CRLF, "h", two CRLFs, "d", CRLF,
    // "--B--", start is 0 and next is 11, so the piece begins at 5 and has 11 - 0 - 3 - 2 = 6
    // bytes: the header, the blank line and "d".
    const QByteArray piece = body.mid(start + delimiter.size() + 2, next - start - delimiter.size() - 2);
    const qsizetype headEnd = piece.indexOf("\r\n\r\n");
    TReceivedPart part;
    // Splitting at the line feed leaves the carriage return on each line; trimmed() removes it.
    for (const QByteArray& line : piece.left(headEnd).split('\n')) {
      if (line.startsWith("Content-Disposition:")) part.disposition = line.mid(20).trimmed();
      if (line.startsWith("Content-Type:")) part.contentType = line.mid(13).trimmed();
    }
    part.data = piece.mid(headEnd + 4);
    parts.push_back(part);
    // Steps over the line break only, so the delimiter that ended this part is found again as the
    // start of the next.
    from = next + 2;
  }
  return parts;
}
}  // namespace

TEST_F(HttpClientTest, GetReturnsTheBodyAndSendsTheHeaders) {
  server.Serve("/data.bin", AllByteValues(), "image/gif");
  // The server finds the answer by the path without the query, but records the path with it.
  THttpRequest request = Request("/data.bin?t=20200114181456");
  request.Headers = {{"X-Requested-With", "Soriva"}, {"Accept-Language", "ja"}};
  const THttpResult result = client.Perform(request);

  ASSERT_EQ(result.Outcome, THttpOutcome::Ok) << result.Error.toStdString();
  EXPECT_EQ(result.Status, 200);
  EXPECT_EQ(result.Body, AllByteValues());
  EXPECT_EQ(result.Header("content-type"), "image/gif");
  EXPECT_EQ(result.EffectiveUrl, request.Url);

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "GET");
  EXPECT_EQ(seen[0].Path, "/data.bin?t=20200114181456");
  EXPECT_EQ(seen[0].Header("X-Requested-With"), "Soriva");
  EXPECT_EQ(seen[0].Header("Accept-Language"), "ja");
  EXPECT_TRUE(seen[0].Header("User-Agent").startsWith("Soriva/"));
}

// One row: what the server does and what the client must make of it. The status is 0 when the
// connection ended before any answer.
struct TOutcomeCase {
  const char* name;
  TLoopbackResponse response;
  THttpOutcome outcome;
  long status;
  QByteArray body;
};

TEST_F(HttpClientTest, EachKindOfFailureHasItsOwnOutcome) {
  // Error answers keep their status and body, with 404 set apart from the other codes. A body that
  // breaks off keeps its 200 and the three bytes that arrived, and an empty 204 counts as a
  // success.
  const TOutcomeCase cases[] = {
      {"404", TLoopbackResponse::WithStatus(404, "gone"), THttpOutcome::NotFound, 404, "gone"},
      {"500", TLoopbackResponse::WithStatus(500, "oops"), THttpOutcome::HttpStatus, 500, "oops"},
      {"503", TLoopbackResponse::WithStatus(503), THttpOutcome::HttpStatus, 503, ""},
      {"reset", TLoopbackResponse::Reset(), THttpOutcome::ConnectionReset, 0, ""},
      {"short body", TLoopbackResponse::Truncated("abc", 100), THttpOutcome::Truncated, 200, "abc"},
      {"empty 204", TLoopbackResponse::WithStatus(204), THttpOutcome::Ok, 204, ""},
  };
  for (const TOutcomeCase& c : cases) {
    server.Serve("/case", c.response);
    const THttpResult result = client.Perform(Request("/case"));
    EXPECT_EQ(result.Outcome, c.outcome) << c.name << ": " << HttpOutcomeName(result.Outcome) << " "
                                         << result.Error.toStdString();
    EXPECT_EQ(result.Status, c.status) << c.name;
    EXPECT_EQ(result.Body, c.body) << c.name;
    EXPECT_EQ(result.Ok(), c.outcome == THttpOutcome::Ok) << c.name;
    EXPECT_EQ(result.Error.isEmpty(), result.Ok()) << c.name;
  }
  // One request per row: the client does not try again by itself, not even after a reset.
  EXPECT_EQ(server.RequestCount(), int(std::size(cases)));
}

TEST_F(HttpClientTest, AStalledServerTimesOut) {
  server.Serve("/stall", TLoopbackResponse::Stall());
  THttpRequest request = Request("/stall");
  // Well below the read time-out of 5000 ms, so the total limit is what ends the request. The 5 s
  // allowed below leave room for a slow machine.
  request.TotalTimeoutMs = 300;
  const auto start = std::chrono::steady_clock::now();
  const THttpResult result = client.Perform(request);
  EXPECT_EQ(result.Outcome, THttpOutcome::TimedOut) << HttpOutcomeName(result.Outcome);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(HttpClientTest, NoByteForTheReadTimeOutEndsTheRequest) {
  server.Serve("/stall", TLoopbackResponse::Stall());
  THttpRequest request = Request("/stall");
  // Zero switches the total limit off, which leaves the read time-out as the one to end the wait.
  request.TotalTimeoutMs = 0;
  request.ReadTimeoutMs = 1000;
  const THttpResult result = client.Perform(request);
  EXPECT_EQ(result.Outcome, THttpOutcome::TimedOut) << HttpOutcomeName(result.Outcome);
}

TEST_F(HttpClientTest, NobodyListening) {
  QString url;
  {
    // Borrows an address from a server that is destroyed at the end of the block, so nothing
    // listens there any more.
    TLoopbackServer gone;
    url = gone.Url("/");
  }
  THttpRequest request = Request("/");
  request.Url = url;
  EXPECT_EQ(client.Perform(request).Outcome, THttpOutcome::ConnectionRefused);
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToTheLimit) {
  server.Serve("/a", TLoopbackResponse::Redirect("/b", 301));
  // An absolute address, where the redirect from /a is relative; both forms must lead on.
  server.Serve("/b", TLoopbackResponse::Redirect(server.Url("/c").toUtf8(), 302));
  server.Serve("/c", "final");
  server.Serve("/loop", TLoopbackResponse::Redirect("/loop"));

  THttpResult result = client.Perform(Request("/a"));
  ASSERT_EQ(result.Outcome, THttpOutcome::Ok) << result.Error.toStdString();
  EXPECT_EQ(result.Body, "final");
  EXPECT_EQ(result.EffectiveUrl, server.Url("/c"));
  EXPECT_EQ(result.Header("Location"), "") << "headers are those of the last answer";
  EXPECT_EQ(server.RequestCount(), 3);

  THttpRequest limited = Request("/a");
  // The redirect to /b is followed and the one to /c is over the limit, so this costs two
  // requests.
  limited.MaxRedirects = 1;
  EXPECT_EQ(client.Perform(limited).Outcome, THttpOutcome::TooManyRedirects);

  THttpRequest loop = Request("/loop");
  EXPECT_EQ(client.Perform(loop).Outcome, THttpOutcome::TooManyRedirects);
  // Three requests from the first run, two from the limited one, and for the loop the first
  // request plus one for each redirect allowed.
  EXPECT_EQ(server.RequestCount(), 3 + 2 + loop.MaxRedirects + 1);

  THttpRequest manual = Request("/a");
  // The redirect itself becomes the result, with its Location just as the server sent it.
  manual.FollowRedirects = false;
  result = client.Perform(manual);
  EXPECT_EQ(result.Outcome, THttpOutcome::HttpStatus);
  EXPECT_EQ(result.Status, 301);
  EXPECT_EQ(result.Header("Location"), "/b");
}

TEST_F(HttpClientTest, RedirectsLeadOnlyToHttpAddresses) {
  server.Serve("/to-file", TLoopbackResponse::Redirect("file:///etc/hostname"));
  const THttpResult result = client.Perform(Request("/to-file"));
  EXPECT_EQ(result.Outcome, THttpOutcome::Failed) << HttpOutcomeName(result.Outcome);
  // An empty body shows that the local file was not read in place of an answer.
  EXPECT_TRUE(result.Body.isEmpty());

  THttpRequest notHttp = Request("/");
  notHttp.Url = "file:///etc/hostname";
  EXPECT_EQ(client.Perform(notHttp).Outcome, THttpOutcome::Failed);
}

TEST_F(HttpClientTest, CookiesComeBackOnLaterRequests) {
  TLoopbackResponse login = TLoopbackResponse::Ok("welcome");
  login.Headers.emplace_back("Set-Cookie", "session=abc123; Path=/");
  login.Headers.emplace_back("Set-Cookie", "lang=ja; Path=/");
  server.Serve("/login", login);
  server.Serve("/page", "page");

  ASSERT_TRUE(client.Perform(Request("/login")).Ok());
  EXPECT_EQ(client.Cookie("session"), "abc123");
  EXPECT_EQ(client.Cookie("lang"), "ja");
  EXPECT_EQ(client.Cookie("none"), "");

  ASSERT_TRUE(client.Perform(Request("/page")).Ok());
  // The order of the cookies in the header is left open, so each is looked for on its own.
  const QByteArray sent = server.Requests().back().Header("Cookie");
  EXPECT_TRUE(sent.contains("session=abc123")) << sent.constData();
  EXPECT_TRUE(sent.contains("lang=ja")) << sent.constData();

  client.ClearCookies();
  EXPECT_EQ(client.Cookie("session"), "");
  ASSERT_TRUE(client.Perform(Request("/page")).Ok());
  EXPECT_EQ(server.Requests().back().Header("Cookie"), "");

  THttpClient other;
  ASSERT_TRUE(other.Perform(Request("/login")).Ok());
  EXPECT_EQ(client.Cookie("session"), "") << "each client keeps its own cookies";
}

TEST_F(HttpClientTest, FormPostIsUrlEncoded) {
  server.Serve("/form", "ok");
  THttpRequest request = Request("/form");
  request.Method = THttpMethod::PostForm;
  // The second field has characters that would break the form apart if sent as they are: "a&b"
  // must go out as a%26b and "c=d+e" as c%3Dd%2Be. A space becomes %20, not a plus sign, and an
  // empty value keeps its name and equals sign.
  request.FormFields = {{"user", QString("山田 太郎").toUtf8()}, {"a&b", "c=d+e"}, {"empty", ""}};
  const THttpResult result = client.Perform(request);
  ASSERT_TRUE(result.Ok()) << result.Error.toStdString();

  const TLoopbackRequest seen = server.Requests().at(0);
  EXPECT_EQ(seen.Method, "POST");
  EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
  // With "Expect: 100-continue" a client holds the body back until the server replies, so the
  // header must be absent.
  EXPECT_EQ(seen.Header("Expect"), "");
  EXPECT_EQ(seen.Body, "user=%E5%B1%B1%E7%94%B0%20%E5%A4%AA%E9%83%8E&a%26b=c%3Dd%2Be&empty=");
  const QUrlQuery fields(QString::fromUtf8(seen.Body));
  EXPECT_EQ(fields.queryItemValue("user", QUrl::FullyDecoded), "山田 太郎");
}

TEST_F(HttpClientTest, MultipartPostCarriesEachPart) {
  server.Serve("/upload", "ok");
  THttpRequest request = Request("/upload");
  request.Method = THttpMethod::PostMultipart;
  // Name, data, file name and content type. An empty file name leaves the filename attribute out
  // of the disposition.
  request.Parts = {{"status", QString("地震です").toUtf8(), "", ""},
                   {"media", AllByteValues(), "eew.gif", "image/gif"}};
  ASSERT_TRUE(client.Perform(request).Ok());

  const TLoopbackRequest seen = server.Requests().at(0);
  EXPECT_EQ(seen.Method, "POST");
  const auto parts = SplitMultipart(seen);
  ASSERT_EQ(parts.size(), 2u) << seen.Body.constData();
  EXPECT_EQ(parts[0].disposition, "form-data; name=\"status\"");
  EXPECT_EQ(parts[0].data, QString("地震です").toUtf8());
  EXPECT_EQ(parts[1].disposition, "form-data; name=\"media\"; filename=\"eew.gif\"");
  EXPECT_EQ(parts[1].contentType, "image/gif");
  EXPECT_EQ(parts[1].data, AllByteValues());
}

TEST_F(HttpClientTest, RawBodyPostAndThenAGetOnTheSameClient) {
  server.Serve("/api", "{}", "application/json");
  THttpRequest post = Request("/api");
  post.Method = THttpMethod::PostBody;
  post.Body = R"({"q":1})";
  post.ContentType = "application/json";
  ASSERT_TRUE(client.Perform(post).Ok());
  // Request leaves Method at its default, GET, so method, body or content type left over from the
  // POST would show here.
  ASSERT_TRUE(client.Perform(Request("/api")).Ok());

  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].Body, R"({"q":1})");
  EXPECT_EQ(seen[1].Method, "GET") << "a POST does not stick to the reused handle";
  EXPECT_TRUE(seen[1].Body.isEmpty());
}

TEST_F(HttpClientTest, BodiesOverTheCapFail) {
  const QByteArray big(1000, 'x');
  server.Serve("/known", big);
  TLoopbackResponse unknownLength = TLoopbackResponse::Ok(big);
  // A stated length can be refused from the header alone; without one, the cap can only work by
  // counting the bytes as they arrive. Both ways must end the same.
  unknownLength.OmitContentLength = true;
  server.Serve("/unknown", unknownLength);

  for (const QByteArray& path : {QByteArray("/known"), QByteArray("/unknown")}) {
    THttpRequest request = Request(path);
    request.MaxBytes = 100;
    const THttpResult result = client.Perform(request);
    EXPECT_EQ(result.Outcome, THttpOutcome::TooLarge) << path.constData() << " " << HttpOutcomeName(result.Outcome);
    EXPECT_LE(result.Body.size(), 100) << path.constData();

    request.MaxBytes = 1000;
    EXPECT_EQ(client.Perform(request).Body, big) << path.constData() << ": exactly the cap is fine";
  }
}

TEST_F(HttpClientTest, ACancelFlagAbandonsTheRequest) {
  server.Serve("/stall", TLoopbackResponse::Stall());
  std::atomic<bool> cancel{false};
  THttpRequest request = Request("/stall");
  request.Cancel = &cancel;
  auto result = std::async(std::launch::async, [&] { return client.Perform(request); });
  // Makes sure the request is under way, so the flag has to interrupt a running transfer and not
  // one that has yet to start.
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  cancel = true;
  EXPECT_EQ(result.get().Outcome, THttpOutcome::Cancelled);
}

// The give-up time runs on the program's clock: nothing happens before it, the hanging request
// ends as a time-out soon after it (the read time-out of 30 s is far off).
TEST_F(HttpClientTest, AHangingRequestIsGivenUpAtItsTimeOnTheProgramClock) {
  TScopedFakeClock clock;
  server.Serve("/stall", TLoopbackResponse::Stall());
  THttpRequest request = Request("/stall");
  request.ReadTimeoutMs = 30'000;
  request.TotalTimeoutMs = 0;
  // A point in time on the program's clock, not a duration. With the total limit off and the read
  // time-out at 30 s, nothing else can end the request during the test.
  request.GiveUpAtMs = clock->MonotonicMs() + 1000;
  auto result = std::async(std::launch::async, [&] { return client.Perform(request); });
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  clock->Advance(999ms);
  // Waits 1.5 s of real time while the program's clock stands 1 ms short. A client that measured
  // the 1000 ms on the real clock would have given up by now.
  EXPECT_EQ(result.wait_for(1500ms), std::future_status::timeout) << "not before its time";
  clock->Advance(1ms);
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  const THttpResult r = result.get();
  EXPECT_EQ(r.Outcome, THttpOutcome::TimedOut) << HttpOutcomeName(r.Outcome);
  EXPECT_FALSE(r.Error.isEmpty());
}

TEST_F(HttpClientTest, OneClientPerThread) {
  server.Serve("/n", "n");
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The server is shared, the client is not: each thread makes its own, and 4 threads with 10
      // requests each give the 40 below.
      THttpClient own;
      for (int i = 0; i < 10; ++i) ok += own.Perform(Request("/n")).Ok();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 40);
}

TEST(LoopbackServer, RecordsArrivalOnTheProgramClock) {
  TScopedFakeClock clock;
  TLoopbackServer server;
  server.Serve("/x", "x");
  THttpClient client;
  ASSERT_TRUE(client.Get(server.Url("/x")).Ok());
  clock->Advance(5s);
  ASSERT_TRUE(client.Get(server.Url("/x?second")).Ok());
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The fake clock moved by exactly 5 s, so the difference is exact although hardly any real time
  // passed. ArrivalSteady is only required not to run backwards.
  EXPECT_EQ(seen[1].ArrivalMs - seen[0].ArrivalMs, 5000);
  EXPECT_EQ(seen[1].Path, "/x?second");
  EXPECT_GE(seen[1].ArrivalSteady, seen[0].ArrivalSteady);
}

TEST(LoopbackServer, AHandlerAnswersUnknownPaths) {
  TLoopbackServer server;
  // No path is registered with Serve here, so the answer has to come from the handler.
  server.SetHandler([](const TLoopbackRequest& r) { return TLoopbackResponse::Ok("echo " + r.Path); });
  THttpClient client;
  EXPECT_EQ(client.Get(server.Url("/any/path?q=1")).Body, "echo /any/path?q=1");
}

TEST(LoopbackServer, StopsAtOnceWhileAnswersStall) {
  THttpClient client;
  std::future<THttpResult> pending;
  const auto start = std::chrono::steady_clock::now();
  {
    TLoopbackServer server;
    server.Serve("/stall", TLoopbackResponse::Stall());
    // The address is copied into the lambda because the server is destroyed while the request is
    // still pending. The client and the future live outside the block for the same reason.
    pending = std::async(std::launch::async, [&client, url = server.Url("/stall")] { return client.Get(url); });
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
  }
  // Leaving the block destroyed the server, which must not wait for the stalled answer to finish.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(pending.get().Outcome, THttpOutcome::ConnectionReset) << "closed without an answer";
}
