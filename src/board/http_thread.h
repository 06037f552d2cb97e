#pragma once
// THTTPThread: the board pages' one network worker. Requests are taken strictly in order from a
// request list; each answer, decoded by the worker's page encoding, goes to a result list with
// the request's callback, which the owner calls on its own (GUI) thread with DeliverOne().
// One THttpClient per worker keeps cookies between requests (the post confirmation needs them).

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "board/board_text.h"
#include "common/handover.h"
#include "common/worker.h"

using TFormFields = std::vector<std::pair<QByteArray, QByteArray>>;

// Read in the GUI thread when the request is made.
struct TBoardConnection {
  int ReadTimeoutMs = 20'000;
  int ConnectTimeoutMs = 20'000;
  QByteArray UserAgent;
  QByteArray Accept = "text/html";
};

struct TBoardAnswer {
  bool Ok = false;
  QString Text;   // the decoded answer (also of an error page)
  QString Error;  // why it failed: outcome and status, empty when Ok
};

struct TBoardRequest {
  bool Post = false;
  QString Url;
  TFormFields Fields;  // POST: values in the page encoding, percent-encoded by the client
  QString Referer;     // sent when not empty
  TBoardConnection Connection;
  std::function<void(const TBoardAnswer&)> OnResult;
};

class THTTPThread {
 public:
  static constexpr int64_t MaxAnswerBytes = 8 * 1024 * 1024;

  explicit THTTPThread(THtmlEncoding encoding, QString name = QStringLiteral("THTTPThread"));
  ~THTTPThread();
  THTTPThread(const THTTPThread&) = delete;
  THTTPThread& operator=(const THTTPThread&) = delete;

  THtmlEncoding Encoding() const { return FEncoding; }
  void Request(std::unique_ptr<TBoardRequest> request);
  // Calls the callback of the oldest finished request; false when none is finished.
  bool DeliverOne();
  // Requests queued or running, not yet delivered.
  int Outstanding() const { return FOutstanding.load(); }

 private:
  struct TResult {
    TBoardAnswer Answer;
    std::function<void(const TBoardAnswer&)> OnResult;
  };
  void Execute();
  TBoardAnswer Run(class THttpClient& client, const TBoardRequest& request);

  const THtmlEncoding FEncoding;
  std::atomic<int> FOutstanding{0};
  THandOverList<TBoardRequest> FRequests;
  THandOverList<TResult> FResults;
  TWorker FWorker;  // last: it stops first
};
