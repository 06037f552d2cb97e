#pragma once
// TRuntime: everything the program runs besides its windows, started in one order and stopped in
// the reverse order (runtime.cpp reads top to bottom): the log, the settings, the sound thread and
// the voice announcements, the clock correction and the monitor pipeline. The switched functions
// (early warning, reaction analysis, intensity list) are its too. The windows are created after it
// and destroyed before it, and receive references to what they show and change.

#include <memory>

#include "eew/eew_ctrl.h"
#include "options/credential_store.h"
#include "sound/media_player.h"

class TAudio;
class TDesktopNotifier;
class THeartbeatFile;
class THookRunner;
class TNotificationSink;
class TLog;
class TMonitorPipeline;
class TNotifyAudio;
class TNTPClient;
class TOptions;
class TReactionActions;
class TTimeControl;

// What the runtime takes from the desktop; tests put stand-ins here.
struct TRuntimePlatform {
  std::unique_ptr<TMediaPlayer> Player;           // null: Qt Multimedia
  std::shared_ptr<TCredentialStore> Credentials;  // null: the system keyring
};

class TRuntime {
 public:
  explicit TRuntime(TRuntimePlatform platform = {});
  ~TRuntime();
  TRuntime(const TRuntime&) = delete;
  TRuntime& operator=(const TRuntime&) = delete;

  TOptions& Settings() { return *FOptions; }
  TAudio& Audio() { return *FAudio; }
  TNotifyAudio& NotifyAudio() { return *FNotifyAudio; }
  TMonitorPipeline& Monitor() { return *FMonitor; }

  // The home point of the estimates and of the map marker, from the location settings.
  void ApplyLocation();

  // The switches of the functions that run only while on; each returns whether it is now on.
  bool SwitchEEW();
  // The early warning on or off (the controller is created or destroyed); whether it is now on.
  bool SetEEW(bool on);
  bool EEWOn() const { return bool(FEEW); }
  TEEWCtrl* EEW() const { return FEEW.get(); }
  // What the warning mode does to the windows, posted to gui (an object of the GUI thread that
  // outlives the early warning); used by the controllers created after the call.
  void SetEEWModeHooks(TEEWModeHooks hooks, QObject* gui);
  // The warning's colours and spans from the settings now (the replayed warning draws with them).
  static TEEWSettingsPtr EEWSettingsNow();
  bool SwitchMonitor();
  bool SwitchShindo();
  // What a reaction episode does to the windows; set once the windows exist (null: nothing).
  void SetReactionActions(std::shared_ptr<TReactionActions> actions);

 private:
  void ApplyStartSettings();

  std::unique_ptr<TLog> FLog;
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TAudio> FAudio;
  std::unique_ptr<TNotifyAudio> FNotifyAudio;
  std::unique_ptr<TTimeControl> FTimeControl;
  std::unique_ptr<TNTPClient> FNTPClient;
  std::unique_ptr<TMonitorPipeline> FMonitor;
  std::shared_ptr<TReactionActions> FReactionActions;
  TEEWModeHooks FEEWModeHooks;
  QObject* FEEWGui = nullptr;
  std::unique_ptr<TEEWCtrl> FEEW;
  std::unique_ptr<TNotificationSink> FNotificationSink;
  std::unique_ptr<TDesktopNotifier> FDesktopNotifier;
  std::unique_ptr<THeartbeatFile> FHeartbeat;
  std::unique_ptr<THookRunner> FHookRunner;
};
