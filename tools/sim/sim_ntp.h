#pragma once
// The simulator's SNTP server (RFC 4330) on a loopback UDP port: it answers each client request
// with the simulated world's time (the scenario's clock), unless a fault switch makes it lie, stay silent, report itself
// unsynchronised or send a kiss-o'-death.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <thread>

#include "common/date_time.h"
#include "sim/sim_clock.h"
#include "sim/sim_faults.h"
#include "sim/sim_request_log.h"
#include "time/sntp.h"

// NTP 64-bit timestamp (seconds since 1900-01-01 UTC, 32.32 fixed point) of a Japan-time value,
// and back.
uint64_t NtpTimestamp(TDateTime jst);
TDateTime NtpToJst(uint64_t timestamp);

// The reply to a client request received at `now`; nothing when the request is not a client
// request (too short, mode not 3) or the fault says to stay silent.
std::optional<QByteArray> BuildSntpReply(const QByteArray& request, TDateTime now, const std::optional<TSimFault>& fault);

class TSimNtpServer {
 public:
  TSimNtpServer(TSimFaults& faults, TSimRequestLog& log, TSimClock clock = {});
  ~TSimNtpServer();
  TSimNtpServer(const TSimNtpServer&) = delete;
  TSimNtpServer& operator=(const TSimNtpServer&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and starts answering.
  bool Listen(uint16_t port, QString* error = nullptr);
  uint16_t Port() const { return FPort; }
  void Stop();

 private:
  void Loop();

  TSimFaults& FFaults;
  TSimRequestLog& FLog;
  const TSimClock FClock;
  int FFd = -1;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  uint16_t FPort = 0;
  std::thread FThread;
};
