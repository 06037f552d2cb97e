/*
 * Answers SNTP requests over UDP from one thread, bending each reply to the chosen mode. Run waits
 * on the socket and a wake pipe, notes the arrival time, then sends what Reply builds. Tests
 * change the mode and the time spans through atomics while the thread runs; the list of times is
 * guarded by the mutex. The destructor wakes and joins the thread before it closes the descriptors
 * that thread polls.
 */
#include "ntp_test_server.h"

#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "common/clock.h"
#include "time/sntp.h"

TNtpTestServer::TNtpTestServer() {
  FFd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  // Binding to port 0 let the system pick a free port, so the real number has to be read back.
  getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  int pipeFds[2];
  if (pipe(pipeFds) == 0) {
    FWakeRead = pipeFds[0];
    FWakeWrite = pipeFds[1];
  }
  FThread = std::thread([this] { Run(); });
}

TNtpTestServer::~TNtpTestServer() {
  // The byte is never read from the pipe, so it ends the main poll as well as a pending nmLate
  // wait.
  if (write(FWakeWrite, "x", 1) < 0) {
  }
  FThread.join();
  close(FFd);
  close(FWakeRead);
  close(FWakeWrite);
}

int TNtpTestServer::RequestCount() const {
  std::lock_guard lock(FMutex);
  return int(FTimes.size());
}

std::vector<int64_t> TNtpTestServer::RequestTimes() const {
  std::lock_guard lock(FMutex);
  return FTimes;
}

void TNtpTestServer::Run() {
  while (true) {
    pollfd fds[2] = {{FFd, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    char buffer[512];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(FFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    {
      std::lock_guard lock(FMutex);
      // Recorded before the mode is looked at, so requests that get no answer count too.
      FTimes.push_back(Clock().MonotonicMs());
    }
    const QByteArray request(buffer, int(n));
    const TMode mode = FMode;
    if (mode == nmSilent) continue;
    if (mode == nmLate) {
      pollfd wake{FWakeRead, POLLIN, 0};
      if (poll(&wake, 1, FLateMs) > 0) return;
    }
    auto send = [&](const QByteArray& packet) {
      sendto(FFd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    };
    if (mode == nmStaleThenGood) {
      QByteArray stale = Reply(request);
      stale[24] = char(stale[24] ^ 0x01);
      send(stale);
    }
    send(Reply(request));
  }
}

QByteArray TNtpTestServer::Reply(const QByteArray& request) const {
  const TMode mode = FMode;
  QByteArray p(SntpPacketSize, '\0');
  const int leap = mode == nmLeapAlarm ? 3 : 0;
  const int packetMode = mode == nmNotServer ? 3 : 4;
  // Leap, version 4 and mode share this byte: 0x24 for a good reply, 0xE4 with leap 3, 0x23 in
  // nmNotServer.
  p[0] = char((leap << 6) | (4 << 3) | packetMode);
  p[1] = char(mode == nmKissOfDeath ? 0 : mode == nmUnsynchronised ? 16 : 2);
  if (mode == nmKissOfDeath) p.replace(12, 4, "RATE");
  // Originate = the client's transmit timestamp.
  p.replace(24, 8, request.mid(40, 8));
  if (mode == nmWrongOriginate) p[31] = char(p[31] ^ 0x5A);
  // Receive and transmit get the same time, so the server seems to spend none. A negative
  // FBehindMs puts it ahead.
  const uint64_t now = ToNtpTimestamp(Clock().NowJst() - std::chrono::milliseconds(FBehindMs.load()));
  auto* data = reinterpret_cast<uchar*>(p.data());
  qToBigEndian<quint64>(now, data + 32);
  if (mode != nmZeroTransmit) qToBigEndian<quint64>(now, data + 40);
  if (mode == nmShort) p.truncate(40);
  return p;
}
