#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/clock.h"
#include "sim/sim_ntp.h"

using namespace std::chrono_literals;

namespace {

// The 250 ms give the timestamp's fraction an exact value: a quarter of 2^32 is 0x40000000.
const TDateTime Now = TDateTime::Encode(2020, 1, 1, 12, 0, 0, 250);

// Reads eight bytes in network order, highest first. The cast to uint8_t keeps bytes from 0x80 up
// from being sign-extended over the bits already gathered.
uint64_t U64(const QByteArray& p, int at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | uint8_t(p[at + i]);
  return v;
}

// A client request (version 4, mode 3) with a recognisable transmit time.
QByteArray ClientRequest(int version = 4, int mode = 3) {
  QByteArray p(48, '\0');
  // The top two bits, the leap indicator, stay 0; version 4 and mode 3 give 0x23.
  p[0] = char((version << 3) | mode);
  p[2] = 6;
  // The bytes run from 0x11 to 0x88, all different, so a shifted or reordered copy in the reply
  // would show.
  for (int i = 0; i < 8; ++i) p[40 + i] = char(0x11 * (i + 1));
  return p;
}

TSimFault Fault(TSimFaultKind kind, int ms = 0) {
  TSimFault f;
  f.Kind = kind;
  f.Ms = ms;
  return f;
}

}  // namespace

TEST(SimNtp, TimestampsAreUtcSince1900) {
  // 2020-01-01 12:00 in Japan is 03:00 UTC; 2020-01-01 00:00 UTC is NTP second 3786825600.
  const uint64_t ts = NtpTimestamp(Now);
  EXPECT_EQ(ts >> 32, 3786825600ull + 3 * 3600);
  EXPECT_EQ(uint32_t(ts), uint32_t(0x40000000));  // a quarter second
  EXPECT_EQ(NtpToJst(ts), Now);
}

TEST(SimNtp, ReplyToAClientRequest) {
  const auto reply = BuildSntpReply(ClientRequest(), Now, std::nullopt);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->size(), 48);
  const uint8_t first = uint8_t((*reply)[0]);
  EXPECT_EQ(first >> 6, 0);        // no leap warning
  EXPECT_EQ((first >> 3) & 7, 4);  // the client's version
  EXPECT_EQ(first & 7, 4);         // server
  EXPECT_EQ(int((*reply)[1]), 1);  // stratum
  EXPECT_EQ(reply->mid(12, 4), "SIMU");
  EXPECT_EQ(reply->mid(24, 8), ClientRequest().mid(40, 8));  // originate = the client's transmit
  EXPECT_EQ(NtpToJst(U64(*reply, 32)), Now);
  EXPECT_EQ(NtpToJst(U64(*reply, 40)), Now);
  // Bytes 16 to 23 hold the reference time, when the server's clock was last set, which has to lie
  // before the reply.
  EXPECT_LT(NtpToJst(U64(*reply, 16)), Now);
  EXPECT_EQ(((uint8_t((*BuildSntpReply(ClientRequest(3), Now, std::nullopt))[0])) >> 3) & 7, 3);
}

TEST(SimNtp, RequestsThatGetNoReply) {
  // One byte short of the 48-byte header.
  EXPECT_FALSE(BuildSntpReply(ClientRequest().left(47), Now, std::nullopt));
  EXPECT_FALSE(BuildSntpReply(ClientRequest(4, 4), Now, std::nullopt));  // a server packet
  EXPECT_FALSE(BuildSntpReply(ClientRequest(0, 3), Now, std::nullopt));
  EXPECT_FALSE(BuildSntpReply(ClientRequest(), Now, Fault(TSimFaultKind::NtpDrop)));
}

TEST(SimNtp, RepliesThatLie) {
  const auto lie = BuildSntpReply(ClientRequest(), Now, Fault(TSimFaultKind::NtpLie, 2500));
  ASSERT_TRUE(lie);
  EXPECT_EQ(NtpToJst(U64(*lie, 40)), Now + 2500ms);
  const auto behind = BuildSntpReply(ClientRequest(), Now, Fault(TSimFaultKind::NtpLie, -90000));
  EXPECT_EQ(NtpToJst(U64(*behind, 40)), Now - 90000ms);

  const auto unsync = BuildSntpReply(ClientRequest(), Now, Fault(TSimFaultKind::NtpUnsync));
  EXPECT_EQ(uint8_t((*unsync)[0]) >> 6, 3);
  EXPECT_EQ(int((*unsync)[1]), 0);

  const auto kod = BuildSntpReply(ClientRequest(), Now, Fault(TSimFaultKind::NtpKod));
  EXPECT_EQ(int((*kod)[1]), 0);
  EXPECT_EQ(kod->mid(12, 4), "RATE");
  EXPECT_EQ(U64(*kod, 40), 0u);
}

TEST(SimNtp, ServerAnswersOnLoopbackAndLogs) {
  // With the clock held at Now, the times in the served replies can be compared exactly.
  TScopedFakeClock clock(Now);
  TSimFaults faults;
  TSimRequestLog log;
  TSimNtpServer server(faults, log);
  // Port 0 lets the system pick a free port, which Port() then reports.
  ASSERT_TRUE(server.Listen(0));
  // Without a count the fault serves one request: the first exchange is 1500 ms behind, the second
  // is right.
  faults.Add(*ParseSimFault(QStringLiteral("ntp-lie,ms=-1500")));

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.Port());
  auto exchange = [&]() -> QByteArray {
    const QByteArray request = ClientRequest();
    ::sendto(fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd p{fd, POLLIN, 0};
    // A lost reply gives an empty array after 5 s, so the size check fails instead of recv
    // blocking.
    if (::poll(&p, 1, 5000) != 1) return {};
    char buf[128];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
  };
  const QByteArray lied = exchange();
  ASSERT_EQ(lied.size(), 48);
  EXPECT_EQ(NtpToJst(U64(lied, 40)), Now - 1500ms);
  const QByteArray honest = exchange();
  ASSERT_EQ(honest.size(), 48);
  EXPECT_EQ(NtpToJst(U64(honest, 40)), Now);
  ::close(fd);
  server.Stop();

  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Target, TSimTarget::Ntp);
  EXPECT_EQ(entries[0].Answer, QStringLiteral("ntp(ntp-lie)"));
  EXPECT_EQ(entries[1].Answer, QStringLiteral("ntp"));
  EXPECT_EQ(entries[1].Arrival, Now);
}
