#pragma once
// Process-wide values. Each is written by one owner and read everywhere; those that threads
// share are atomics.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/date_time.h"

// Folder of the INI file, the logs, Sound/ and the data folders; set once before any thread starts.
extern QString AppDir;

extern std::atomic<bool> AppClosing;
extern std::atomic<bool> DebugMode;
extern std::atomic<bool> TimeShiftOn;
extern std::atomic<bool> NoiseReductionOn;
extern std::atomic<bool> SaveImageRequest;
extern std::atomic<bool> IsStayOnTop;
// A monitor preview (mini window or the main window's inner preview) is visible and must be painted.
extern std::atomic<bool> MiniBoxVisible;

// Clock offset measured by NTP (machine time minus true time) and the publishing lag of the
// monitor site, both in milliseconds.
extern std::atomic<int64_t> TimeOffsetMs;
// Raised by TNTPClient when an exchange first sets TimeOffset.
extern std::atomic<bool> TimeOffsetMeasured;
extern std::atomic<int64_t> KyoshinOffsetMs;
constexpr int64_t DefaultKyoshinOffsetMs = 4000;

inline std::chrono::milliseconds KyoshinOffset() { return std::chrono::milliseconds(KyoshinOffsetMs.load()); }

// The program's "now": Japan time by the machine's clock minus TimeOffset.
TDateTime CorrectedNow();

// EventState: a set of three flags; empty means quiet.
enum TEventFlag : uint8_t {
  esMonitorReaction = 1,
  esEEW = 2,
  esReplayEEW = 4,
};
extern std::atomic<uint8_t> EventState;
inline bool EventStateHas(TEventFlag f) { return EventState.load() & f; }
inline bool EventStateEmpty() { return EventState.load() == 0; }
inline void EventStateInclude(TEventFlag f) { EventState.fetch_or(f); }
inline void EventStateExclude(TEventFlag f) { EventState.fetch_and(uint8_t(~f)); }
