#pragma once
// TTimeControl: measures how long after an image's time stamp the monitor site publishes it and
// sets KyoshinOffset. A measurement runs after each successful NTP exchange (or when forced):
// a coarse then a fine search for the first image not yet published, then polls that second's
// successor every 100 ms until it appears, then the next two seconds every 10 ms and every 2 ms
// from just before each can appear. Any failure puts KyoshinOffset back to 4 s.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/date_time.h"
#include "common/worker.h"

// Asks whether the monitor image of one second exists.
class TImageProbe {
 public:
  enum TResult : uint8_t {
    prExists,   // more than 1024 bytes came back
    prMissing,  // an HTTP error status or a short answer
    prFailed,   // no answer: time-out, refused, reset, cancelled
  };
  virtual ~TImageProbe() = default;
  virtual TResult Probe(TDateTime second) = 0;
};

// NetAccess.UserAgent and NetAccess.TimeControlTimeOut, read at each measurement.
struct TTimeControlConfig {
  QString UserAgent = QStringLiteral("Soriva version 1");
  int TimeoutMs = 1000;
};

// The probe URL template: KyoshinAccess.ImageFile with "(BaseURL)" and "[KyoshinType]" filled in.
QString TimeControlBaseUrl(const QString& imageFile, const QString& baseUrl);
// The URL of one second: "(date)" and "(datetime)" replaced by yyyyMMdd and yyyyMMddhhmmss.
QString ProbeUrl(const QString& baseUrl, TDateTime second);

// The probe over HTTP (one client per measurement, so connections are reused within it).
class THttpImageProbe final : public TImageProbe {
 public:
  THttpImageProbe(QString baseUrl, TTimeControlConfig config, const std::atomic<bool>* cancel);
  ~THttpImageProbe() override;
  TResult Probe(TDateTime second) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

class TTimeControl {
 public:
  using TConfigSource = std::function<TTimeControlConfig()>;
  using TProbeFactory = std::function<std::unique_ptr<TImageProbe>()>;

  // Probes over HTTP at baseUrl (see TimeControlBaseUrl).
  TTimeControl(QString baseUrl, TConfigSource config);
  // Probes with what the factory makes, one probe per measurement.
  explicit TTimeControl(TProbeFactory probes);
  ~TTimeControl();
  TTimeControl(const TTimeControl&) = delete;
  TTimeControl& operator=(const TTimeControl&) = delete;

  // Puts KyoshinOffset to 4 s and starts the thread.
  void Start();
  // The NTP clock was set: measure again.
  void NtpSynced();
  // Measure at once, whatever NTP did.
  void ForceNow();
  void SetEnabled(bool enabled);
  bool Enabled() const;

  // One measurement on the calling thread; publishes and returns true on success.
  bool DoNow();
  // Measurements finished by the thread.
  int MeasurementCount() const { return FMeasurements.load(); }
  const QString& BaseUrl() const { return FBaseUrl; }

 private:
  void Execute();
  // Enabled, and forced or after an NTP exchange.
  bool Due() const;
  void ResetOffset();
  void Publish(int64_t differMs);
  bool Stopping() const;
  // Waits 100 ms on the replaceable clock; false when stopping.
  bool Pause();
  // Steps t by step until an image is missing or t passes end; false when none is missing or on failure.
  bool FindMissing(TImageProbe& probe, TDateTime& t, TDateTime end, std::chrono::milliseconds step);
  // Corrected times just before the poll that found an image and before the one before it.
  struct TPollWindow {
    TDateTime Missing, Found;
  };
  // Polls second every step from the corrected time from until it exists. False when it was there
  // at once, did not come within a few steps, or the probe failed.
  bool PollFrom(TImageProbe& probe, TDateTime second, TDateTime from, std::chrono::milliseconds step,
                TPollWindow& window);

  QString FBaseUrl;
  TProbeFactory FProbes;
  mutable std::mutex FMutex;
  bool FEnabled = true;
  bool FForceNow = false;
  bool FSynced = false;
  std::atomic<int> FMeasurements{0};
  TWorker FWorker{QStringLiteral("TTimeControl")};
};
