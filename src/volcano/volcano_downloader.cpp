/*
 * Carries camera requests through worker threads and back to the owner. Queue() stamps a request
 * and wakes the workers, Execute() runs one request per cycle, and the answer goes to the result
 * list before the signal is raised. A request taken from the queue yields one result even when it
 * failed or was outdated.
 */
#include "volcano/volcano_downloader.h"

#include "common/log.h"

TVolCamDownloader::TVolCamDownloader(QObject* parent) : QObject(parent) {
  for (int i = 0; i < WorkerCount; ++i) {
    FWorkers.push_back(std::make_unique<TWorker>(QStringLiteral("(VolCam)THTTPThread")));
    TWorker* worker = FWorkers.back().get();
    worker->Start([this, worker] { Execute(*worker); });
  }
}

// All workers are asked to stop before the first is stopped, so they can wind down together.
TVolCamDownloader::~TVolCamDownloader() {
  for (auto& w : FWorkers) w->RequestStop();
  for (auto& w : FWorkers) w->Stop();
}

// A generation set by the caller is overwritten here; null is ignored.
void TVolCamDownloader::Queue(std::unique_ptr<TVolCamRequest> request) {
  if (!request) return;
  request->Generation = FGeneration.load();
  FRequests.Push(std::move(request));
  // Every worker looks; the first to take it runs it, the others wait again.
  for (auto& w : FWorkers) w->Notify();
}

// The number rises first, so a worker that takes an old request during the emptying does not send
// it.
void TVolCamDownloader::Purge() {
  ++FGeneration;
  while (FRequests.Pop()) {
  }
  while (FResults.Pop()) {
  }
}

void TVolCamDownloader::Execute(TWorker& worker) {
  THttpClient client;
  while (worker.Cycle([&] {
    auto request = FRequests.Pop();
    if (!request) {
      // Waiting in the worker's own wait keeps its heartbeat honest: an idle worker is not busy.
      worker.Wait(TDeadline::After(std::chrono::seconds(1)), woWork);
      return;
    }
    auto result = std::make_unique<TVolCamResult>();
    result->CameraId = request->CameraId;
    result->Generation = request->Generation;
    result->PictureTime = request->PictureTime;
    // A request of an earlier generation is not worth sending.
    if (request->Generation == FGeneration.load()) {
      request->Http.Cancel = worker.CancelFlag();
      THttpResult answer = client.Perform(request->Http);
      result->Ok = answer.Ok();
      if (result->Ok) {
        result->Body = std::move(answer.Body);
      } else {
        result->Error = QStringLiteral("%1 %2 %3")
                            .arg(request->Http.Url, QString::fromLatin1(HttpOutcomeName(answer.Outcome)),
                                 answer.Status ? QString::number(answer.Status) : answer.Error);
        if (answer.Outcome != THttpOutcome::Cancelled)
          WriteLog(ltNetError,
                   request->Http.Method == THttpMethod::Get ? QStringLiteral("(VolCam)THTTPThread.GetFrom")
                                                            : QStringLiteral("(VolCam)THTTPThread.PostTo"),
                   result->Error);
      }
    } else {
      result->Error = QStringLiteral("dropped: purged");
    }
    // Pushed before the signal, so that the receiver finds it.
    FResults.Push(std::move(result));
    emit ResultReady();
  })) {
  }
}
