#pragma once
// The per-image work of a monitor poller, free of threads and network: the image address, the
// access timing, the running averages and the reading of every station from one picture.

#include <QImage>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "geo/color_scale.h"
#include "common/date_time.h"
#include "common/records.h"

// Every "(BaseURL)" (any case) replaced by base.
QString ReplaceBaseUrl(const QString& templ, const QString& base);
// The address of one image: "(date)", "(datetime)", "[KyoshinType]" and "[lmoniID]" filled in.
QString KyoshinImageUrl(const QString& templ, TDateTime imageTime, TKyoshinIndex index, const QString& lmoniId = {});

struct TImageTiming {
  TDateTime ImageTime;   // stamp of the image to fetch
  TDateTime AccessTime;  // corrected local time at which to request it
};
// The next image is the one of the second before now - offset - aim, plus one second (sixty while
// the poller is disabled); it is requested offset + aim after its stamp (aim may be negative).
TImageTiming NextImageTiming(TDateTime correctedNow, std::chrono::milliseconds kyoshinOffset, bool enabled,
                             int aimMs);

// Where one poller's requests sit among those of the pollers that share a site
// (TPublicationWatch): its rank and how many there are.
struct TAskPlace {
  int Index = 0;
  int Count = 1;
  bool operator==(const TAskPlace&) const = default;
};

// When to ask for an image, learnt from the site's answers. The site publishes each second some
// time after the measured publishing delay, varying from second to second within a window. One
// image gets Requests() requests at most (the first and its retries after a 404). Alone, request k
// before the last is sent at the (k + 1) / Requests() quantile of the recent publications: a
// tracker that moves a step after each image, earlier when the image was there by that request,
// later when not. Pollers that share a site interleave: with n of them, the requests before the
// last of all of them cut the window into (Requests() - 1) n + 1 even shares, and the poller of
// rank i takes the quantiles (k n + i + 1) / ((Requests() - 1) n + 1).
// The steps are large at first and shrink as images are learnt; a tracker that keeps moving one
// way (the site or the measured delay moved) makes its steps grow, and a missed image moves every
// tracker several steps. The last request goes past the window's end: the last tracker plus the
// shares still above it (of the trackers' spacing), the last one widened while the steps are large
// (it narrows only a step at a time), and a margin, so an image published within the window is not
// missed. For a window of W ms the requests of all the pollers come about W / ((Requests() - 1) n
// + 1) apart: the lowest wait at the 95th percentile that this budget allows for publications
// spread evenly over the window.
// KyoshinBasic.SafetyDelay is the retry budget: no request later than the measured delay plus it.
// Requests may go up to MaxEarlyMs before the measured delay, which can come out late.
class TAskTiming {
 public:
  static constexpr int MinRequests = 3;  // two trackers at least: their spacing places the last
  static constexpr int MaxRequests = 4;
  static constexpr int MarginMs = 3;         // the last request past the window's estimated end
  static constexpr double EndStretch = 1.25; // the last spacing, widened for the trackers' noise
  static constexpr double StepMs = 0.1;      // a tracker's step, times its quantile's share
  static constexpr double FirstStepMs = 2;   // the step of the first image, shrinking to StepMs
  static constexpr int SettleImages = 60;    // with each this many images learnt
  static constexpr int MaxBoost = 16;        // trackers moving one way long grow their step this far
  static constexpr int MissBoost = 8;        // and a missed image moves them this many steps
  static constexpr int MaxEarlyMs = 500;     // the measured delay can come out late, not by this much

  // requests: TMonitorSettings::RequestsPerImage, within MinRequests and MaxRequests.
  TAskTiming(int safetyDelayMs, int requests);
  // A new safety delay pulls the requests within its bounds.
  void SetSafetyDelay(int safetyDelayMs);
  // The measured delay the requests hold against moved by -ms (it was measured again): every
  // request moves by ms, so that it keeps its time on the site's seconds.
  void Shift(double ms);
  // A new place moves the trackers to its quantiles along the window they have learnt.
  void SetPlace(TAskPlace place);
  TAskPlace Place() const { return FPlace; }
  int Requests() const { return FRequests; }
  static int RequestsWithin(int requests) { return std::clamp(requests, MinRequests, MaxRequests); }
  // Request k (0: the first) of an image, in ms after the measured delay.
  int AskMs(int k) const;
  // An image came after this many 404s (0: at the first request).
  void Learn(int notFoundBefore);
  // No image after every request: published later than the last request, or never.
  void LearnMissing() { Learn(FRequests); }

 private:
  struct TTracker {
    double AtMs = 0;
    int Run = 0;  // moves the same way in a row, signed
  };
  void Clamp();
  // The quantile of the publications that tracker k follows.
  double Quantile(int k) const;
  // The shares' width: the trackers' spacing over the shares between them.
  double Spacing() const;

  int FSafetyDelayMs = 0;
  int FRequests = MinRequests;
  TAskPlace FPlace;
  int FLearnt = 0;
  double FSpacingMs = 0;
  double FStepMs = FirstStepMs;  // the step of the next image
  std::array<TTracker, MaxRequests - 1> FTrackers{};
};

// Two running sums per station that accumulate the same quiet samples; one of them is read, and
// each switch empties the one read and starts reading the other, so the buffer read always holds
// between one and two switch periods of samples.
class TAverageCells {
 public:
  struct TCell {
    int32_t Sum[2] = {0, 0};
    int32_t Count[2] = {0, 0};
  };
  void Resize(int stations) { FCells.assign(size_t(std::max(stations, 0)), TCell{}); }
  int Size() const { return int(FCells.size()); }
  // Both buffers emptied, buffer 0 read.
  void Reset();
  // The buffer read is emptied and the other one is read from now on.
  void Switch();
  int Selected() const { return FSelected; }
  void Add(int station, int scale);
  // The average of the buffer read; fallback when it holds no sample.
  float Average(int station, float fallback) const;
  const TCell& Cell(int station) const { return FCells[size_t(station)]; }

 private:
  std::vector<TCell> FCells;
  int FSelected = 0;
};

struct TReadParams {
  int MaxColorError = 700;  // grey stations tolerated
  int NRMin = 8;            // lowest level that may count as reacting
  bool ReactedByInc = true;
  int Threshold = 8;        // increment over the rounded average, or the absolute level
  bool FreezeAverages = false;  // an event is in progress: the averages take no samples
  // Every station keeps its plain level (NRScale = Scale, not reacting); no averages are touched.
  bool PlainLevels = false;
};

enum class TReadResult { Ok, TooManyGrey, OutsideImage, Stopped };

// Reads every station of list from image (any format) into Color, Scale, NRScale, Average and
// Reacted. A station whose pixel is grey keeps no reading: Scale 255, NRScale 0, not reacting.
// A station pixel outside the picture fails the whole image (the site sent another picture).
TReadResult ReadStations(const QImage& image, TKMList& list, TDateTime imageTime, TKyoshinIndex index,
                         const TColorScale& scale, TAverageCells& averages, const TReadParams& params,
                         const std::atomic<bool>* stop = nullptr);

// Where a filled list goes.
enum class TRoute { DisplayAndCopy, Display, Queue, Pool };
// type A or B: switchOn is MonitorAnalyzeOn (A) or ShindoOn (B), shownIsMine that the index on
// display is the poller's own kind; types C and L go to the display unless the slider shows the past.
TRoute RouteFor(TKyoshinType type, bool switchOn, bool shownIsMine, bool timeShiftOn);
