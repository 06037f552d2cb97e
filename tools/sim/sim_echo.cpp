/*
 * Keeps posted bodies in a bounded queue, oldest dropped first, and lists them on request; the
 * mutex guards that queue.
 */
#include "sim/sim_echo.h"

#include <cstdio>

TSimAnswer TSimEcho::Answer(const TSimRequest& request) {
  TSimAnswer a;
  if (request.Method == "POST") {
    // A body of exactly MaxBodyBytes passes; a larger one is neither kept nor printed.
    if (request.Body.size() > MaxBodyBytes) {
      a.Status = 413;
      a.Body = "body too large\n";
      return a;
    }
    // One line per body, whatever line breaks it holds.
    QByteArray line = request.Body;
    line.replace('\r', ' ').replace('\n', ' ');
    {
      std::lock_guard lock(FMutex);
      FBodies.push_back(line);
      if (FBodies.size() > MaxBodies) FBodies.pop_front();
    }
    std::fprintf(stderr, "echo: %s\n", line.constData());
    a.ContentType = request.Header("Content-Type").isEmpty() ? a.ContentType : request.Header("Content-Type");
    // The answer carries the body unchanged, line breaks included.
    a.Body = request.Body;
    return a;
  }
  if (request.Method == "GET") {
    std::lock_guard lock(FMutex);
    for (const QByteArray& body : FBodies) a.Body += body + '\n';
    return a;
  }
  a.Status = 405;
  a.Body = "POST or GET\n";
  return a;
}
