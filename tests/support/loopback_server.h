#pragma once
// TLoopbackServer: a small HTTP/1.1 server on 127.0.0.1 for network tests. It serves fixed
// responses per path or from a callback, can misbehave on purpose (status codes, reset, stall,
// short body), and records every request it received.
//
// Each connection carries one request: every answer says "Connection: close" and the server
// closes afterwards, so clients never reuse a connection. Each connection is served on its own
// thread, so a stalled answer does not hold up others. The destructor ends every stall and
// joins every thread at once.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct TLoopbackRequest {
  QByteArray Method;
  QByteArray Path;  // as sent, with the query
  std::vector<std::pair<QByteArray, QByteArray>> Headers;
  QByteArray Body;
  int64_t ArrivalMs = 0;  // Clock().MonotonicMs() when the request was complete
  std::chrono::steady_clock::time_point ArrivalSteady;

  // First header of that name, ignoring case; empty when absent.
  QByteArray Header(const QByteArray& name) const;
};

struct TLoopbackResponse {
  enum TFault {
    fNone,
    fReset,  // close at once with a TCP reset (SO_LINGER 0), nothing sent
    fStall,  // send nothing; close after StallMs, or when the server stops if StallMs < 0
  };
  int Status = 200;
  std::vector<std::pair<QByteArray, QByteArray>> Headers;
  QByteArray Body;
  // Content-Length sent; -1 = the body's size. A larger value gives a short (truncated) body.
  int64_t ContentLength = -1;
  // No Content-Length at all: the body ends when the connection closes.
  bool OmitContentLength = false;
  // Waited before answering (a slow server).
  int DelayMs = 0;
  TFault Fault = fNone;
  int StallMs = -1;

  static TLoopbackResponse Ok(QByteArray body, QByteArray contentType = "application/octet-stream");
  static TLoopbackResponse WithStatus(int status, QByteArray body = {});
  static TLoopbackResponse Redirect(const QByteArray& location, int status = 302);
  static TLoopbackResponse Reset();
  static TLoopbackResponse Stall(int ms = -1);
  // Announces declaredLength bytes, sends body, then closes.
  static TLoopbackResponse Truncated(QByteArray body, int64_t declaredLength);
};

class TLoopbackServer {
 public:
  using THandler = std::function<TLoopbackResponse(const TLoopbackRequest&)>;

  // port 0: any free port. A port of a server that has gone brings that server back.
  explicit TLoopbackServer(uint16_t port = 0);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  uint16_t Port() const { return FPort; }
  // "http://127.0.0.1:<port>" + path.
  QString Url(const QByteArray& path = "/") const;

  // Answers for a path: matched first with the query, then without it.
  void Serve(const QByteArray& path, QByteArray body, QByteArray contentType = "application/octet-stream");
  void Serve(const QByteArray& path, TLoopbackResponse response);
  // Called (on a connection thread) for every request that no path matches; without one, 404.
  void SetHandler(THandler handler);

  std::vector<TLoopbackRequest> Requests() const;
  int RequestCount() const;
  // Waits (real time) until at least count requests arrived; false on the time limit.
  bool WaitForRequests(int count, std::chrono::milliseconds limit) const;

 private:
  struct TConnection {
    std::thread thread;
    bool done = false;
  };
  void AcceptLoop();
  void ServeConnection(int fd, TConnection* self);
  bool ReadRequest(int fd, TLoopbackRequest& request);
  TLoopbackResponse ResponseFor(const TLoopbackRequest& request);
  // Waits on the stop request; true when the server is stopping.
  bool WaitStop(int ms);
  void JoinFinished();

  int FListenFd = -1;
  int FWakeRead = -1;   // readable once the server stops: every poll() includes it
  int FWakeWrite = -1;
  uint16_t FPort = 0;

  mutable std::mutex FMutex;
  mutable std::condition_variable FChanged;
  bool FStopping = false;
  std::map<QByteArray, TLoopbackResponse> FResponses;
  THandler FHandler;
  std::vector<TLoopbackRequest> FRequests;
  std::list<TConnection> FConnections;
  std::thread FAcceptThread;
};
