/*
 * Checks the SNTP timestamp conversion, the request packet and the exchange itself. The exchange
 * tests send real UDP packets to the test server and look at the offset, delay and error text that
 * come back. Where the fake clock stands still, both ends read the same instant apart from the set
 * span, so offsets can be compared exactly. Time limits run in real time even then.
 */
#include <gtest/gtest.h>

#include <QtEndian>
#include <chrono>

#include "common/clock.h"
#include "ntp_test_server.h"
#include "time/sntp.h"

using namespace std::chrono_literals;

TEST(Sntp, TimestampsConvertBothWaysAcrossTheEraOf2036) {
  const TDateTime cases[] = {
      TDateTime::Encode(2024, 5, 1, 12, 34, 56, 789),
      TDateTime::Encode(2036, 2, 7, 15, 28, 15, 999),  // the last second of era 0 (06:28:15 UTC)
      TDateTime::Encode(2036, 2, 7, 15, 28, 16, 0),    // the first of era 1
      TDateTime::Encode(2040, 1, 1, 0, 0, 0, 1),
  };
  // A seconds field near zero must read back as 2036 and not 1900, and the binary fraction must
  // come back as the same millisecond.
  for (const TDateTime t : cases) EXPECT_EQ(FromNtpTimestamp(ToNtpTimestamp(t)), t) << t.ToString("yyyy/MM/dd hh:mm:ss.zzz").toStdString();
  // 2024-05-01 03:34:56 UTC is Unix time 1714534496, 3923523296 s after 1900.
  EXPECT_EQ(ToNtpTimestamp(TDateTime::Encode(2024, 5, 1, 12, 34, 56)) >> 32, 3923523296u);
  // The 32-bit seconds count wraps to 0 at this instant. Times here are Japan time, nine hours
  // ahead of UTC.
  EXPECT_EQ(ToNtpTimestamp(TDateTime::Encode(2036, 2, 7, 15, 28, 16)) >> 32, 0u);
}

TEST(Sntp, TheRequestIsAVersion4ClientPacketCarryingOurTimestamp) {
  const QByteArray p = BuildSntpRequest(0x0102030405060708ull);
  ASSERT_EQ(p.size(), 48);
  // 0x23 is leap 0, version 4 and mode 3: (4 << 3) | 3.
  EXPECT_EQ(uint8_t(p[0]), 0x23);
  EXPECT_EQ(qFromBigEndian<quint64>(p.constData() + 40), 0x0102030405060708ull);
  EXPECT_EQ(p.mid(1, 39), QByteArray(39, '\0'));
}

namespace {
struct TExchangeCase {
  const char* name;
  TNtpTestServer::TMode mode;
  bool ok;
  const char* error;  // part of the error text
};
}  // namespace

TEST(Sntp, ExchangeAcceptsOnlyAValidAnswerToOurRequest) {
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 12, 0, 0));
  TNtpTestServer server;
  server.SetBehindMs(2500);
  const TExchangeCase cases[] = {
      {"good", TNtpTestServer::nmGood, true, ""},
      {"a stale reply first is ignored", TNtpTestServer::nmStaleThenGood, true, ""},
      {"silent", TNtpTestServer::nmSilent, false, "no reply within 300 ms"},
      {"client mode", TNtpTestServer::nmNotServer, false, "not a server reply"},
      {"kiss of death", TNtpTestServer::nmKissOfDeath, false, "kiss code RATE"},
      {"stratum 16", TNtpTestServer::nmUnsynchronised, false, "stratum 16"},
      {"leap indicator 3", TNtpTestServer::nmLeapAlarm, false, "leap indicator 3"},
      {"answers another request", TNtpTestServer::nmWrongOriginate, false, "ignored: reply does not answer our request"},
      {"short", TNtpTestServer::nmShort, false, "ignored: short reply (40 bytes)"},
      {"no transmit time", TNtpTestServer::nmZeroTransmit, false, "without server time"},
      // Last: the server holds its answer past the client's time limit.
      {"late", TNtpTestServer::nmLate, false, "no reply within 300 ms"},
  };
  // Twice the client's 300 ms limit. The server handles one request at a time, so a case placed
  // after the late one would queue behind the held answer.
  server.SetLateMs(600);
  for (const TExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetMode(c.mode);
    // A reply with the wrong originate time does not end the exchange: in the stale case the right
    // one after it still counts, and when none follows the error names what was ignored.
    const TSntpResult r = SntpExchange({"127.0.0.1", server.Port(), 300});
    EXPECT_EQ(r.Ok, c.ok) << r.Error.toStdString();
    EXPECT_TRUE(r.Error.contains(QString::fromUtf8(c.error))) << r.Error.toStdString();
    if (c.ok) {
      // The offset is local minus server time: 12:00:00.000 less 11:59:57.500.
      EXPECT_EQ(r.OffsetMs, 2500) << "the local clock is 2.5 s ahead";
      EXPECT_EQ(r.DelayMs, 0);
    }
  }
}

TEST(Sntp, AnOffsetBeyondTheBoundIsRefused) {
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 12, 0, 0));
  TNtpTestServer server;
  server.SetBehindMs(-7'200'000);  // the server says it is two hours later
  // The fourth value is the largest offset accepted, in milliseconds, whatever the sign: 7,200,000
  // is beyond 3,600,000 but within the 8,000,000 used next.
  TSntpResult r = SntpExchange({"127.0.0.1", server.Port(), 1000, 3'600'000});
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.Error.contains("beyond the bound")) << r.Error.toStdString();
  r = SntpExchange({"127.0.0.1", server.Port(), 1000, 8'000'000});
  EXPECT_TRUE(r.Ok) << r.Error.toStdString();
  EXPECT_EQ(r.OffsetMs, -7'200'000);
}

TEST(Sntp, ANameIsLookedUpAndNoServerIsAnError) {
  TNtpTestServer server;
  server.SetBehindMs(-1500);
  TSntpResult r = SntpExchange({"localhost", server.Port(), 2000});
  EXPECT_TRUE(r.Ok) << r.Error.toStdString();
  // The real clock runs during this exchange, so travel time can shift the result slightly and an
  // exact match would be fragile.
  EXPECT_NEAR(double(r.OffsetMs), -1500.0, 100.0) << "the server is 1.5 s ahead";
  EXPECT_FALSE(SntpExchange({"", 123, 100}).Ok);
  EXPECT_FALSE(SntpExchange({"127.0.0.1", 0, 100}).Ok);
}

TEST(Sntp, ACancelledExchangeEndsAtOnce) {
  TNtpTestServer server;
  server.SetMode(TNtpTestServer::nmSilent);
  // Set before the call, so the exchange has to notice it without sitting out its 5 s limit.
  std::atomic<bool> cancel{true};
  const auto before = std::chrono::steady_clock::now();
  const TSntpResult r = SntpExchange({"127.0.0.1", server.Port(), 5000}, &cancel);
  EXPECT_FALSE(r.Ok);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}
