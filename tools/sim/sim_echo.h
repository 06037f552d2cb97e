#pragma once
// TSimEcho: a stand-in for a webhook receiver. "POST /_sim/echo" keeps the body (the latest
// MaxBodies), writes it to standard error as one "echo:" line and answers with it; "GET
// /_sim/echo" gives every kept body, one a line.

#include <QByteArray>
#include <deque>
#include <mutex>

#include "sim/sim_site.h"

class TSimEcho {
 public:
  static constexpr size_t MaxBodies = 200;
  static constexpr qsizetype MaxBodyBytes = 64 * 1024;

  TSimAnswer Answer(const TSimRequest& request);

 private:
  std::mutex FMutex;
  std::deque<QByteArray> FBodies;
};
