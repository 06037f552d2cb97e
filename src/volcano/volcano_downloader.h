#pragma once
// TVolCamDownloader: four workers that share one request queue and one result queue. Every request
// carries the id of the camera that asked and the generation it was asked in; Purge() drops the
// queued requests and starts a new generation, so that answers of requests already running can be
// told apart and dropped by the taker. Each result raises ResultReady on the owner's thread (a
// queued signal); the owner takes results with TakeResult() there.

#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/handover.h"
#include "common/http_client.h"
#include "common/worker.h"

struct TVolCamRequest {
  int CameraId = 0;         // the asking camera's number; 0 = the camera list
  int64_t Generation = 0;   // set by Queue()
  TDateTime PictureTime;    // zero for page requests, the picture's time for pictures
  THttpRequest Http;
};

struct TVolCamResult {
  int CameraId = 0;
  int64_t Generation = 0;
  TDateTime PictureTime;
  bool Ok = false;
  QByteArray Body;  // empty unless Ok
  QString Error;    // the failure, for the log
};

class TVolCamDownloader : public QObject {
  Q_OBJECT
 public:
  static constexpr int WorkerCount = 4;

  explicit TVolCamDownloader(QObject* parent = nullptr);
  // Stops the workers; queued requests and results go with the object.
  ~TVolCamDownloader() override;

  // Queues a request under the current generation.
  void Queue(std::unique_ptr<TVolCamRequest> request);
  // Drops every queued request and result and starts a new generation.
  void Purge();
  int64_t Generation() const { return FGeneration.load(); }
  // The oldest result, or null.
  std::unique_ptr<TVolCamResult> TakeResult() { return FResults.Pop(); }
  int QueuedRequests() const { return FRequests.Count(); }

 signals:
  void ResultReady();

 private:
  void Execute(TWorker& worker);

  std::atomic<int64_t> FGeneration{1};
  THandOverList<TVolCamRequest> FRequests;
  THandOverList<TVolCamResult> FResults;
  std::vector<std::unique_ptr<TWorker>> FWorkers;
};
