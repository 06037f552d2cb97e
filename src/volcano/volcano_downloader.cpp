#include "volcano/volcano_downloader.h"

#include "common/log.h"

TVolCamDownloader::TVolCamDownloader(QObject* parent) : QObject(parent) {
  for (int i = 0; i < WorkerCount; ++i) {
    FWorkers.push_back(std::make_unique<TWorker>(QStringLiteral("(VolCam)THTTPThread")));
    TWorker* worker = FWorkers.back().get();
    worker->Start([this, worker] { Execute(*worker); });
  }
}

TVolCamDownloader::~TVolCamDownloader() {
  for (auto& w : FWorkers) w->RequestStop();
  FRequests.WakeAll();
  for (auto& w : FWorkers) w->Stop();
}

void TVolCamDownloader::Queue(std::unique_ptr<TVolCamRequest> request) {
  if (!request) return;
  request->Generation = FGeneration.load();
  FRequests.Push(std::move(request));
}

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
    auto request = FRequests.WaitPopFor(std::chrono::milliseconds(500), worker.CancelFlag());
    if (!request) return;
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
    FResults.Push(std::move(result));
    emit ResultReady();
  })) {
  }
}
