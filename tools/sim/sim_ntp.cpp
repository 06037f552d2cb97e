/*
 * Serves simulated time over UDP with one background thread. Listen opens a wake pipe and a
 * loopback socket and starts Loop, which reads a datagram, takes the time and a possible fault,
 * has BuildSntpReply make the packet, sends it and logs the exchange. BuildSntpReply touches no
 * socket or shared state, so it can be called on its own. Stop wakes the thread through the pipe
 * and joins it; the faults and log objects are held by reference and must outlive the server.
 */
#include "sim/sim_ntp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace {

// 1899-12-30 (the day count's zero) is two days before the NTP era starts; Japan is UTC+9.
constexpr int64_t NtpEraOffsetMs = 2 * TDateTime::MsPerDay;
constexpr int64_t JstOffsetMs = 9 * 3600 * 1000;

// NTP fields are big-endian, so the highest byte goes first whatever the host's byte order.
void PutU32(QByteArray& p, int at, uint32_t v) {
  p[at] = char(v >> 24);
  p[at + 1] = char(v >> 16);
  p[at + 2] = char(v >> 8);
  p[at + 3] = char(v);
}

void PutU64(QByteArray& p, int at, uint64_t v) {
  PutU32(p, at, uint32_t(v >> 32));
  PutU32(p, at + 4, uint32_t(v));
}

}  // namespace

// 1900-01-01 09:00 in Japan is midnight UTC and gives 0. The low half counts 1/2^32 seconds: 500
// ms becomes 0x80000000. Times must not lie before that start, and the seconds must fit in 32
// bits.
uint64_t NtpTimestamp(TDateTime jst) {
  const int64_t ms = jst.Ms() - JstOffsetMs - NtpEraOffsetMs;
  const uint64_t seconds = uint64_t(ms / 1000);
  const uint64_t fraction = (uint64_t(ms % 1000) << 32) / 1000;
  return (seconds << 32) | fraction;
}

TDateTime NtpToJst(uint64_t timestamp) {
  const int64_t seconds = int64_t(timestamp >> 32);
  // Adding half a unit rounds to the nearest millisecond. NtpTimestamp truncates, so 1 ms is
  // stored as 4294967, which would come back as 0 without the rounding.
  const int64_t ms = ((timestamp & 0xFFFFFFFFu) * 1000 + (uint64_t(1) << 31)) >> 32;
  return TDateTime::FromMs(seconds * 1000 + ms + NtpEraOffsetMs + JstOffsetMs);
}

std::optional<QByteArray> BuildSntpReply(const QByteArray& request, TDateTime now, const std::optional<TSimFault>& fault) {
  if (request.size() < SntpPacketSize) return std::nullopt;
  const uint8_t first = uint8_t(request[0]);
  // The first byte holds leap (2 bits), version (3) and mode (3). A request of 0x23 is version 4,
  // mode 3; the normal reply echoes the version and starts with 0x24.
  const int version = (first >> 3) & 7;
  if ((first & 7) != 3 || version < 1) return std::nullopt;
  if (fault && fault->Kind == TSimFaultKind::NtpDrop) return std::nullopt;

  int leap = 0;
  int stratum = 1;
  QByteArray refId = "SIMU";
  TDateTime serverNow = now;
  if (fault && fault->Kind == TSimFaultKind::NtpLie) serverNow = now + std::chrono::milliseconds(fault->Ms);
  if (fault && fault->Kind == TSimFaultKind::NtpUnsync) {
    leap = 3;
    stratum = 0;
  }
  // A kiss-o'-death is marked by stratum 0, with its code in the reference id field.
  if (fault && fault->Kind == TSimFaultKind::NtpKod) {
    stratum = 0;
    refId = "RATE";
  }

  QByteArray reply(SntpPacketSize, '\0');
  reply[0] = char((leap << 6) | (version << 3) | 4);  // mode 4: server
  reply[1] = char(stratum);
  reply[2] = request[2];  // poll interval as asked
  reply[3] = char(-20);   // precision about a microsecond
  PutU32(reply, 4, 0);                     // root delay
  PutU32(reply, 8, 0x00000010);            // root dispersion, 0.25 ms
  reply.replace(12, 4, refId);
  const uint64_t ts = NtpTimestamp(serverNow);
  // The reference time is put 16 s back, as if the clock had last been set shortly before. It
  // follows serverNow, so a lying server stays consistent with itself.
  PutU64(reply, 16, NtpTimestamp(serverNow - std::chrono::milliseconds(16000)));  // reference
  // The client uses this echo to pair the reply with its own request.
  reply.replace(24, 8, request.mid(40, 8));                                        // originate = client's transmit
  if (fault && fault->Kind == TSimFaultKind::NtpKod) {
    PutU64(reply, 32, 0);
    PutU64(reply, 40, 0);
    return reply;
  }
  // Receive and transmit are equal, so the client sees no processing time in the server.
  PutU64(reply, 32, ts);  // receive
  PutU64(reply, 40, ts);  // transmit
  return reply;
}

TSimNtpServer::TSimNtpServer(TSimFaults& faults, TSimRequestLog& log, TSimClock clock)
    : FFaults(faults), FLog(log), FClock(clock) {}

TSimNtpServer::~TSimNtpServer() { Stop(); }

// A failed call leaves the descriptors opened so far to Stop or the destructor. After a success,
// Stop must come before another Listen, since assigning to a running std::thread ends the program.
bool TSimNtpServer::Listen(uint16_t port, QString* error) {
  auto fail = [&](const char* what) {
    if (error) *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  };
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("pipe");
  FWakeRead = pipeFds[0];
  FWakeWrite = pipeFds[1];
  FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (FFd < 0) return fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("bind");
  socklen_t len = sizeof addr;
  ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
  // With port 0 the system picks the port, so the real one is read back from the socket.
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] { Loop(); });
  return true;
}

// The join comes before the closes, so Loop cannot poll a descriptor that is closed or already
// reused. Setting each to -1 makes a second call harmless.
void TSimNtpServer::Stop() {
  if (FWakeWrite >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWakeWrite, &c, 1);
  }
  if (FThread.joinable()) FThread.join();
  for (int* fd : {&FFd, &FWakeRead, &FWakeWrite})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

void TSimNtpServer::Loop() {
  pollfd fds[2] = {{FWakeRead, POLLIN, 0}, {FFd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // The wake pipe is looked at before the socket, so waiting datagrams cannot delay a stop.
    if (r < 0 || fds[0].revents) return;
    if (!(fds[1].revents & POLLIN)) continue;
    char buf[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(FFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    // Read once, straight after the datagram, so the reply and the log entry carry the same
    // arrival time.
    const TDateTime now = FClock.Now();
    const auto fault = FFaults.Take(TSimTarget::Ntp);
    const auto reply = BuildSntpReply(QByteArray(buf, int(n)), now, fault);
    if (reply) ::sendto(FFd, reply->constData(), size_t(reply->size()), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    TSimLogEntry e;
    e.Arrival = now;
    e.Method = "NTP";
    e.Path = QByteArray("ntp:") + QByteArray::number(ntohs(from.sin_port));
    // A request that BuildSntpReply refuses as malformed is logged as ntp-drop as well, just like
    // one dropped by a fault.
    e.Answer = !reply ? QStringLiteral("ntp-drop")
               : fault ? QStringLiteral("ntp(%1)").arg(SimFaultText(*fault).section(QLatin1Char(','), 0, 0))
                       : QStringLiteral("ntp");
    e.Bytes = reply ? reply->size() : 0;
    e.Target = TSimTarget::Ntp;
    FLog.Add(e);
  }
}
