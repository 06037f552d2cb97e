#pragma once
// Process-wide values. Each is written by the one owner named beside it and read everywhere;
// those that threads share are atomics. They live here, not beside their writers, because the
// writers sit in libraries above the readers (common is read by every library).

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/date_time.h"

// Folder of the INI file, the logs, Sound/ and the data folders; set once by main() before any
// thread starts.
extern QString AppDir;

// Raised once when the program begins to close (TMainForm's close, TRuntime's end); never lowered.
extern std::atomic<bool> AppClosing;
// NonUI.IsDebug, set by TRuntime at start.
extern std::atomic<bool> DebugMode;
// The time slider shows the past; written by TTimeSlider on the GUI thread.
extern std::atomic<bool> TimeShiftOn;
// The noise-reduction switch; written on the GUI thread (TRuntime at start, TQuickSettingsPopup).
extern std::atomic<bool> NoiseReductionOn;
// Raised by TQuickSettingsPopup, taken (cleared) by the poller that saves the next image.
extern std::atomic<bool> SaveImageRequest;
// Written by SetStayOnTop (platform.cpp).
extern std::atomic<bool> IsStayOnTop;
// A monitor preview (mini window or the main window's inner preview) is visible and must be
// painted; written by TWindowStateMachine.
extern std::atomic<bool> MiniBoxVisible;

// Clock offset measured by NTP (machine time minus true time), in milliseconds; written by
// TNTPClient, which then announces the correction (AnnounceClockCorrection).
extern std::atomic<int64_t> TimeOffsetMs;
// Raised by TNTPClient when an exchange first sets TimeOffset.
extern std::atomic<bool> TimeOffsetMeasured;
// The publishing lag of the monitor site in milliseconds; written by TTimeControl through
// PublishKyoshinOffset (kyoshin_offset_follower.h), which also notes the clock it holds against.
extern std::atomic<int64_t> KyoshinOffsetMs;
constexpr int64_t DefaultKyoshinOffsetMs = 4000;

inline std::chrono::milliseconds KyoshinOffset() { return std::chrono::milliseconds(KyoshinOffsetMs.load()); }

// The program's "now": Japan time by the machine's clock minus TimeOffset.
TDateTime CorrectedNow();
// The corrected clock against the monotonic one, in milliseconds; it changes only when the
// corrected clock steps (TimeOffset or the machine's clock set).
int64_t CorrectedSkewMs();

// EventState: a set of three flags; empty means quiet. Each flag is written by its own part (the
// reaction analysis, the early-warning controller, the replayed warning TVirtualEEW).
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
