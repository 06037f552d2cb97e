#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/clock.h"

namespace {
// Limit for one read buffer and for a declared Content-Length; beyond it the connection is closed
// without an answer.
constexpr qsizetype MaxRequestBytes = 64 * 1024 * 1024;

// Codes not listed get a neutral phrase, so a test may use any status and the status line stays
// complete.
const char* ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// send() may take only part of the data, so the loop goes on from the first unsent byte. False
// means the client can no longer be reached.
bool SendAll(int fd, const QByteArray& data) {
  qsizetype sent = 0;
  while (sent < data.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE and
    // end the test program.
    const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

// Reads more bytes into buffer; false at the end of the stream, on an error or when stopping.
bool ReadMore(int fd, int wakeFd, QByteArray& buffer, int timeoutMs = -1) {
  // The second entry is the wake pipe, which lets the destructor interrupt a read that has no time
  // limit.
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    // A timeout (r is 0) ends the reading too, and a stop wins over data that has arrived. Errors
    // on fd itself are left for recv() to report.
    if (r <= 0 || (fds[1].revents & POLLIN)) return false;
    char chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, n);
    return buffer.size() <= MaxRequestBytes;
  }
}
}  // namespace

// Names are compared without case, as HTTP requires, and the first match wins. A missing header
// and an empty one both give an empty value.
QByteArray TLoopbackRequest::Header(const QByteArray& name) const {
  for (const auto& [n, v] : Headers)
    if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
  return QByteArray();
}

TLoopbackResponse TLoopbackResponse::Ok(QByteArray body, QByteArray contentType) {
  TLoopbackResponse r;
  r.Body = std::move(body);
  r.Headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

TLoopbackResponse TLoopbackResponse::WithStatus(int status, QByteArray body) {
  TLoopbackResponse r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

TLoopbackResponse TLoopbackResponse::Redirect(const QByteArray& location, int status) {
  TLoopbackResponse r;
  r.Status = status;
  r.Headers.emplace_back("Location", location);
  return r;
}

// The connection is broken off without an answer; ServeConnection does it when closing.
TLoopbackResponse TLoopbackResponse::Reset() {
  TLoopbackResponse r;
  r.Fault = fReset;
  return r;
}

// Sends nothing for ms milliseconds and then closes. A negative value holds the connection until
// the server stops, because WaitStop takes it that way.
TLoopbackResponse TLoopbackResponse::Stall(int ms) {
  TLoopbackResponse r;
  r.Fault = fStall;
  r.StallMs = ms;
  return r;
}

// With a body of 10 bytes and a declared length of 100, the client receives 10 bytes and then the
// end of the stream. A negative length would declare the real size.
TLoopbackResponse TLoopbackResponse::Truncated(QByteArray body, int64_t declaredLength) {
  TLoopbackResponse r = Ok(std::move(body));
  r.ContentLength = declaredLength;
  return r;
}

// Port 0 lets the system choose a free port, which getsockname() then reports for Url().
TLoopbackServer::TLoopbackServer(uint16_t port) {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListenFd < 0) throw std::runtime_error("loopback server: socket failed");
  // Allows binding a fixed port again while old connections on it are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  int pipeFds[2];
  // The pipe is created last, so when a step fails the listening socket is the only descriptor to
  // close.
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListenFd, 64) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ::close(FListenFd);
    throw std::runtime_error("loopback server: cannot listen on 127.0.0.1");
  }
  FPort = ntohs(addr.sin_port);
  FWakeRead = pipeFds[0];
  FWakeWrite = pipeFds[1];
  // Started last, because the loop uses both the listening socket and the pipe.
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

TLoopbackServer::~TLoopbackServer() {
  {
    // Setting the flag under the lock keeps WaitStop from missing the notification between its
    // check and its wait.
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FChanged.notify_all();
  // The pipe stays readable from now on, so every poll() returns at once.
  while (::write(FWakeWrite, "x", 1) < 0 && errno == EINTR) {
  }
  FAcceptThread.join();
  std::list<TConnection> connections;
  {
    std::lock_guard lock(FMutex);
    // The threads need FMutex to finish, so joining them under the lock would deadlock. Swapping a
    // list leaves its nodes where they are, so the pointers the threads hold stay valid.
    connections.swap(FConnections);
  }
  for (TConnection& c : connections) c.thread.join();
  ::close(FListenFd);
  ::close(FWakeRead);
  ::close(FWakeWrite);
}

QString TLoopbackServer::Url(const QByteArray& path) const {
  return QStringLiteral("http://127.0.0.1:%1").arg(FPort) + QString::fromUtf8(path);
}

void TLoopbackServer::Serve(const QByteArray& path, QByteArray body, QByteArray contentType) {
  Serve(path, TLoopbackResponse::Ok(std::move(body), std::move(contentType)));
}

// A second call for the same path replaces the response, also while the server runs.
void TLoopbackServer::Serve(const QByteArray& path, TLoopbackResponse response) {
  std::lock_guard lock(FMutex);
  FResponses[path] = std::move(response);
}

// The handler is asked only for paths that have no response from Serve.
void TLoopbackServer::SetHandler(THandler handler) {
  std::lock_guard lock(FMutex);
  FHandler = std::move(handler);
}

std::vector<TLoopbackRequest> TLoopbackServer::Requests() const {
  std::lock_guard lock(FMutex);
  return FRequests;
}

int TLoopbackServer::RequestCount() const {
  std::lock_guard lock(FMutex);
  return int(FRequests.size());
}

// Counts from the start of the server, not from this call, so requests that have already arrived
// are included. Returns false when the limit passes first.
bool TLoopbackServer::WaitForRequests(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(FMutex);
  return FChanged.wait_for(lock, limit, [&] { return int(FRequests.size()) >= count; });
}

// A delay that the destructor can cut short: true means the server is stopping. A negative ms
// waits for the stop alone.
bool TLoopbackServer::WaitStop(int ms) {
  std::unique_lock lock(FMutex);
  if (ms < 0)
    FChanged.wait(lock, [&] { return FStopping; });
  else
    FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FStopping; });
  return FStopping;
}

// Clears away ended connections whenever a new one arrives, so their threads do not pile up until
// the destructor runs.
void TLoopbackServer::JoinFinished() {
  std::list<TConnection> finished;
  {
    std::lock_guard lock(FMutex);
    for (auto it = FConnections.begin(); it != FConnections.end();) {
      // Taken before the splice, which moves the node into the other list, where its successor is
      // a different one.
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), FConnections, it);
      it = next;
    }
  }
  for (TConnection& c : finished) c.thread.join();
}

void TLoopbackServer::AcceptLoop() {
  pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FWakeRead, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[1].revents & POLLIN)) return;
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    // The client may have gone between poll() and accept4(), so a failure here just waits for the
    // next one.
    if (fd < 0) continue;
    JoinFinished();
    std::lock_guard lock(FMutex);
    // The stop may have come after poll() returned; a connection accepted that late is closed
    // unserved.
    if (FStopping) {
      ::close(fd);
      return;
    }
    // Each thread keeps a pointer to its entry, which a list leaves valid when others are added or
    // removed.
    TConnection* c = &FConnections.emplace_back();
    c->thread = std::thread([this, fd, c] { ServeConnection(fd, c); });
  }
}

// Reads one request with its body. False means the client left, the request was malformed or too
// large, or the server stops; the connection is then closed without being recorded.
bool TLoopbackServer::ReadRequest(int fd, TLoopbackRequest& request) {
  QByteArray buffer;
  qsizetype headerEnd;
  while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0)
    if (!ReadMore(fd, FWakeRead, buffer)) return false;
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() < 2) return false;
  request.Method = requestLine[0];
  request.Path = requestLine[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) request.Headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
  }
  // The last read may have brought the start of the body along with the headers, so those bytes
  // are kept.
  QByteArray rest = buffer.mid(headerEnd + 4);
  // Such a client holds back its body until it sees this interim answer; without it both sides
  // could wait for each other.
  if (request.Header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
      !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
    return false;

  if (request.Header("Transfer-Encoding").toLower().contains("chunked")) {
    // Chunks: hexadecimal size, CR LF, data, CR LF; a zero size ends the body.
    for (;;) {
      qsizetype eol;
      while ((eol = rest.indexOf("\r\n")) < 0)
        if (!ReadMore(fd, FWakeRead, rest)) return false;
      bool ok = false;
      // An extension after ";" is ignored. For "5;x", CR LF, "hello", CR LF, eol is 3 and the size
      // 5: five bytes of size line go, then seven are awaited, of which five join the body.
      const qsizetype size = rest.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return false;
      rest.remove(0, eol + 2);
      if (size == 0) break;  // trailers are not read; the answer closes the connection anyway
      while (rest.size() < size + 2)
        if (!ReadMore(fd, FWakeRead, rest)) return false;
      request.Body += rest.left(size);
      rest.remove(0, size + 2);
    }
  } else {
    // A missing or unreadable Content-Length counts as no body.
    bool ok = false;
    const qsizetype length = request.Header("Content-Length").toLongLong(&ok);
    if (ok && length > 0) {
      if (length > MaxRequestBytes) return false;
      while (rest.size() < length)
        if (!ReadMore(fd, FWakeRead, rest)) return false;
      request.Body = rest.left(length);
    }
  }
  // Taken when the whole body has arrived, not when the client connected.
  request.ArrivalMs = Clock().MonotonicMs();
  request.ArrivalSteady = std::chrono::steady_clock::now();
  return true;
}

TLoopbackResponse TLoopbackServer::ResponseFor(const TLoopbackRequest& request) {
  THandler handler;
  {
    std::lock_guard lock(FMutex);
    auto it = FResponses.find(request.Path);
    // "/a?x=1" is first looked up as it stands and then as "/a", so a response for one exact query
    // takes precedence over that of the path.
    if (it == FResponses.end()) it = FResponses.find(request.Path.left(request.Path.indexOf('?')));
    if (it != FResponses.end()) return it->second;
    handler = FHandler;
  }
  // Called on a copy and without the lock, so a handler may be slow or call the server's own
  // methods without blocking it.
  if (handler) return handler(request);
  return TLoopbackResponse::WithStatus(404, "not found");
}

void TLoopbackServer::ServeConnection(int fd, TConnection* self) {
  TLoopbackRequest request;
  if (ReadRequest(fd, request)) {
    {
      std::lock_guard lock(FMutex);
      // Recorded before the response is looked up, so WaitForRequests also sees requests that are
      // delayed, stalled or reset.
      FRequests.push_back(request);
    }
    FChanged.notify_all();
    const TLoopbackResponse response = ResponseFor(request);
    bool answer = response.DelayMs <= 0 || !WaitStop(response.DelayMs);
    if (answer && response.Fault == TLoopbackResponse::fReset) {
      // Lingering for zero seconds makes close() send a reset instead of an orderly end.
      const linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      answer = false;
    } else if (answer && response.Fault == TLoopbackResponse::fStall) {
      // The connection stays open and silent meanwhile, so the client's own timeout can run out.
      WaitStop(response.StallMs);
      answer = false;
    }
    if (answer) {
      const int64_t length = response.ContentLength >= 0 ? response.ContentLength : response.Body.size();
      QByteArray head = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + ReasonPhrase(response.Status) +
                        "\r\nConnection: close\r\n";
      // Without the length the client has to take the end of the connection as the end of the
      // body.
      if (!response.OmitContentLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
      for (const auto& [name, value] : response.Headers) head += name + ": " + value + "\r\n";
      head += "\r\n";
      if (SendAll(fd, head + response.Body)) {
        // End our side, then let the client close first, so that no unread byte turns the close
        // into a reset.
        ::shutdown(fd, SHUT_WR);
        // Emptied in each round, so the size limit does not end the reading. The wait is over when
        // the client closes, stays silent for 2 s, or the server stops.
        QByteArray ignored;
        while (ReadMore(fd, FWakeRead, ignored, 2000)) ignored.clear();
      }
    }
  }
  ::close(fd);
  // The last access to self: once done is set, JoinFinished may join this thread and free the
  // entry.
  std::lock_guard lock(FMutex);
  self->done = true;
}
