#pragma once
// Fault switches: each one makes the next matching requests misbehave in one way. A switch is
// written "kind[,count=N|always][,rate=P][,target=all|image|probe|eew|other][,ms=N]", for example
// "reset,count=3,target=image", "stall,ms=8000", "garbage-json,count=2", "ntp-lie,ms=2500,always".
//
//   404           answers 404 Not Found (as before publication)
//   500           answers 500 Internal Server Error
//   reset         sends the status line only, then closes the connection with a TCP reset
//   stall         sends nothing for ms (default 15000) milliseconds, then closes
//   truncate      announces the whole body, sends half of it and closes
//   garbage-json  the warning document is not JSON (warning documents only)
//   garbage-page  a 200 whose body is neither the page nor JSON (other requests: history pages, JMA's list)
//   bad-gif       a 200 whose image is the right one with its picture data garbled (images only)
//   huge-gif      a 200 whose small image declares 65535 x 65535 pixels (images only)
//   wrong-size-gif  a 200 with a sound image of another size, 320 x 240 (images only)
//   ntp-lie       the NTP reply is off by ms milliseconds (positive: the server runs ahead)
//   ntp-drop      no NTP reply
//   ntp-unsync    the NTP reply says "not synchronised" (leap indicator 3, stratum 0)
//   ntp-kod       the NTP reply is a kiss-o'-death ("RATE")

#include <QString>
#include <mutex>
#include <optional>
#include <vector>

enum class TSimFaultKind {
  NotFound, ServerError, Reset, Stall, Truncate, GarbageJson, GarbagePage, BadGif, HugeGif, WrongSizeGif,
  NtpLie, NtpDrop, NtpUnsync, NtpKod,
};
// What a request asks for.
// Probe: a monitor image asked for with "Pragma: no-cache", as the clock's delay measurement does.
enum class TSimTarget { Image, Eew, Other, Ntp, Probe };

struct TSimFault {
  TSimFaultKind Kind = TSimFaultKind::NotFound;
  std::optional<TSimTarget> Target;  // nothing: every request the kind applies to
  int Count = 1;                     // requests still to be hit; < 0: no limit
  int RatePercent = 100;             // share of the matching requests that is hit
  int Ms = 0;                        // stall length or NTP error
};

// Nothing, with the reason in error, when the text is not a switch.
std::optional<TSimFault> ParseSimFault(const QString& text, QString* error = nullptr);
QString SimFaultText(const TSimFault& fault);
QString SimTargetName(TSimTarget target);
bool SimFaultApplies(TSimFaultKind kind, TSimTarget target);
// bad-gif, huge-gif, wrong-size-gif: a 200 with an unusable image.
bool IsBadImageFault(TSimFaultKind kind);
// A 200 that cannot be used (a bad image, garbage): the request log marks it "200(<kind>)".
bool IsBadContentFault(TSimFaultKind kind);
QString SimFaultKindName(TSimFaultKind kind);

class TSimFaults {
 public:
  void Add(const TSimFault& fault);
  void Clear();
  // Only the switches of one kind.
  void Clear(TSimFaultKind kind);
  // The first switch that matches the request, counted down; nothing when none hits. A bad-image
  // switch matches only a request about to be answered with its image (imageServed).
  std::optional<TSimFault> Take(TSimTarget target, bool imageServed = true);
  std::vector<TSimFault> Active() const;

 private:
  mutable std::mutex FMutex;
  std::vector<TSimFault> FFaults;
  uint64_t FDraw = 0x2545F4914F6CDD1Dull;  // fixed seed: the same run hits the same requests
};
