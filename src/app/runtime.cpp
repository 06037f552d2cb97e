#include "app/runtime.h"

#include <QDir>

#include "app/tray_icon.h"
#include "common/desktop_notifier.h"
#include "common/heartbeat_file.h"
#include "common/globals.h"
#include "common/log.h"
#include "geo/geodesy.h"
#include "hooks/hook_runner.h"
#include "geo/map_coords.h"
#include "geo/tables.h"
#include "map/monitor_options.h"
#include "map/monitor_pipeline.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/monitor_state.h"
#include "monitor/shindo_alalyze.h"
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
  // The user's hook actions, on their own worker; off while the list is empty.
  FHookRunner = std::make_unique<THookRunner>(LoadHookActions(HookFilePath()));
  SetHookRunner(FHookRunner.get());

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

  // The workers' heartbeat for a soak run.
  if (const QString path = qEnvironmentVariable("SORIVA_HEARTBEAT_FILE"); !path.isEmpty())
    FHeartbeat = std::make_unique<THeartbeatFile>(path);
}

TRuntime::~TRuntime() {
  // The only stop signal of every worker loop and of the log.
  AppClosing = true;
  // 6. The early warning, which announces through the voice and shows the map's view.
  FEEW.reset();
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
  SetHookRunner(nullptr);
  FHookRunner.reset();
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

void TRuntime::SetReactionActions(std::shared_ptr<TReactionActions> actions) { FReactionActions = std::move(actions); }

// Each switch creates its function and hands it to the pipeline, which routes the pollers to it,
// or takes it back (ending its thread).
bool TRuntime::SwitchMonitor() {
  try {
    if (FMonitor->AnalysisOn()) {
      FMonitor->SetAnalysis(nullptr);
      return false;
    }
    auto analysis = std::make_unique<TKyoshinAnalyze>(FMonitor->Queues(), &FAudio->SoundQueue(), FReactionActions,
                                                      PreparePrefData());
    FMonitor->SetAnalysis(std::make_unique<TConsumerOf<TKyoshinAnalyze>>(std::move(analysis)));
    return true;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.SwitchMonitor"), QString::fromUtf8(e.what()));
    return false;
  }
}

bool TRuntime::SwitchShindo() {
  try {
    if (FMonitor->IntensityListOn()) {
      FMonitor->SetIntensityList(nullptr);
      return false;
    }
    auto list = std::make_unique<TShindoAlalyze>(FMonitor->Queues(), PreparePrefData());
    FMonitor->SetIntensityList(std::make_unique<TConsumerOf<TShindoAlalyze>>(std::move(list)));
    return true;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.SwitchShindo"), QString::fromUtf8(e.what()));
    return false;
  }
}

void TRuntime::ApplyLocation() {
  const TOptionsLocation& location = FOptions->Location();
  SetUserLocation({location.Point(), location.AmpFactor()});
  FMonitor->MoveHome(LonLatToMapPos(location.Point()));
}

namespace {
TEEWSettings EEWSettings(const TOptionsData& o) {
  TEEWSettings s;
  s.PWaveVisible = o.EEW.PWaveVisible();
  s.PWaveColor = o.EEW.PWaveColor();
  s.PWaveBlend = o.EEW.PWaveBlend();
  s.SWaveVisible = o.EEW.SWaveVisible();
  s.SWaveColor = o.EEW.SWaveColor();
  s.SWaveBlend = o.EEW.SWaveBlend();
  s.AfterEachReport = o.EEW.AfterEachReport();
  s.AfterLastReport = o.EEW.AfterLastReport();
  s.AfterSWaveReached = o.EEW.AfterSWaveReached();
  s.AfterLastUpdate = o.EEW.AfterLastUpdate();
  s.MoveAndZoomMap = o.EEW.MoveAndZoomMap();
  s.Wakeup = o.EEW.Wakeup();
  s.MiniWinClose = o.EEW.MiniWinClose();
  s.StayOnTop = o.EEW.StayOnTop();
  const TOptionsEEWPanel& p = o.EEWPanel;
  s.ShindoColors = {p.Shindo0(), p.Shindo1(), p.Shindo2(), p.Shindo3(),
                    p.Shindo4(), p.Shindo5(), p.Shindo6(), p.Shindo7()};
  s.MagnitudeColors = {p.Magnitude0(), p.Magnitude1(), p.Magnitude2(), p.Magnitude3(), p.Magnitude4(),
                       p.Magnitude5(), p.Magnitude6(), p.Magnitude7(), p.Magnitude8(), p.Magnitude9()};
  s.LPEShindoColors = {p.LPEShindo0(), p.LPEShindo1(), p.LPEShindo2(), p.LPEShindo3(), p.LPEShindo4()};
  s.ShindoType = p.ShindoType();
  s.NormalBackColor = p.NormalBackColor();
  s.TrainingBackColor = p.TrainingBackColor();
  s.NormalTitleBackColor = p.NormalTitleBackColor();
  s.CancelTitleBackColor = p.CancelTitleBackColor();
  s.AlertTitleBackColor = p.AlertTitleBackColor();
  s.TitleFontColor = p.TitleFontColor();
  s.InfoFontColor = p.InfoFontColor();
  s.TimeBackColor = p.TimeBackColor();
  s.NormalTimeFontColor = p.NormalTimeFontColor();
  s.NGTimeFontColor = p.NGTimeFontColor();
  const TOptionsNotification& n = o.Notification;
  for (int i = 0; i < TOptionsNotification::LevelCount; ++i) {
    s.Lists[size_t(i)] = n.GetList(i);
    s.Values[size_t(i)] = n.GetThreshold(i);
    s.Volumes[size_t(i)] = n.GetVolume(i);
    s.Audio[size_t(i)] = n.GetAudio(i);
  }
  return s;
}
}  // namespace

TEEWSettingsPtr TRuntime::EEWSettingsNow() { return std::make_shared<const TEEWSettings>(EEWSettings(*Options().Snapshot())); }

void TRuntime::SetEEWModeHooks(TEEWModeHooks hooks, QObject* gui) {
  FEEWModeHooks = std::move(hooks);
  FEEWGui = gui;
}

bool TRuntime::SwitchEEW() { return SetEEW(!FEEW); }

bool TRuntime::SetEEW(bool on) {
  if (!on) {
    FEEW.reset();
    return false;
  }
  if (FEEW) return true;
  TEEWCtrlConfig c;
  // The snapshot is turned into the controller's settings again only when it changed.
  c.Settings = [last = TOptionsSnapshot(), settings = TEEWSettingsPtr()]() mutable {
    const TOptionsSnapshot now = Options().Snapshot();
    if (now != last || !settings) {
      last = now;
      settings = std::make_shared<const TEEWSettings>(EEWSettings(*now));
    }
    return settings;
  };
  c.View = [] {
    const TMapViewState view = MapView.Get();
    return TCircleView{view.MapRect, view.MapZoom};
  };
  const TOptionsSnapshot sources = Options().Snapshot();
  c.Feed = sources->EEW.MonitorFeed();
  if (sources->EEW.RelayP2P()) c.Relays.push_back({TEEWRelayKind::P2P, sources->EEW.RelayP2PURL()});
  if (sources->EEW.RelayWolfx()) c.Relays.push_back({TEEWRelayKind::Wolfx, sources->EEW.RelayWolfxURL()});
  c.FeedSettings = [] {
    const TOptionsSnapshot o = Options().Snapshot();
    return std::make_shared<const TEEWFeedSettings>(TEEWFeedSettings{
        o->KyoshinAccess.BaseURL(), o->KyoshinAccess.EEW(), o->NetAccess.UserAgent(), o->NetAccess.KyoshinTimeOut()});
  };
  c.Mode = FEEWModeHooks;
  c.Gui = FEEWGui;
  c.Voice = &FNotifyAudio->VoiceQueue();
  c.Panel = &EEWPanelBitmap;
  c.Layer = &EEWLayerBitmap;
  FEEW = std::make_unique<TEEWCtrl>(std::move(c));
  FEEW->Start();
  return true;
}

