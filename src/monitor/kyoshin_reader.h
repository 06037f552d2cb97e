#pragma once
// The per-image work of a monitor poller, free of threads and network: the image address, the
// access timing, the running averages and the reading of every station from one picture.

#include <QImage>
#include <QString>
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

// When to ask for an image, learnt from the site's answers. The measured publishing delay is one
// sample of a time that varies from second to second, so the first request aims at the middle of
// the recent publications: an image that was there at the first request moves the aim a little
// earlier, a 404 a little later, and about half the images come at once, the others at a retry.
// A 404 is asked again after the retry wait, twice at most. The wait shrinks while the first retry
// finds the image and grows when it takes the second retry or none, so it follows the spread of
// the publication; it stays within a quarter of the safety delay, and the aim within half of it,
// so an image is fetched on time when it comes no more than the safety delay after the measured
// delay.
class TAskTiming {
 public:
  static constexpr int MaxRetries = 2;
  static constexpr int MarginMs = 10;     // the first aim: just after the measured delay
  static constexpr int AimStepMs = 2;     // one image moves the aim this much
  static constexpr int ShrinkStepMs = 1;  // a retry that found the image
  static constexpr int GrowStepMs = 4;    // an image that needed both retries or never came

  explicit TAskTiming(int safetyDelayMs = 100) { SetSafetyDelay(safetyDelayMs); }
  // A new safety delay keeps the aim and the wait where they can be.
  void SetSafetyDelay(int safetyDelayMs);
  // Added to the measured delay for the first request.
  int AimMs() const { return FAimMs; }
  std::chrono::milliseconds RetryWait() const { return std::chrono::milliseconds(FRetryMs); }
  // An image came after this many 404s (0: at the first request).
  void Learn(int notFoundBefore);
  // No image after every retry: published later than the retries reach, or never; the aim moves
  // later and the wait grows (a second that is never published moves them only a step).
  void LearnMissing();

 private:
  int FSafetyDelayMs = 0;
  int FAimMs = MarginMs;
  int FRetryMs = INT32_MAX;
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
