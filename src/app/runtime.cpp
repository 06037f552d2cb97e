#include "app/runtime.h"

#include <QDir>

#include "app/tray_icon.h"
#include "common/desktop_notifier.h"
#include "common/globals.h"
#include "common/log.h"
#include "geo/geodesy.h"
#include "geo/map_coords.h"
#include "map/monitor_options.h"
#include "map/monitor_pipeline.h"
#include "options/options.h"
#include "sound/audio.h"
#include "sound/notify_audio.h"
#include "time/ntp_client.h"
#include "time/time_control.h"

TRuntime::TRuntime(TRuntimePlatform platform) {
  // 1. The log, so that everything after it can write to it.
  FLog = std::make_unique<TLog>(AppDir);

  // 2. The settings, corrected where a former version left something behind, then published.
  FOptions = std::make_unique<TOptions>(DefaultIniFilePath(),
                                        platform.Credentials ? platform.Credentials : KeychainCredentialStore());
  SetOptions(FOptions.get());
  ApplyStartSettings();
  FOptions->Publish();
  // The monitor's workers follow every new settings snapshot.
  UseOptionsForMonitor();
  // Desktop notices, for the functions that raise them; each kind on its switch, none while muted.
  FNotificationSink = std::make_unique<TDesktopNotificationSink>();
  FDesktopNotifier = std::make_unique<TDesktopNotifier>(
      [] {
        const TOptionsSnapshot o = Options().Snapshot();
        return TDesktopNotifySwitches{o->Basic.DesktopNotifyEEW(), o->Basic.DesktopNotifyShaking(),
                                      o->Basic.DesktopNotifyHistory(), o->NonUI.AudioMute()};
      },
      *FNotificationSink);
  SetDesktopNotifier(FDesktopNotifier.get());

  // 3. The sound thread, and the voice announcements that feed it.
  FAudio = std::make_unique<TAudio>(
      [] {
        const TOptionsSnapshot o = Options().Snapshot();
        return TAudioConfig{o->NonUI.AudioVolume(), o->NonUI.AudioMute(), o->NonUI.EnabledStartSound(),
                            o->NonUI.StartSoundFile(), o->NonUI.BeepSoundFile()};
      },
      std::move(platform.Player));
  FAudio->Start();
  WriteLog(ltInfo, QStringLiteral("---------- Soriva: Start"));
  TNotifyAudioConfig voice;
  const TOptionsNotification& n = FOptions->Notification();
  for (int i = 0; i < int(voice.Lists.size()); ++i) voice.Lists[i] = n.GetList(i);
  voice.SoundFolder = QDir(AppDir).filePath(QStringLiteral("Sound")) + QLatin1Char('/');
  voice.CountdownFirst = n.CountdownFirst();
  FNotifyAudio = std::make_unique<TNotifyAudio>(voice, FAudio->SoundQueue(), *FAudio);
  FNotifyAudio->Start();

  // 4. The clock correction: NTP sets TimeOffset, and each exchange has the monitor site's delay
  // measured again. The measurement starts first, so the NTP client never reaches an ended one.
  FTimeControl = std::make_unique<TTimeControl>(
      TimeControlBaseUrl(FOptions->KyoshinAccess().ImageFile(), FOptions->KyoshinAccess().BaseURL()), [] {
        const TOptionsSnapshot o = Options().Snapshot();
        return TTimeControlConfig{o->NetAccess.UserAgent(), o->NetAccess.TimeControlTimeOut()};
      });
  FTimeControl->Start();
  FNTPClient = std::make_unique<TNTPClient>(
      [] {
        const TOptionsSnapshot o = Options().Snapshot();
        TSntpConfig c;
        c.Host = o->NetAccess.NTPServerURL();
        c.Port = o->NetAccess.NTPPort();
        return c;
      },
      [timeControl = FTimeControl.get()] { timeControl->NtpSynced(); });
  FNTPClient->Start();

  // 5. The monitor pipeline: lists, information layer, renderer, pollers (disabled until the main
  // page switches the display on), and the home marker it draws.
  FMonitor = std::make_unique<TMonitorPipeline>();
  ApplyLocation();
}

TRuntime::~TRuntime() {
  // The only stop signal of every worker loop and of the log.
  AppClosing = true;
  // 5. The monitor pipeline with its switched functions (pollers before the renderers).
  FMonitor.reset();
  // 4. The clock correction.
  FNTPClient.reset();
  FTimeControl.reset();
  // 3. The voice, then the sound thread, which ends before its queue goes.
  FNotifyAudio.reset();
  FAudio.reset();
  // Every worker that could raise a desktop notice has ended.
  SetDesktopNotifier(nullptr);
  FDesktopNotifier.reset();
  FNotificationSink.reset();
  // 2. The settings are written while the log still takes lines, so a failed save is logged.
  try {
    FOptions->Save();
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.FormDestroy2"), QString::fromUtf8(e.what()));
  }
  // 1. The log thread writes every line queued before closing; the end mark follows them.
  FLog.reset();
  AppendLogRecord(AppDir, TLogRec{CorrectedNow(), ltInfo, QStringLiteral("---------- Soriva: End"), {}});
  // Last the settings model itself (saved above; nothing is left to write).
  SetOptions(nullptr);
  FOptions.reset();
}

void TRuntime::ApplyStartSettings() {
  TOptions& o = *FOptions;
  // An address of the site's former "new/" pages goes back to the site's root.
  if (o.KyoshinAccess().BaseURL() == o.KyoshinAccess().DefaultBaseURL() + QStringLiteral("new/"))
    o.KyoshinAccess().SetBaseURL(o.KyoshinAccess().DefaultBaseURL());
  if (o.NonUI().IsDebug()) {
    DebugMode = true;
    DebugQueue().Reopen();
  }
  NoiseReductionOn = o.KyoshinBasic().NoiseReduction();
  QString startSound = o.NonUI().StartSoundFile();
  if (startSound.contains(QStringLiteral("Beep.mp3"))) {
    startSound.replace(QStringLiteral("Beep.mp3"), QStringLiteral("Beep0.mp3"));
    o.NonUI().SetStartSoundFile(startSound);
  }
  o.NonUI().SetEnabledStartSound(true);
}

void TRuntime::ApplyLocation() {
  const TOptionsLocation& location = FOptions->Location();
  SetUserLocation({location.Point(), location.AmpFactor()});
  FMonitor->MoveHome(LonLatToMapPos(location.Point()));
}

// The early-warning controller, the reaction analysis and the intensity list are not part of the
// program yet: their switches stay off. Each will be created here and handed to the pipeline
// (TMonitorPipeline::SetAnalysis, SetIntensityList), which routes the pollers to it.
bool TRuntime::SwitchEEW() { return false; }
bool TRuntime::SwitchMonitor() { return false; }
bool TRuntime::SwitchShindo() { return false; }
