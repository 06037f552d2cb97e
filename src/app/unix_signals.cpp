/*
 * Carries SIGTERM and SIGINT into the Qt event loop: the handler only writes a byte, which is
 * async-signal-safe, and the notifier at the other end emits TerminationRequested.
 */
#include "app/unix_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

TUnixSignals::TUnixSignals(QObject* parent) : QObject(parent) {
  // Without the socket pair no handler is installed, so both signals keep their previous action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  FNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TUnixSignals::Read);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

TUnixSignals::~TUnixSignals() {
  // Default actions return before the sockets close, so no later signal writes to a closed
  // descriptor.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

void TUnixSignals::Read() {
  char byte;
  [[maybe_unused]] auto n = ::read(signalPipe[0], &byte, 1);
  emit TerminationRequested();
}
