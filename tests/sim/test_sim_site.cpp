/*
 * Checks the simulated monitor site, first by handing requests straight to it under a fake clock
 * and then over loopback with the program's HTTP client. SimSiteTest owns the clock and the site,
 * and Get stamps each request with the clock's time, so a test decides with SetNow whether a
 * second is published yet. SimHttpServerTest puts a server and a client on top of the same site.
 * The request log and the fault switches last for a whole test: log entries are checked by index,
 * so an added request shifts them, and a switch not used up still applies to later requests.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <set>

#include "common/clock.h"
#include "common/http_client.h"
#include "sim/sim_http_server.h"
#include "sim/sim_site.h"

using namespace std::chrono_literals;

namespace {

// The scenario starts here. Its earthquake comes 45 s later, so Start + 100s is 55 s after the
// origin.
const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

// The kind and the date both occur twice and have to agree. For Start + 50s and jma_s the path is
// /data/map_img/RealTimeImg/jma_s/20240501/20240501120050.jma_s.gif.
QByteArray ImagePath(TDateTime t, const QByteArray& kind = "acmap_s", const QByteArray& prefix = "") {
  const QByteArray date = t.ToString("yyyyMMdd").toLatin1();
  const QByteArray stamp = t.ToString("yyyyMMddhhmmss").toLatin1();
  return prefix + "/data/map_img/RealTimeImg/" + kind + "/" + date + "/" + stamp + "." + kind + ".gif";
}

// The count is put behind jQuery as the query: Start + 100s with 7 ends in
// 20240501120140.json?jQuery7.
QByteArray EewPath(TDateTime t, int count = 0) {
  return "/webservice/hypo/eew/" + t.ToString("yyyyMMddhhmmss").toLatin1() + ".json?jQuery" + QByteArray::number(count);
}

class SimSiteTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto levels = LoadSimLevels(QStringLiteral("miyagi"), Start);
    ASSERT_TRUE(levels);
    // 1500 is the publication delay in milliseconds, on which the instants in the tests are based.
    site = std::make_unique<TSimSite>(levels, 1500);
    // The tests below name exact instants of publication; the jitter has tests of its own.
    site->SetJitterMs(0);
  }
  // A request arriving now by the (fake) clock.
  TSimAnswer Get(const QByteArray& target, TSimHeaders headers = {}) {
    TSimRequest r;
    r.Target = target;
    r.Headers = std::move(headers);
    // The site goes by the arrival time in the request, so a test may also fill in a time of its
    // own without moving the clock.
    r.Arrival = Clock().NowJst();
    return site->Handle(r);
  }
  // Declared before the site, so the fake time is in place before the site is made and remains
  // until after it is destroyed.
  TScopedFakeClock clock{Start};
  std::unique_ptr<TSimSite> site;
};

}  // namespace

TEST_F(SimSiteTest, ASecondIsPublishedOnlyAfterTheDelay) {
  const TDateTime second = Start + 100s;
  // One millisecond short of the delay the second is still missing, both as image and as warning
  // document; at exactly 1500 ms it is there.
  clock->SetNow(second + 1499ms);
  EXPECT_EQ(Get(ImagePath(second)).Status, 404);
  EXPECT_EQ(Get(EewPath(second)).Status, 404);
  EXPECT_EQ(Get(ImagePath(second + 1s)).Status, 404);

  clock->SetNow(second + 1500ms);
  const TSimAnswer image = Get(ImagePath(second));
  EXPECT_EQ(image.Status, 200);
  EXPECT_EQ(image.ContentType, "image/gif");
  QBuffer buffer;
  buffer.setData(image.Body);
  EXPECT_EQ(QImageReader(&buffer, "gif").read().size(), QSize(352, 400));
  const TSimAnswer eew = Get(EewPath(second, 7));
  EXPECT_EQ(eew.Status, 200);
  EXPECT_TRUE(eew.Body.contains("\"report_num\":\"13\""));  // 55 s after the origin

  // The delay is applied at each request, so raising it takes back a second that was already
  // served: it is 1500 ms old and now needs 3000.
  site->SetPublishDelayMs(3000);
  EXPECT_EQ(Get(ImagePath(second)).Status, 404);

  const auto log = site->Log().Entries();
  // Three refusals, the image, the warning document and one more refusal. Entries 3 and 4 are
  // therefore the two answers with status 200.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].Path, ImagePath(second));
  EXPECT_EQ(log[0].Answer, QStringLiteral("404"));
  EXPECT_EQ(log[0].Arrival, second + 1499ms);
  // The stamp is the second named in the path, kept apart from the time the request arrived.
  EXPECT_EQ(log[0].Stamp, second);
  EXPECT_EQ(log[0].Target, TSimTarget::Image);
  EXPECT_EQ(log[3].Answer, QStringLiteral("200"));
  EXPECT_EQ(log[3].Bytes, image.Body.size());
  EXPECT_EQ(log[4].Target, TSimTarget::Eew);
  EXPECT_EQ(log[4].Path, EewPath(second, 7));
}

// By default each second comes up to 300 ms after the delay, a share of its own that the same
// second always gets; a scenario may also leave seconds out, whose images never appear (the
// warning document of such a second still does).
TEST_F(SimSiteTest, PublicationJittersAndSecondsGoMissing) {
  // The fixture has switched the jitter off, so the default is read from a freshly loaded
  // scenario.
  EXPECT_EQ(LoadSimLevels(QStringLiteral("miyagi"), Start)->Scenario().Roughness.JitterMs, 300);
  site->SetJitterMs(300);
  // Starts above any possible share, so the first one measured replaces it.
  int64_t least = 1 << 30, most = 0;
  std::set<int64_t> shares;
  for (int sec = 100; sec < 300; ++sec) {
    const TDateTime second = Start + std::chrono::seconds(sec);
    const auto at = site->PublishedAt(second);
    ASSERT_TRUE(at);
    // What is left of the publication time after the second itself and the fixed delay of 1500 ms
    // is the jitter.
    const int64_t share = (*at - second).count() - 1500;
    least = std::min(least, share);
    most = std::max(most, share);
    shares.insert(share);
    // Every twentieth second is also requested, ten in all, one millisecond before its own
    // publication time and exactly at it, so PublishedAt and the answers must agree.
    if (sec % 20 == 0) {
      clock->SetNow(*at - 1ms);
      EXPECT_EQ(Get(ImagePath(second)).Status, 404) << sec;
      EXPECT_EQ(Get(EewPath(second)).Status, 404) << sec;
      clock->SetNow(*at);
      EXPECT_EQ(Get(ImagePath(second)).Status, 200) << sec;
      EXPECT_EQ(Get(EewPath(second)).Status, 200) << sec;
    }
  }
  // The shares must stay within 0 to 300 ms and also fill that range: 200 seconds have to come
  // within 30 ms of both ends and take more than 100 different values, which a constant or narrow
  // jitter would not.
  EXPECT_GE(least, 0);
  EXPECT_LE(most, 300);
  EXPECT_LT(least, 30);
  EXPECT_GT(most, 270);
  EXPECT_GT(shares.size(), 100u);

  TSimScenario gappy;
  gappy.Roughness.MissingPercent = 5;
  // This site has its own levels from a scenario with nothing but missing seconds set, so the
  // fixture's site stays as it is.
  TSimSite sparse(LoadSimLevels(gappy, Start), 1500);
  int missing = 0;
  for (int sec = 0; sec < 1000; ++sec) {
    const TDateTime second = Start + std::chrono::seconds(sec);
    if (sparse.PublishedAt(second)) continue;
    ++missing;
    TSimRequest r;
    // A minute is far beyond delay and jitter, so a 404 here can only mean that the second was
    // left out.
    r.Arrival = second + 60s;
    r.Target = ImagePath(second);
    EXPECT_EQ(sparse.Handle(r).Status, 404);
    r.Target = ImagePath(second, "acmap_b");
    EXPECT_EQ(sparse.Handle(r).Status, 404);
    r.Target = EewPath(second);
    EXPECT_EQ(sparse.Handle(r).Status, 200);
  }
  // 5 % of 1000 seconds is about 50; the limits leave room for chance on both sides.
  EXPECT_GT(missing, 25);
  EXPECT_LT(missing, 80);
}

// Faults that answer 200 with an image the program cannot use, each large enough to pass the
// program's size test.
TEST_F(SimSiteTest, BadImageFaultsAnswer200) {
  clock->SetNow(Start + 60s);
  const QByteArray path = ImagePath(Start + 50s, "jma_s");
  // Fetched before any fault is set, as the measure for the spoilt images below.
  const QByteArray good = Get(path).Body;
  ASSERT_GT(good.size(), 2000);

  // A second not published yet stays a 404; the switch waits for an image to spoil.
  site->Faults().Add(*ParseSimFault("bad-gif"));
  // Second 59 is only one second old, less than the delay. The 404 must not use up the switch,
  // which the next line confirms.
  EXPECT_EQ(Get(ImagePath(Start + 59s, "jma_s")).Status, 404);
  EXPECT_EQ(site->Faults().Active().size(), 1u);
  TSimAnswer a = Get(path);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.ContentType, "image/gif");
  // The damage does not change the length, so neither the size nor the intact beginning gives it
  // away; only decoding does.
  EXPECT_EQ(a.Body.size(), good.size());
  EXPECT_EQ(a.Body.left(good.size() / 3), good.left(good.size() / 3)) << "header and palette intact";
  EXPECT_NE(a.Body, good);
  EXPECT_EQ(site->Log().Entries().back().Answer, QStringLiteral("200(bad-gif)"));

  site->Faults().Add(*ParseSimFault("huge-gif"));
  a = Get(path);
  EXPECT_EQ(a.Status, 200);
  EXPECT_EQ(a.Body.size(), good.size());
  // Bytes 6 to 9 of a GIF hold the width and height of the screen, two bytes each, so FF
  // throughout claims 65535 x 65535 pixels.
  EXPECT_EQ(a.Body.mid(6, 4), QByteArray("\xFF\xFF\xFF\xFF", 4)) << "the screen";
  // The signature and the screen descriptor take 13 bytes and a palette of 256 colours takes 768.
  // Searching from there keeps a palette byte that happens to equal a comma from being taken for
  // the descriptor.
  const int frame = a.Body.indexOf(',', 13 + 768);  // the image descriptor after the palette
  ASSERT_GT(frame, 0);
  // The descriptor starts with the comma and two bytes each for left and top, so the width and
  // height follow at offset 5.
  EXPECT_EQ(a.Body.mid(frame + 5, 4), QByteArray("\xFF\xFF\xFF\xFF", 4)) << "the frame";

  site->Faults().Add(*ParseSimFault("wrong-size-gif,target=image"));
  a = Get(path);
  EXPECT_EQ(a.Status, 200);
  EXPECT_GT(a.Body.size(), 2000);
  QBuffer buffer;
  buffer.setData(a.Body);
  // This image decodes without trouble and differs only in its size, 320 x 240 in place of 352 x
  // 400.
  EXPECT_EQ(QImageReader(&buffer, "gif").read().size(), QSize(320, 240));

  // Images only: the warning document and the clock's probe are left alone.
  site->Faults().Add(*ParseSimFault("bad-gif,target=image"));
  // The switch strikes once. Neither the warning document nor the request with no-cache uses it
  // up, so it is still there for the first ordinary image request and gone for the second.
  EXPECT_TRUE(Get(EewPath(Start + 50s)).Body.contains("report_num"));
  EXPECT_EQ(Get(path, {{"Pragma", "no-cache"}}).Body, good);
  EXPECT_NE(Get(path).Body, good);
  EXPECT_EQ(Get(path).Body, good);
}

TEST_F(SimSiteTest, PathsOfTheSite) {
  clock->SetNow(Start + 60s);
  // Ten seconds old at this clock time and so published; a 404 in the table comes from the path,
  // not from the delay.
  const TDateTime t = Start + 50s;
  const QByteArray stamp = t.ToString("yyyyMMddhhmmss").toLatin1();
  // Refused are a kind that differs between directory and file name, a date directory that does
  // not match the stamp, and an unknown kind. Such paths are still logged as images, because the
  // target tells what was asked for and not whether it was found.
  const struct {
    QByteArray path;
    int status;
    TSimTarget target;
  } cases[] = {
      {ImagePath(t, "jma_s"), 200, TSimTarget::Image},
      {ImagePath(t, "rsp0500_b"), 200, TSimTarget::Image},
      {ImagePath(t, "abrspmx_s", "/lmoni/monitor2018/data/simsession"), 200, TSimTarget::Image},
      {"/data/map_img/RealTimeImg/acmap_s/" + stamp.left(8) + "/" + stamp + ".jma_s.gif", 404, TSimTarget::Image},
      {"/data/map_img/RealTimeImg/acmap_s/20000101/" + stamp + ".acmap_s.gif", 404, TSimTarget::Image},
      {ImagePath(t, "nosuch_s"), 404, TSimTarget::Image},
      {"/data/map_img/PSWaveImg/eew/" + stamp.left(8) + "/" + stamp + ".eew.gif", 200, TSimTarget::Image},
      {"/data/map_img/EstShindoImg/eew/" + stamp.left(8) + "/" + stamp + ".eew.gif", 200, TSimTarget::Image},
      {"/webservice/hypo/eew/" + stamp + ".json", 200, TSimTarget::Eew},
      {"/hinet/?LANG=ja", 200, TSimTarget::Other},
      {"/hinet/nothing.html", 404, TSimTarget::Other},
      {"/version/", 200, TSimTarget::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Get(c.path).Status, c.status) << c.path.toStdString();
    EXPECT_EQ(site->Log().Entries().back().Target, c.target) << c.path.toStdString();
  }
  // The clock's probe asks without caches; a switch for images leaves it alone.
  site->Faults().Add(*ParseSimFault("500,target=image"));
  EXPECT_EQ(Get(ImagePath(t), {{"Pragma", "no-cache"}}).Status, 200);
  EXPECT_EQ(site->Log().Entries().back().Target, TSimTarget::Probe);
  EXPECT_EQ(Get(ImagePath(t)).Status, 500);
}

TEST_F(SimSiteTest, LongPeriodLoginHandsOutTheSession) {
  // The form answers with one header, the cookie with the token that the login has to send back.
  const TSimAnswer form = Get("/lmoni/monitor2018/login/form/");
  ASSERT_EQ(form.Headers.size(), 1u);
  EXPECT_TRUE(form.Headers[0].second.startsWith("csrftoken=simcsrftoken"));
  TSimRequest post;
  post.Method = "POST";
  post.Target = "/lmoni/monitor2018/login/form/";
  post.Body = "csrfmiddlewaretoken=simcsrftoken&mailaddress=a&password=b";
  post.Arrival = Clock().NowJst();
  const TSimAnswer login = site->Handle(post);
  ASSERT_EQ(login.Headers.size(), 1u);
  // The session in this cookie is the one that appears in the long-period image paths, as in
  // /data/simsession.
  EXPECT_TRUE(login.Headers[0].second.startsWith("lmoniid2018=simsession"));
  // The token decides here: one that was not handed out is refused with 403.
  post.Body = "csrfmiddlewaretoken=wrong";
  EXPECT_EQ(site->Handle(post).Status, 403);
}

TEST_F(SimSiteTest, FaultSwitchesHitTheMatchingRequests) {
  clock->SetNow(Start + 60s);
  const QByteArray image = ImagePath(Start + 50s);
  const QByteArray eew = EewPath(Start + 50s);
  // For reset, stall and truncate the answer itself stays a regular 200; the action tells the
  // server how to spoil its delivery. Only 404 and 500 change the status.
  const struct {
    const char* faultText;
    QByteArray path;
    TSimAnswer::TAction action;
    int status;
  } cases[] = {
      {"404", image, TSimAnswer::aSend, 404},
      {"500", eew, TSimAnswer::aSend, 500},
      {"reset", image, TSimAnswer::aReset, 200},
      {"stall,ms=20000", eew, TSimAnswer::aStall, 200},
      {"truncate", image, TSimAnswer::aTruncate, 200},
      {"garbage-json", eew, TSimAnswer::aSend, 200},
  };
  for (const auto& c : cases) {
    // Added just before its request and used up by it, so the cases do not disturb each other.
    site->Faults().Add(*ParseSimFault(QString::fromLatin1(c.faultText)));
    const TSimAnswer a = Get(c.path);
    EXPECT_EQ(a.Action, c.action) << c.faultText;
    EXPECT_EQ(a.Status, c.status) << c.faultText;
    if (QByteArray(c.faultText) == "stall,ms=20000") {
      EXPECT_EQ(a.StallMs, 20000);
    }
    if (QByteArray(c.faultText) == "garbage-json") {
      QJsonParseError error;
      QJsonDocument::fromJson(a.Body, &error);
      EXPECT_NE(error.error, QJsonParseError::NoError);
    }
    // One hit each: the next request is served normally.
    const TSimAnswer next = Get(c.path);
    EXPECT_EQ(next.Action, TSimAnswer::aSend) << c.faultText;
    EXPECT_EQ(next.Status, 200) << c.faultText;
  }
  const auto log = site->Log().Entries();
  // Each case makes two requests, the second without a fault, so case n has its entry at index 2n:
  // the 500 at 2, reset at 4, stall at 6 and truncate at 8.
  EXPECT_EQ(log[2].Answer, QStringLiteral("500"));
  EXPECT_EQ(log[4].Answer, QStringLiteral("reset"));
  EXPECT_EQ(log[6].Answer, QStringLiteral("stall"));
  EXPECT_EQ(log[8].Answer, QStringLiteral("truncated"));
}

TEST_F(SimSiteTest, FaultCountsTargetsAndRates) {
  clock->SetNow(Start + 60s);
  const QByteArray image = ImagePath(Start + 50s);
  const QByteArray eew = EewPath(Start + 50s);

  // The image request does not match the target and leaves the count at three, all of which are
  // then spent on the warning document.
  site->Faults().Add(*ParseSimFault("404,count=3,target=eew"));
  EXPECT_EQ(Get(image).Status, 200);  // another target
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(eew).Status, 404);
  EXPECT_EQ(Get(eew).Status, 200);

  // Even without a target and with no end, this fault strikes only where JSON is served. It stays
  // until it is cleared.
  site->Faults().Add(*ParseSimFault("garbage-json,always"));
  EXPECT_EQ(Get(image).Status, 200);
  EXPECT_EQ(Get(image).Body.left(6), "GIF89a");  // never an image
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Get(eew).Body.contains("report_num"));
  site->Faults().Clear();
  EXPECT_TRUE(Get(eew).Body.contains("report_num"));

  // The rate is a percentage: 25 of 100 over 400 requests gives about 100 hits, and the limits
  // allow 40 either way.
  site->Faults().Add(*ParseSimFault("500,rate=25,target=image"));
  int hits = 0;
  for (int i = 0; i < 400; ++i) hits += Get(image).Status == 500;
  EXPECT_GT(hits, 60);
  EXPECT_LT(hits, 140);
  EXPECT_EQ(site->Faults().Active().size(), 1u);  // a rate without a count goes on
}

// An unusable 200 (garbage for the warning document, for the history pages and JMA's list) is
// marked in the request log as a bad image is, and a clear may take one kind only.
TEST_F(SimSiteTest, GarbageIsMarkedInTheLogAndClearTakesOneKind) {
  clock->SetNow(Start + 60s);
  const QByteArray eew = EewPath(Start + 50s);
  const QByteArray list = "/jma/bosai/quake/data/list.json";
  const QByteArray hinet = "/hinet/?LANG=ja";
  // Both pages work before the faults are set. These two requests take log entries 0 and 1, so the
  // spoilt ones begin at 2.
  ASSERT_EQ(Get(list).Status, 200);
  ASSERT_EQ(Get(hinet).Status, 200);
  site->Faults().Add(*ParseSimFault("garbage-json,always"));
  site->Faults().Add(*ParseSimFault("garbage-page,always"));
  // The list is JSON too, but it belongs to the pages: the log below shows garbage-page for it and
  // garbage-json for the warning document alone.
  for (const QByteArray& path : {eew, list}) {
    const TSimAnswer a = Get(path);
    EXPECT_EQ(a.Status, 200) << path.constData();
    QJsonParseError error;
    QJsonDocument::fromJson(a.Body, &error);
    EXPECT_NE(error.error, QJsonParseError::NoError) << path.constData();
  }
  EXPECT_FALSE(Get(hinet).Body.contains("EUC"));
  EXPECT_EQ(Get(ImagePath(Start + 50s)).Body.left(6), "GIF89a");  // images are not pages
  const auto log = site->Log().Entries();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2].Answer, QStringLiteral("200(garbage-json)"));
  EXPECT_EQ(log[3].Answer, QStringLiteral("200(garbage-page)"));
  EXPECT_EQ(log[4].Answer, QStringLiteral("200(garbage-page)"));
  EXPECT_EQ(log[5].Answer, QStringLiteral("200"));

  // The control paths are handled by the site itself, so they work here without a server.
  EXPECT_EQ(Get("/_sim/clear?kind=garbage-page").Status, 200);
  ASSERT_EQ(site->Faults().Active().size(), 1u);
  EXPECT_EQ(site->Faults().Active()[0].Kind, TSimFaultKind::GarbageJson);
  // An unknown kind is answered with 400 and not treated as a clear without a kind.
  EXPECT_EQ(Get("/_sim/clear?kind=explode").Status, 400);
  EXPECT_EQ(Get("/_sim/clear").Status, 200);
  EXPECT_TRUE(site->Faults().Active().empty());
}

TEST(SimFaults, ParsingAndItsErrors) {
  const auto f = ParseSimFault(QStringLiteral("stall,count=2,target=image,ms=9000"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Kind, TSimFaultKind::Stall);
  EXPECT_EQ(f->Count, 2);
  EXPECT_EQ(*f->Target, TSimTarget::Image);
  EXPECT_EQ(f->Ms, 9000);
  // A stall without ms lasts 15 seconds.
  EXPECT_EQ(ParseSimFault(QStringLiteral("stall"))->Ms, 15000);
  // A fault of the time service always has the target Ntp, even when the text names another.
  EXPECT_EQ(*ParseSimFault(QStringLiteral("ntp-lie,ms=2500,target=image"))->Target, TSimTarget::Ntp);
  // The text made from a fault can be parsed again, as the status page and the control path both
  // use this form.
  EXPECT_EQ(ParseSimFault(SimFaultText(*f))->Count, 2);
  // Each of these must be refused and also explained; an empty error text counts as a failure.
  for (const char* bad : {"", "explode", "404,count=0", "404,count=x", "404,rate=0", "404,target=moon", "404,colour=red"}) {
    QString error;
    EXPECT_FALSE(ParseSimFault(QString::fromLatin1(bad), &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}

TEST(SimRequestLog, FileLinesReadBack) {
  QTemporaryDir dir;
  TSimRequestLog log;
  ASSERT_TRUE(log.SetFile(dir.filePath("requests.log")));
  TSimLogEntry e;
  e.Arrival = Start + 1234ms;
  e.Method = "GET";
  e.Path = "/webservice/hypo/eew/20240501115959.json?jQuery3";
  e.Answer = "404";
  e.Bytes = 85;
  e.Target = TSimTarget::Eew;
  e.Stamp = Start - 1s;
  log.Add(e);
  // The second entry has no stamp, like a request whose path names no second; it must read back as
  // zero and not as a faulty line.
  e.Stamp = TDateTime();
  e.Target = TSimTarget::Other;
  log.Add(e);
  log.SetFile({});
  QFile f(dir.filePath("requests.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  // Two entries, each ended by a newline, give two lines and an empty piece after the last
  // newline.
  ASSERT_EQ(lines.size(), 3);
  const auto back = TSimLogEntry::FromLine(QString::fromUtf8(lines[0]));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Arrival, Start + 1234ms);
  EXPECT_EQ(back->Path, e.Path);
  EXPECT_EQ(back->Answer, QStringLiteral("404"));
  EXPECT_EQ(back->Bytes, 85);
  EXPECT_EQ(back->Target, TSimTarget::Eew);
  EXPECT_EQ(back->Stamp, Start - 1s);
  EXPECT_TRUE(TSimLogEntry::FromLine(QString::fromUtf8(lines[1]))->Stamp.IsZero());
  // Seven fields separated by tabs: arrival, method, path, answer, bytes, target and stamp. The
  // kind has no field of its own and is taken from the path, here jma_b.
  const auto image = TSimLogEntry::FromLine(
      "2024/05/01 12:00:05.100\tGET\t/data/map_img/RealTimeImg/jma_b/20240501/20240501120003.jma_b.gif\t200\t7000\timage\t20240501120003");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Kind, "jma_b");
  // The argument limits the number of entries: two were added and one is returned.
  EXPECT_EQ(log.Text(1).count('\n'), 1);
}

// Over real loopback sockets, with the program's HTTP client.
class SimHttpServerTest : public SimSiteTest {
 protected:
  void SetUp() override {
    SimSiteTest::SetUp();
    server = std::make_unique<TSimHttpServer>(*site);
    // Port 0 lets the system choose a free port, so tests can run side by side; Fetch asks the
    // server which one it got.
    ASSERT_TRUE(server->Listen(0));
    // Makes Start + 50s a published second for the tests that do not set the clock themselves.
    clock->SetNow(Start + 60s);
  }
  THttpResult Fetch(const QByteArray& path, int totalTimeoutMs = 5000) {
    THttpRequest r;
    r.Url = QStringLiteral("http://127.0.0.1:%1").arg(server->Port()) + QString::fromLatin1(path);
    r.ConnectTimeoutMs = 2000;
    r.ReadTimeoutMs = 5000;
    r.TotalTimeoutMs = totalTimeoutMs;
    return client.Perform(r);
  }
  // Members are destroyed in reverse order and before those of the base class, so the client goes
  // first, then the server, and the site that the server refers to last.
  std::unique_ptr<TSimHttpServer> server;
  THttpClient client;
};

TEST_F(SimHttpServerTest, KeepsTheConnectionAliveAndHonoursTheDelay) {
  const TDateTime second = Start + 59s;
  // Second 59 appears at 60.5 s of the scenario: the first request comes 300 ms too early, the
  // second 100 ms after it.
  clock->SetNow(second + 1200ms);
  EXPECT_EQ(Fetch(ImagePath(second)).Outcome, THttpOutcome::NotFound);
  clock->SetNow(second + 1600ms);
  const THttpResult r = Fetch(ImagePath(second));
  EXPECT_EQ(r.Outcome, THttpOutcome::Ok);
  EXPECT_GT(r.Body.size(), 2000);
  EXPECT_EQ(Fetch(EewPath(second)).Outcome, THttpOutcome::Ok);
  // All three requests used one connection, so a 404 does not end it either.
  EXPECT_EQ(server->ConnectionsAccepted(), 1);
  const auto log = site->Log().Entries();
  ASSERT_EQ(log.size(), 3u);
  // The sockets are real, but arrivals are still stamped with the fake clock.
  EXPECT_EQ(log[0].Arrival, second + 1200ms);
  EXPECT_EQ(log[1].Arrival, second + 1600ms);
}

TEST_F(SimHttpServerTest, FaultsAsTheClientSeesThem) {
  const QByteArray image = ImagePath(Start + 50s);
  const struct {
    const char* faultText;
    THttpOutcome outcome;
    long status;
  } cases[] = {
      {"reset", THttpOutcome::ConnectionReset, 200},  // the status line came before the reset
      {"truncate", THttpOutcome::Truncated, 200},
      {"500", THttpOutcome::HttpStatus, 500},
      {"404", THttpOutcome::NotFound, 404},
      {"stall,ms=60000", THttpOutcome::TimedOut, 0},
  };
  for (const auto& c : cases) {
    // Switched on through the control path, as a soak script would.
    const THttpResult on = Fetch("/_sim/fault?set=" + QByteArray(c.faultText).replace(',', "%2C"));
    ASSERT_EQ(on.Outcome, THttpOutcome::Ok) << on.Body.toStdString();
    // The limit of 500 ms ends the request during the stall of 60 s, before a status line has
    // come, hence status 0.
    const THttpResult r = Fetch(image, 500);
    EXPECT_EQ(r.Outcome, c.outcome) << c.faultText << ": " << HttpOutcomeName(r.Outcome);
    EXPECT_EQ(r.Status, c.status) << c.faultText;
    // The fault must be spent and the client able to go on, even after a connection that was reset
    // or abandoned.
    EXPECT_EQ(Fetch(image).Outcome, THttpOutcome::Ok) << "after " << c.faultText;
  }
  const THttpResult text = Fetch("/_sim/log");
  ASSERT_TRUE(text.Ok());
  int parsed = 0;
  for (const QByteArray& line : text.Body.split('\n'))
    if (!line.isEmpty()) parsed += TSimLogEntry::FromLine(QString::fromUtf8(line)).has_value();
  // Five cases with two image requests each; the requests that set the faults and fetch the log
  // are left out.
  EXPECT_EQ(parsed, 10);  // control requests are not logged
  EXPECT_TRUE(text.Body.contains("\treset\t"));
  EXPECT_TRUE(text.Body.contains("\tstall\t"));
}

TEST_F(SimHttpServerTest, ControlPathsChangeTheDelayAndReportStatus) {
  EXPECT_TRUE(Fetch("/_sim/delay?ms=250").Ok());
  EXPECT_EQ(site->PublishDelayMs(), 250);
  EXPECT_EQ(Fetch("/_sim/delay?ms=x").Status, 400);
  // A fault can also be given as separate parameters. The reply repeats it in the same text form
  // that ParseSimFault reads.
  EXPECT_EQ(Fetch("/_sim/fault?kind=reset&count=2&target=eew").Body, "reset,count=2,target=eew\n");
  const THttpResult status = Fetch("/_sim/status");
  EXPECT_TRUE(status.Body.contains("delay_ms\t250\n"));
  EXPECT_TRUE(status.Body.contains("fault\treset,count=2,target=eew\n"));
  EXPECT_TRUE(Fetch("/_sim/clear").Ok());
  EXPECT_FALSE(Fetch("/_sim/status").Body.contains("fault\t"));
}

TEST_F(SimHttpServerTest, StopEndsAStalledConnectionAtOnce) {
  site->Faults().Add(*ParseSimFault("stall,ms=600000"));
  // The request runs in its own thread because it blocks during the stall, while this thread has
  // to call Stop.
  std::thread t([this] { Fetch(ImagePath(Start + 50s), 0); });
  // Waits up to 5 s for the request to appear in the log, so that Stop meets a connection already
  // being handled and not an idle server.
  for (int i = 0; i < 500 && site->Log().Count() == 0; ++i) std::this_thread::sleep_for(10ms);
  const auto before = std::chrono::steady_clock::now();
  server->Stop();
  // The thread uses the fixture and has to end before it is torn down.
  t.join();
  // The stall would last ten minutes and the client's own read limit is 5 s, so an end within 2 s
  // must come from Stop.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}
