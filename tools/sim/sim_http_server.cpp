#include "sim/sim_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int MaxHeaderBytes = 64 * 1024;
constexpr int MaxBodyBytes = 1024 * 1024;

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

bool SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

void CloseWithReset(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

}  // namespace

TSimHttpServer::TSimHttpServer(TSimSite& site) : FSite(site) {}

TSimHttpServer::~TSimHttpServer() { Stop(); }

bool TSimHttpServer::Listen(uint16_t port, QString* error) {
  auto fail = [&](const char* what) {
    if (error) *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    if (FListenFd >= 0) ::close(FListenFd);
    FListenFd = -1;
    return false;
  };
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("pipe");
  FWakeRead = pipeFds[0];
  FWakeWrite = pipeFds[1];
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListenFd < 0) return fail("socket");
  const int one = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("bind");
  if (::listen(FListenFd, 64) != 0) return fail("listen");
  socklen_t len = sizeof addr;
  ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  FAcceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void TSimHttpServer::Stop() {
  {
    std::lock_guard lock(FMutex);
    if (FStopping || FWakeWrite < 0) {
      FStopping = true;
      return;
    }
    FStopping = true;
  }
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(FWakeWrite, &c, 1);
  if (FAcceptThread.joinable()) FAcceptThread.join();
  std::list<TConnection> rest;
  {
    std::lock_guard lock(FMutex);
    rest.swap(FConnections);
  }
  for (TConnection& c2 : rest)
    if (c2.Thread.joinable()) c2.Thread.join();
  if (FListenFd >= 0) ::close(FListenFd);
  ::close(FWakeRead);
  ::close(FWakeWrite);
  FListenFd = FWakeRead = FWakeWrite = -1;
}

bool TSimHttpServer::WaitReadable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{FWakeRead, POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    if (fds[0].revents) return false;
    return fd >= 0;
  }
}

void TSimHttpServer::JoinFinished() {
  std::list<TConnection> finished;
  {
    std::lock_guard lock(FMutex);
    for (auto it = FConnections.begin(); it != FConnections.end();) {
      auto next = std::next(it);
      if (it->Done) finished.splice(finished.end(), FConnections, it);
      it = next;
    }
  }
  for (TConnection& c : finished) c.Thread.join();
}

void TSimHttpServer::AcceptLoop() {
  while (WaitReadable(FListenFd, -1)) {
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    FAccepted.fetch_add(1);
    JoinFinished();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(FMutex);
    if (FStopping || FConnections.size() >= size_t(MaxConnections)) {
      ::close(fd);
      continue;
    }
    FConnections.emplace_back();
    TConnection* self = &FConnections.back();
    self->Thread = std::thread([this, fd, self] { Serve(fd, self); });
  }
}

void TSimHttpServer::Serve(int fd, TConnection* self) {
  QByteArray buffer;
  bool open = true;
  while (open) {
    // Read one request: the head, then a body of Content-Length bytes.
    int headEnd = -1;
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
      if (buffer.size() > MaxHeaderBytes || !WaitReadable(fd, IdleTimeoutMs)) {
        open = false;
        break;
      }
      char chunk[16384];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, int(n));
    }
    if (!open) break;
    TSimRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) break;
    request.Method = first[0];
    request.Target = first[1];
    const bool http10 = first[2] == "HTTP/1.0";
    int64_t contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon <= 0) continue;
      request.Headers.emplace_back(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
      if (request.Headers.back().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
        contentLength = request.Headers.back().second.toLongLong();
    }
    if (contentLength < 0 || contentLength > MaxBodyBytes) break;
    buffer.remove(0, headEnd + 4);
    while (buffer.size() < contentLength) {
      char chunk[16384];
      if (!WaitReadable(fd, IdleTimeoutMs)) {
        open = false;
        break;
      }
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, int(n));
    }
    if (!open) break;
    request.Body = buffer.left(int(contentLength));
    buffer.remove(0, int(contentLength));
    request.Arrival = FSite.Now();

    const QByteArray connection = request.Header("Connection").toLower();
    const bool keepAlive = http10 ? connection == "keep-alive" : connection != "close";

    const TSimAnswer answer = FSite.Handle(request);
    if (answer.Action == TSimAnswer::aReset) {
      // A few bytes first: a client retries a request whose reused connection dies before any
      // answer, and would then never see the reset.
      SendAll(fd, "HTTP/1.1 200 OK\r\n", 17);
      WaitReadable(-1, 20);
      CloseWithReset(fd);
      fd = -1;
      break;
    }
    if (answer.Action == TSimAnswer::aStall) {
      WaitReadable(-1, answer.StallMs);
      break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.Status) + " " + Reason(answer.Status) + "\r\n";
    head += "Content-Type: " + answer.ContentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
    head += "Cache-Control: no-cache\r\n";
    for (const auto& [k, v] : answer.Headers) head += k + ": " + v + "\r\n";
    const bool closeAfter = !keepAlive || answer.Action == TSimAnswer::aTruncate;
    head += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    const QByteArray body = answer.Action == TSimAnswer::aTruncate ? answer.Body.left(answer.Body.size() / 2) : answer.Body;
    const bool headOnly = request.Method == "HEAD";
    if (!SendAll(fd, head.constData(), size_t(head.size())) ||
        (!headOnly && !SendAll(fd, body.constData(), size_t(body.size()))) || closeAfter)
      break;
  }
  if (fd >= 0) ::close(fd);
  std::lock_guard lock(FMutex);
  self->Done = true;
}
