#pragma once
// A UDP NTP server on 127.0.0.1 for the tests: it answers each request as its mode says, with a
// clock that runs a set span behind the replaceable clock, and records the (monotonic) time of
// every request.

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TNtpTestServer {
 public:
  enum TMode {
    nmGood,
    nmSilent,          // never answers
    nmLate,            // answers after LateMs of real time
    nmNotServer,       // mode 3 instead of 4
    nmKissOfDeath,     // stratum 0, "RATE"
    nmUnsynchronised,  // stratum 16
    nmLeapAlarm,       // leap indicator 3
    nmWrongOriginate,  // answers someone else's request
    nmStaleThenGood,   // first a reply to an earlier request, then the right one
    nmShort,           // a 40-byte reply
    nmZeroTransmit,    // no transmit timestamp
  };

  TNtpTestServer();
  ~TNtpTestServer();
  TNtpTestServer(const TNtpTestServer&) = delete;
  TNtpTestServer& operator=(const TNtpTestServer&) = delete;

  uint16_t Port() const { return FPort; }
  void SetMode(TMode mode) { FMode = mode; }
  // How far the server's clock is behind the replaceable clock.
  void SetBehindMs(int64_t ms) { FBehindMs = ms; }
  void SetLateMs(int ms) { FLateMs = ms; }
  int RequestCount() const;
  // Clock().MonotonicMs() at each request.
  std::vector<int64_t> RequestTimes() const;

 private:
  void Run();
  QByteArray Reply(const QByteArray& request) const;

  int FFd = -1;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  uint16_t FPort = 0;
  std::atomic<TMode> FMode{nmGood};
  std::atomic<int64_t> FBehindMs{0};
  std::atomic<int> FLateMs{0};
  mutable std::mutex FMutex;
  std::vector<int64_t> FTimes;
  std::thread FThread;
};
