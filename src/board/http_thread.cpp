/*
 * Carries board requests from the owner's thread to one worker thread and brings the answers back,
 * through two hand-over lists. Request() queues, Execute() takes each request on the worker, has
 * Run() do the transfer and the decoding, and pushes the result; DeliverOne() then runs the
 * callback on whichever thread calls it. The outstanding count rises on queueing and falls on
 * delivery, so it includes answers still waiting to be collected.
 */
#include "http_thread.h"

#include "common/http_client.h"
#include "common/log.h"

THTTPThread::THTTPThread(THtmlEncoding encoding, QString name) : FEncoding(encoding), FWorker(std::move(name)) {
  FWorker.Watch(FRequests);
  FWorker.Start([this] { Execute(); });
}

// The thread uses the lists and the stop flag, so it ends before any member goes. Results not yet
// delivered are dropped without their callbacks.
THTTPThread::~THTTPThread() { FWorker.Stop(); }

void THTTPThread::Request(std::unique_ptr<TBoardRequest> request) {
  if (!request) return;
  ++FOutstanding;
  FRequests.Push(std::move(request));
}

bool THTTPThread::DeliverOne() {
  std::unique_ptr<TResult> result = FResults.Pop();
  if (!result) return false;
  // Lowered before the callback, which therefore sees a count without its own request and may
  // queue the next one.
  --FOutstanding;
  if (result->OnResult) {
    Guarded("THTTPThread.Deliver", [&] { result->OnResult(result->Answer); });
  }
  return true;
}

void THTTPThread::Execute() {
  THttpClient client;
  while (FWorker.Cycle([&] {
    while (std::unique_ptr<TBoardRequest> request = FRequests.Pop()) {
      if (FWorker.Stopping()) return;
      auto result = std::make_unique<TResult>();
      result->Answer = Run(client, *request);
      result->OnResult = std::move(request->OnResult);
      FResults.Push(std::move(result));
    }
    FWorker.Wait(TDeadline::Never(), woWork);
  })) {
  }
}

TBoardAnswer THTTPThread::Run(THttpClient& client, const TBoardRequest& request) {
  THttpRequest r;
  r.Url = request.Url;
  r.Method = request.Post ? THttpMethod::PostForm : THttpMethod::Get;
  r.FormFields = request.Fields;
  r.UserAgent = request.Connection.UserAgent;
  r.ConnectTimeoutMs = request.Connection.ConnectTimeoutMs;
  r.ReadTimeoutMs = request.Connection.ReadTimeoutMs;
  r.MaxBytes = MaxAnswerBytes;
  r.Cancel = FWorker.CancelFlag();
  if (!request.Connection.Accept.isEmpty()) r.Headers.emplace_back("Accept", request.Connection.Accept);
  if (!request.Referer.isEmpty()) r.Headers.emplace_back("Referer", request.Referer.toUtf8());
  const THttpResult result = client.Perform(r);
  TBoardAnswer answer;
  answer.Ok = result.Ok();
  answer.Text = DecodeBoardText(result.Body, FEncoding);
  if (!answer.Ok) {
    // Joined as outcome name, a space and the status when it is not 0, then ": " and the error
    // text when there is one.
    answer.Error = QString::fromLatin1(HttpOutcomeName(result.Outcome)) +
                   (result.Status ? QLatin1Char(' ') + QString::number(result.Status) : QString()) +
                   (result.Error.isEmpty() ? QString() : QStringLiteral(": ") + result.Error);
    if (result.Outcome != THttpOutcome::Cancelled)
      WriteLog(ltNetError, request.Post ? QStringLiteral("THTTPThread.PostTo") : QStringLiteral("THTTPThread.GetFrom"),
               request.Url + QLatin1Char(' ') + answer.Error);
  }
  return answer;
}
