#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the simulator: persistent connections (keep-alive),
// one thread per connection, answers from TSimSite including its faults (reset, stall, short
// body). Stop() ends every wait at once and joins every thread.

#include <QString>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "sim/sim_site.h"

class TSimHttpServer {
 public:
  static constexpr int MaxConnections = 64;
  static constexpr int IdleTimeoutMs = 60'000;

  explicit TSimHttpServer(TSimSite& site);
  ~TSimHttpServer();
  TSimHttpServer(const TSimHttpServer&) = delete;
  TSimHttpServer& operator=(const TSimHttpServer&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and starts accepting.
  bool Listen(uint16_t port, QString* error = nullptr);
  uint16_t Port() const { return FPort; }
  // Connections accepted so far (a client that keeps its connection alive adds one).
  int ConnectionsAccepted() const { return FAccepted.load(); }
  void Stop();

 private:
  struct TConnection {
    std::thread Thread;
    bool Done = false;
  };
  void AcceptLoop();
  void Serve(int fd, TConnection* self);
  // Waits until fd is readable (or only the time-out when fd < 0); false on stop or time-out.
  bool WaitReadable(int fd, int timeoutMs) const;
  void JoinFinished();

  TSimSite& FSite;
  int FListenFd = -1;
  int FWakeRead = -1;
  int FWakeWrite = -1;
  uint16_t FPort = 0;
  std::atomic<int> FAccepted{0};
  std::mutex FMutex;
  bool FStopping = false;
  std::list<TConnection> FConnections;
  std::thread FAcceptThread;
};
