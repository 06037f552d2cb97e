/*
 * Gives the rest of the program typed access to its settings, one class per category, all built on
 * TOptionsItemList. An accessor holds no value of its own: it passes a fixed item number to the
 * base class, which is asked for the current or the default value in the type the accessor names.
 * That number ties the getter, setter and default of a setting together, and it has to match the
 * item's place in the category's block. Most accessors pass the value on untouched; range checks
 * are made for the monitor index, the prefecture sensitivities, the map views and the notification
 * levels. TOptionsMapPos also keeps parsed records beside its item texts.
 */
#pragma once
// The settings categories. Each declares its items as a block of item strings (see
// options_categories.cpp) and reads them through typed accessors: Name() reads the item,
// SetName() changes it in memory (only where code sets it), DefaultName() reads its default.

#include <QPointF>
#include <memory>
#include <vector>

#include "common/records.h"
#include "options/options_item_list.h"

// Window positions and state, the last monitor index, the sound settings and the slider's last time.
class TOptionsNonUI : public TOptionsItemList {
 public:
  // Items 0 to 15 are used without a gap, and each has a getter, a setter and a default. The
  // numbers are literals repeated in all three accessors, so moving an item in the block means
  // changing three lines here, and inserting one in the middle shifts all that follow.
  TOptionsNonUI();

  // The positions are plain signed numbers and are not bounded here. On a desktop with several
  // monitors a window left of or above the primary one has negative coordinates, so a negative
  // value must not be taken for "not set".
  int FormLeft() const { return GetInt(0); }
  void SetFormLeft(int value) { SetInt(0, value); }
  int DefaultFormLeft() const { return DefaultInt(0); }
  int FormTop() const { return GetInt(1); }
  void SetFormTop(int value) { SetInt(1, value); }
  int DefaultFormTop() const { return DefaultInt(1); }
  int MiniWinLeft() const { return GetInt(2); }
  void SetMiniWinLeft(int value) { SetInt(2, value); }
  int DefaultMiniWinLeft() const { return DefaultInt(2); }
  int MiniWinTop() const { return GetInt(3); }
  void SetMiniWinTop(int value) { SetInt(3, value); }
  int DefaultMiniWinTop() const { return DefaultInt(3); }
  // Unlike the monitor index below, the window state is handed out as the raw stored number, so a
  // caller that turns it into an enumeration has to check its range first.
  int LastWindowState() const { return GetInt(4); }
  void SetLastWindowState(int value) { SetInt(4, value); }
  int DefaultLastWindowState() const { return DefaultInt(4); }
  // Stored as the ordinal of the monitor index.
  TKyoshinIndex LastIndex() const { return ToKyoshinIndex(GetInt(5), DefaultInt(5)); }
  // Writes the ordinal without a check, because the range is tested on reading. The stored number
  // depends on the order of the enumerators in TKyoshinIndex: reordering them would make a saved
  // value select another monitor index.
  void SetLastIndex(TKyoshinIndex value) { SetInt(5, int(value)); }
  // The default goes through the same check as the current value. There is no further default to
  // fall back on here, so ordinal 0 takes its place if the default is out of range.
  TKyoshinIndex DefaultLastIndex() const { return ToKyoshinIndex(DefaultInt(5), 0); }
  int KyoshinListCount() const { return GetInt(6); }
  void SetKyoshinListCount(int value) { SetInt(6, value); }
  int DefaultKyoshinListCount() const { return DefaultInt(6); }
  bool IsDebug() const { return GetBool(7); }
  void SetIsDebug(bool value) { SetBool(7, value); }
  bool DefaultIsDebug() const { return DefaultBool(7); }
  // Volume and mute are two separate items. AudioVolume() returns the same number whether
  // AudioMute() is on or off, so code that plays a sound has to read both, and unmuting brings
  // back the old volume with nothing to restore.
  float AudioVolume() const { return GetSingle(8); }
  void SetAudioVolume(float value) { SetSingle(8, value); }
  float DefaultAudioVolume() const { return DefaultSingle(8); }
  bool AudioMute() const { return GetBool(9); }
  void SetAudioMute(bool value) { SetBool(9, value); }
  bool DefaultAudioMute() const { return DefaultBool(9); }
  // The file name is returned whether or not the start sound is enabled; EnabledStartSound() is
  // item 12 and has to be asked separately.
  QString StartSoundFile() const { return GetStr(10); }
  void SetStartSoundFile(const QString& value) { SetStr(10, value); }
  QString DefaultStartSoundFile() const { return DefaultStr(10); }
  QString BeepSoundFile() const { return GetStr(11); }
  void SetBeepSoundFile(const QString& value) { SetStr(11, value); }
  QString DefaultBeepSoundFile() const { return DefaultStr(11); }
  bool EnabledStartSound() const { return GetBool(12); }
  void SetEnabledStartSound(bool value) { SetBool(12, value); }
  bool DefaultEnabledStartSound() const { return DefaultBool(12); }
  // The time is kept as text and is not parsed here. Reader and writer have to agree on its
  // format, and the reader has to cope with text that is no time.
  QString SliderLastTime() const { return GetStr(13); }
  void SetSliderLastTime(const QString& value) { SetStr(13, value); }
  QString DefaultSliderLastTime() const { return DefaultStr(13); }
  bool MainExpanderOpen() const { return GetBool(14); }
  void SetMainExpanderOpen(bool value) { SetBool(14, value); }
  bool DefaultMainExpanderOpen() const { return DefaultBool(14); }
  // This switch is not consulted by FormLeft() and FormTop(), which return the stored position
  // either way. The code that places the window has to decide whether to use it.
  bool KeepFormPos() const { return GetBool(15); }
  void SetKeepFormPos(bool value) { SetBool(15, value); }
  bool DefaultKeepFormPos() const { return DefaultBool(15); }

 private:
  // Turns a stored number into a monitor index. A settings value can be any integer, and casting
  // one outside the enumeration would hand callers an index that matches no enumerator. The
  // fallback is returned as given, without a check of its own, so LastIndex() relies on the
  // default of item 5 being a valid ordinal.
  static TKyoshinIndex ToKyoshinIndex(int value, int fallback) {
    // The valid ordinals run from 0 to KyoshinIndexCount - 1. So -1 fails the first test and
    // KyoshinIndexCount itself fails the second, and both give the fallback, while 0 passes and is
    // returned as it is.
    return TKyoshinIndex(value >= 0 && value < KyoshinIndexCount ? value : fallback);
  }
};

// Start-up switches, map panning, the mini-window size and the add-ons.
class TOptionsBasic : public TOptionsItemList {
 public:
  // The item numbers used below are not consecutive: 0, 6, 9, 13, 15 and 19 have no accessor. They
  // still count in the numbering, so the gaps must stay when an accessor is added or moved.
  TOptionsBasic();

  // Items 1 to 5 are five independent start-up switches. Setting one changes neither the others
  // nor the running state of the part it names; it is only a stored value.
  bool KyoshinAutoStart() const { return GetBool(1); }
  void SetKyoshinAutoStart(bool value) { SetBool(1, value); }
  bool DefaultKyoshinAutoStart() const { return DefaultBool(1); }
  bool MonitorMonitorAutoStart() const { return GetBool(2); }
  void SetMonitorMonitorAutoStart(bool value) { SetBool(2, value); }
  bool DefaultMonitorMonitorAutoStart() const { return DefaultBool(2); }
  bool EEWAutoStart() const { return GetBool(3); }
  void SetEEWAutoStart(bool value) { SetBool(3, value); }
  bool DefaultEEWAutoStart() const { return DefaultBool(3); }
  bool EqHistAutoStart() const { return GetBool(4); }
  void SetEqHistAutoStart(bool value) { SetBool(4, value); }
  bool DefaultEqHistAutoStart() const { return DefaultBool(4); }
  bool ShindoAutoStart() const { return GetBool(5); }
  void SetShindoAutoStart(bool value) { SetBool(5, value); }
  bool DefaultShindoAutoStart() const { return DefaultBool(5); }
  bool MoveMapByPan() const { return GetBool(7); }
  void SetMoveMapByPan(bool value) { SetBool(7, value); }
  bool DefaultMoveMapByPan() const { return DefaultBool(7); }
  int MiniWinFactor() const { return GetInt(8); }
  void SetMiniWinFactor(int value) { SetInt(8, value); }
  int DefaultMiniWinFactor() const { return DefaultInt(8); }
  bool MailEnabled() const { return GetBool(10); }
  void SetMailEnabled(bool value) { SetBool(10, value); }
  bool DefaultMailEnabled() const { return DefaultBool(10); }
  bool TwitterBotEnabled() const { return GetBool(11); }
  void SetTwitterBotEnabled(bool value) { SetBool(11, value); }
  bool DefaultTwitterBotEnabled() const { return DefaultBool(11); }
  bool LiveCameraEnabled() const { return GetBool(12); }
  void SetLiveCameraEnabled(bool value) { SetBool(12, value); }
  bool DefaultLiveCameraEnabled() const { return DefaultBool(12); }
  // The product page that announces the newest version; empty turns the check off.
  QString VersionCheckURL() const { return GetStr(14); }
  // There is no separate on/off item for the check. Storing an empty text is how it is turned off,
  // so an empty value is a valid choice and must not be replaced by the default.
  void SetVersionCheckURL(const QString& value) { SetStr(14, value); }
  QString DefaultVersionCheckURL() const { return DefaultStr(14); }
  // Desktop notifications, each kind on its own switch.
  bool DesktopNotifyEEW() const { return GetBool(16); }
  // The three notification switches have no Default accessor in this class. Code that resets them
  // has to read the defaults of items 16, 17 and 18 in another way, or such accessors have to be
  // added.
  void SetDesktopNotifyEEW(bool value) { SetBool(16, value); }
  bool DesktopNotifyShaking() const { return GetBool(17); }
  void SetDesktopNotifyShaking(bool value) { SetBool(17, value); }
  bool DesktopNotifyHistory() const { return GetBool(18); }
  void SetDesktopNotifyHistory(bool value) { SetBool(18, value); }
  // Desktop: an autostart entry while on; the scale of the windows in per cent.
  bool StartAtLogin() const { return GetBool(20); }
  // Changes the stored switch and nothing else. The autostart entry itself has to be created or
  // removed by the code that acts on the setting.
  void SetStartAtLogin(bool value) { SetBool(20, value); }
  // A whole number in per cent, so 150 stands for 1.5 times the normal size. A caller has to
  // divide by 100.0: the integer division 150 / 100 would give 1 and lose the enlargement.
  int MainWinScale() const { return GetInt(21); }
  void SetMainWinScale(int value) { SetInt(21, value); }
};

// Colours of the scale bar and of the pop-up panel.
class TOptionsCtrls : public TOptionsItemList {
 public:
  // These colours have a getter and a default but no setter, so code outside the base class cannot
  // change them through this interface.
  TOptionsCtrls();

  TAlphaColor ScaleBlack() const { return GetColor(1); }
  TAlphaColor DefaultScaleBlack() const { return DefaultColor(1); }
  TAlphaColor ScaleWhite() const { return GetColor(2); }
  TAlphaColor DefaultScaleWhite() const { return DefaultColor(2); }
  TAlphaColor PopupBack() const { return GetColor(3); }
  TAlphaColor DefaultPopupBack() const { return DefaultColor(3); }
};

// The user's location and its marker on the map.
class TOptionsLocation : public TOptionsItemList {
 public:
  // The location proper is in items 0 to 6 and can be set from code. Items 8 to 10 describe the
  // marker and are read-only here; item 7 has no accessor.
  TOptionsLocation();

  // Held as a 32-bit float. Near longitude 135 neighbouring values are 1/65536 of a degree apart,
  // roughly 1.5 metres on the ground. That is ample for a marker, but a longitude read back may
  // differ slightly from the double it was set from, so don't compare them for equality.
  float Longitude() const { return GetSingle(0); }
  void SetLongitude(float value) { SetSingle(0, value); }
  float DefaultLongitude() const { return DefaultSingle(0); }
  float Latitude() const { return GetSingle(1); }
  void SetLatitude(float value) { SetSingle(1, value); }
  float DefaultLatitude() const { return DefaultSingle(1); }
  QString AreaName() const { return GetStr(2); }
  void SetAreaName(const QString& value) { SetStr(2, value); }
  QString DefaultAreaName() const { return DefaultStr(2); }
  // Area name, area code, prefecture and city are four separate items, and none is derived from
  // another or from the coordinates. Code that moves the location has to set them all, or they
  // will describe the old place.
  int AreaCode() const { return GetInt(3); }
  void SetAreaCode(int value) { SetInt(3, value); }
  int DefaultAreaCode() const { return DefaultInt(3); }
  QString Prefecture() const { return GetStr(4); }
  void SetPrefecture(const QString& value) { SetStr(4, value); }
  QString DefaultPrefecture() const { return DefaultStr(4); }
  QString City() const { return GetStr(5); }
  void SetCity(const QString& value) { SetStr(5, value); }
  QString DefaultCity() const { return DefaultStr(5); }
  float AmpFactor() const { return GetSingle(6); }
  void SetAmpFactor(float value) { SetSingle(6, value); }
  float DefaultAmpFactor() const { return DefaultSingle(6); }
  // The marker's type and opacity are returned even when drawing is off, so the drawing code has
  // to ask this switch first.
  bool DrawOnMap() const { return GetBool(8); }
  bool DefaultDrawOnMap() const { return DefaultBool(8); }
  int MarkerType() const { return GetInt(9); }
  int DefaultMarkerType() const { return DefaultInt(9); }
  float DrawOpacity() const { return GetSingle(10); }
  float DefaultDrawOpacity() const { return DefaultSingle(10); }

  // X = longitude, Y = latitude.
  QPointF Point() const { return QPointF(Longitude(), Latitude()); }
};

// P and S wave circles, and the timing and actions of early-warning mode.
class TOptionsEEW : public TOptionsItemList {
 public:
  // The class has no setters: code outside the base class can only read these settings through it.
  // Items 0, 4, 8, 13, 18, 20 and 21 have no accessor.
  TOptionsEEW();

  // The two wave circles have the same layout, visible, colour, blend, with the S wave four items
  // further on: the P wave uses 1, 2 and 3, the S wave 5, 6 and 7. The colour and blend are
  // returned even for a circle that is not visible.
  bool PWaveVisible() const { return GetBool(1); }
  bool DefaultPWaveVisible() const { return DefaultBool(1); }
  TAlphaColor PWaveColor() const { return GetColor(2); }
  TAlphaColor DefaultPWaveColor() const { return DefaultColor(2); }
  int PWaveBlend() const { return GetInt(3); }
  int DefaultPWaveBlend() const { return DefaultInt(3); }
  bool SWaveVisible() const { return GetBool(5); }
  bool DefaultSWaveVisible() const { return DefaultBool(5); }
  TAlphaColor SWaveColor() const { return GetColor(6); }
  TAlphaColor DefaultSWaveColor() const { return DefaultColor(6); }
  int SWaveBlend() const { return GetInt(7); }
  int DefaultSWaveBlend() const { return DefaultInt(7); }
  // Items 9 to 12 are four separate waiting times returned as bare integers. No unit is applied
  // here, so all code that reads one has to use the unit the item is defined in.
  int AfterEachReport() const { return GetInt(9); }
  int DefaultAfterEachReport() const { return DefaultInt(9); }
  int AfterLastReport() const { return GetInt(10); }
  int DefaultAfterLastReport() const { return DefaultInt(10); }
  int AfterSWaveReached() const { return GetInt(11); }
  int DefaultAfterSWaveReached() const { return DefaultInt(11); }
  int AfterLastUpdate() const { return GetInt(12); }
  int DefaultAfterLastUpdate() const { return DefaultInt(12); }
  // TOptionsKyoshinAdvanced has switches named MoveAndZoomMap, Wakeup and StayOnTop as well. They
  // are other items of another category: these belong to early warnings, those to detections by
  // the monitor, and changing one leaves its namesake alone.
  bool MoveAndZoomMap() const { return GetBool(14); }
  bool DefaultMoveAndZoomMap() const { return DefaultBool(14); }
  bool Wakeup() const { return GetBool(15); }
  bool DefaultWakeup() const { return DefaultBool(15); }
  bool MiniWinClose() const { return GetBool(16); }
  bool DefaultMiniWinClose() const { return DefaultBool(16); }
  bool StayOnTop() const { return GetBool(17); }
  bool DefaultStayOnTop() const { return DefaultBool(17); }
  // The sources: the monitor site's feed, and the third-party relays (off by default).
  bool MonitorFeed() const { return GetBool(19); }
  bool DefaultMonitorFeed() const { return DefaultBool(19); }
  // Each relay is a pair of items, the switch followed by its address: 22 and 23, then 24 and 25.
  // The address is returned even while the relay is off, so a filled-in address does not mean that
  // the relay may be contacted; the switch decides.
  bool RelayP2P() const { return GetBool(22); }
  bool DefaultRelayP2P() const { return DefaultBool(22); }
  QString RelayP2PURL() const { return GetStr(23); }
  QString DefaultRelayP2PURL() const { return DefaultStr(23); }
  bool RelayWolfx() const { return GetBool(24); }
  bool DefaultRelayWolfx() const { return DefaultBool(24); }
  QString RelayWolfxURL() const { return GetStr(25); }
  QString DefaultRelayWolfxURL() const { return DefaultStr(25); }
};

// URL templates of the strong-motion monitor site.
class TOptionsKyoshinAccess : public TOptionsItemList {
 public:
  // Items 0 to 4 are used without a gap. Only the base address can be set from code; the other
  // four are read-only here.
  TOptionsKyoshinAccess();

  // The getters return the stored templates unchanged. Whatever has to be filled in, and any
  // joining of the base with a file part, is left to the caller.
  QString BaseURL() const { return GetStr(0); }
  void SetBaseURL(const QString& value) { SetStr(0, value); }
  QString DefaultBaseURL() const { return DefaultStr(0); }
  QString ImageFile() const { return GetStr(1); }
  QString DefaultImageFile() const { return DefaultStr(1); }
  QString EstShindoImg() const { return GetStr(2); }
  QString DefaultEstShindoImg() const { return DefaultStr(2); }
  QString PSWaveImg() const { return GetStr(3); }
  QString DefaultPSWaveImg() const { return DefaultStr(3); }
  // This is a text, item 4 of this category. TOptionsTimeSlider has an EEW() too, but that one
  // returns a colour.
  QString EEW() const { return GetStr(4); }
  QString DefaultEEW() const { return DefaultStr(4); }
};

// Monitor polling errors and delay, station drawing, the information panel.
class TOptionsKyoshinBasic : public TOptionsItemList {
 public:
  // Only the spot size and the noise reduction can be set from code; the rest is read-only here.
  // Items 0, 4, 9 and 21 have no accessor.
  TOptionsKyoshinBasic();

  int MaxColorError() const { return GetInt(1); }
  int DefaultMaxColorError() const { return DefaultInt(1); }
  int MaxError() const { return GetInt(2); }
  int DefaultMaxError() const { return DefaultInt(2); }
  int ErrorWaitTime() const { return GetInt(3); }
  int DefaultErrorWaitTime() const { return DefaultInt(3); }
  int SpotSize() const { return GetInt(5); }
  void SetSpotSize(int value) { SetInt(5, value); }
  int DefaultSpotSize() const { return DefaultInt(5); }
  // An integer although its name reads like a switch. Turning it into a bool would merge all
  // values other than 0 into one.
  int NoBlueSpot() const { return GetInt(6); }
  int DefaultNoBlueSpot() const { return DefaultInt(6); }
  bool NoiseReduction() const { return GetBool(7); }
  void SetNoiseReduction(bool value) { SetBool(7, value); }
  bool DefaultNoiseReduction() const { return DefaultBool(7); }
  // Returned whether noise reduction is on or off. Code that applies this value has to test
  // NoiseReduction() itself.
  int NRMin() const { return GetInt(8); }
  int DefaultNRMin() const { return DefaultInt(8); }
  // The index font and the time font have the same four items in the same order, name, size,
  // colour, bold: 10 to 13 for the index and 14 to 17 for the time. An item of the time font is
  // thus its counterpart's number plus 4.
  QString IndexFontName() const { return GetStr(10); }
  QString DefaultIndexFontName() const { return DefaultStr(10); }
  float IndexFontSize() const { return GetSingle(11); }
  float DefaultIndexFontSize() const { return DefaultSingle(11); }
  TAlphaColor IndexFontColor() const { return GetColor(12); }
  TAlphaColor DefaultIndexFontColor() const { return DefaultColor(12); }
  bool IsIndexFontBold() const { return GetBool(13); }
  bool DefaultIsIndexFontBold() const { return DefaultBool(13); }
  QString TimeFontName() const { return GetStr(14); }
  QString DefaultTimeFontName() const { return DefaultStr(14); }
  float TimeFontSize() const { return GetSingle(15); }
  float DefaultTimeFontSize() const { return DefaultSingle(15); }
  TAlphaColor TimeFontColor() const { return GetColor(16); }
  TAlphaColor DefaultTimeFontColor() const { return DefaultColor(16); }
  bool IsTimeFontBold() const { return GetBool(17); }
  bool DefaultIsTimeFontBold() const { return DefaultBool(17); }
  TAlphaColor KMInfoPanelColor() const { return GetColor(18); }
  TAlphaColor DefaultKMInfoPanelColor() const { return DefaultColor(18); }
  // The panel's opacity is an item of its own, a fraction type beside the integer margin, and it
  // is not worked into the colour that KMInfoPanelColor() returns. Whoever draws the panel has to
  // combine the two.
  float KMInfoPanelOpacity() const { return GetSingle(19); }
  float DefaultKMInfoPanelOpacity() const { return DefaultSingle(19); }
  int KMInfoPanelMargin() const { return GetInt(20); }
  int DefaultKMInfoPanelMargin() const { return DefaultInt(20); }
  // The ordinary monitor and the LPE one have separate delays, items 22 and 23. Neither falls back
  // on the other, so a change meant for both has to be made twice.
  int SafetyDelay() const { return GetInt(22); }
  int DefaultSafetyDelay() const { return DefaultInt(22); }
  int LPESafetyDelay() const { return GetInt(23); }
  int DefaultLPESafetyDelay() const { return DefaultInt(23); }
};

// Reaction detection parameters and the actions taken on a detection.
class TOptionsKyoshinAdvanced : public TOptionsItemList {
 public:
  // All accessors here are read-only. Items 1 to 7 hold the detection parameters, 9 to 14 the
  // actions and 16 to 20 the drawing; 0, 8 and 15 have no accessor.
  TOptionsKyoshinAdvanced();

  int SpotReactedBy() const { return GetInt(1); }
  int DefaultSpotReactedBy() const { return DefaultInt(1); }
  int SpotIncThreshold() const { return GetInt(2); }
  int DefaultSpotIncThreshold() const { return DefaultInt(2); }
  int SpotAbsThreshold() const { return GetInt(3); }
  int DefaultSpotAbsThreshold() const { return DefaultInt(3); }
  // Despite the wording, this and IsBlockReacted() return stored switches, not the outcome of a
  // detection. They give the same answer whether or not anything is shaking at the moment.
  bool IsPrefReacted() const { return GetBool(4); }
  bool DefaultIsPrefReacted() const { return DefaultBool(4); }
  bool IsBlockReacted() const { return GetBool(5); }
  bool DefaultIsBlockReacted() const { return DefaultBool(5); }
  // The minimum for a block and the minimum for a prefecture are two thresholds, items 6 and 7. No
  // order between them is enforced here, so code must not assume that one is the larger.
  int MinSpotsInBlock() const { return GetInt(6); }
  int DefaultMinSpotsInBlock() const { return DefaultInt(6); }
  int MinSpotsInReactedPref() const { return GetInt(7); }
  int DefaultMinSpotsInReactedPref() const { return DefaultInt(7); }
  bool MoveAndZoomMap() const { return GetBool(9); }
  bool DefaultMoveAndZoomMap() const { return DefaultBool(9); }
  bool Wakeup() const { return GetBool(10); }
  bool DefaultWakeup() const { return DefaultBool(10); }
  bool StayOnTop() const { return GetBool(11); }
  bool DefaultStayOnTop() const { return DefaultBool(11); }
  bool RestoreMainWindow() const { return GetBool(12); }
  bool DefaultRestoreMainWindow() const { return DefaultBool(12); }
  // The switch and the sound file are separate items. AudioFile() can return a name while the
  // switch is off, and the switch can be on while the name is empty, so both have to be looked at
  // before playing.
  bool AudioOut() const { return GetBool(13); }
  bool DefaultAudioOut() const { return DefaultBool(13); }
  QString AudioFile() const { return GetStr(14); }
  QString DefaultAudioFile() const { return DefaultStr(14); }
  float ReactedBlendRate() const { return GetSingle(16); }
  float DefaultReactedBlendRate() const { return DefaultSingle(16); }
  int MinLabelScale() const { return GetInt(17); }
  int DefaultMinLabelScale() const { return DefaultInt(17); }
  TAlphaColor LabelLineColor() const { return GetColor(18); }
  TAlphaColor DefaultLabelLineColor() const { return DefaultColor(18); }
  TAlphaColor LabelBackColor() const { return GetColor(19); }
  TAlphaColor DefaultLabelBackColor() const { return DefaultColor(19); }
  TAlphaColor LabelFontColor() const { return GetColor(20); }
  TAlphaColor DefaultLabelFontColor() const { return DefaultColor(20); }
};

// Detection sensitivity per prefecture block (0.5 the most sensitive, 1.0 the least).
class TOptionsMonitorPref : public TOptionsItemList {
 public:
  // Unlike the categories with named accessors, this one is addressed by index: the block's index
  // is the item number itself, with no offset. The order of the items is therefore the order of
  // the blocks.
  TOptionsMonitorPref();


  // The one bound used by all three accessors below. It has to equal the number of items in the
  // block: a larger value would let an index without an item through, and a smaller one would cut
  // off the last blocks, which would then read as 0.5.
  static constexpr int PrefCount = 51;
  // Sensitivity of block index (0 to 50); 0.5 for any other index.
  float GetSensitivity(int index) const { return index >= 0 && index < PrefCount ? GetSingle(index) : 0.5f; }
  // An index outside 0 to 50 is ignored without any sign to the caller. For example, setting index
  // 51 to 0.8 stores nothing, and reading it afterwards still gives 0.5. The value itself is not
  // checked against the range 0.5 to 1.0 here.
  void SetSensitivity(int index, float value) {
    if (index >= 0 && index < PrefCount) SetSingle(index, value);
  }
  // Uses the same bounds and the same 0.5 as the getter for the current value, so for an index
  // outside the range the current and default values are equal and the entry looks unchanged.
  float GetDefaultSensitivity(int index) const {
    return index >= 0 && index < PrefCount ? DefaultSingle(index) : 0.5f;
  }
};

// Colours and number styles of the early-warning panel.
class TOptionsEEWPanel : public TOptionsItemList {
 public:
  // A read-only category whose items fall into groups: 1 to 9 for the intensity, 11 to 16 for the
  // LPE intensity, 18 to 27 for the magnitude, and 29 to 38 for backgrounds and text. Items 0, 10,
  // 17 and 28 have no accessor.
  TOptionsEEWPanel();

  // The item number is the level plus 1, so level 0 is item 1 and level 7 is item 8. There is one
  // colour per whole level: the lower and upper halves into which the Japanese scale divides 5 and
  // 6 have no colours of their own here.
  TAlphaColor Shindo0() const { return GetColor(1); }
  TAlphaColor DefaultShindo0() const { return DefaultColor(1); }
  TAlphaColor Shindo1() const { return GetColor(2); }
  TAlphaColor DefaultShindo1() const { return DefaultColor(2); }
  TAlphaColor Shindo2() const { return GetColor(3); }
  TAlphaColor DefaultShindo2() const { return DefaultColor(3); }
  TAlphaColor Shindo3() const { return GetColor(4); }
  TAlphaColor DefaultShindo3() const { return DefaultColor(4); }
  TAlphaColor Shindo4() const { return GetColor(5); }
  TAlphaColor DefaultShindo4() const { return DefaultColor(5); }
  TAlphaColor Shindo5() const { return GetColor(6); }
  TAlphaColor DefaultShindo5() const { return DefaultColor(6); }
  TAlphaColor Shindo6() const { return GetColor(7); }
  TAlphaColor DefaultShindo6() const { return DefaultColor(7); }
  TAlphaColor Shindo7() const { return GetColor(8); }
  TAlphaColor DefaultShindo7() const { return DefaultColor(8); }
  // The number style follows the colours as a plain integer, and LPEShindoType() is its
  // counterpart for the other scale. The two are independent, and neither is range-checked here.
  int ShindoType() const { return GetInt(9); }
  int DefaultShindoType() const { return DefaultInt(9); }
  // This scale has five levels, 0 to 4, where the one above has eight. The item number is the
  // level plus 11, so level 4 is item 15. A level from the other scale must not be used here: 5
  // would lead to item 16, which is the number style and not a colour.
  TAlphaColor LPEShindo0() const { return GetColor(11); }
  TAlphaColor DefaultLPEShindo0() const { return DefaultColor(11); }
  TAlphaColor LPEShindo1() const { return GetColor(12); }
  TAlphaColor DefaultLPEShindo1() const { return DefaultColor(12); }
  TAlphaColor LPEShindo2() const { return GetColor(13); }
  TAlphaColor DefaultLPEShindo2() const { return DefaultColor(13); }
  TAlphaColor LPEShindo3() const { return GetColor(14); }
  TAlphaColor DefaultLPEShindo3() const { return DefaultColor(14); }
  TAlphaColor LPEShindo4() const { return GetColor(15); }
  TAlphaColor DefaultLPEShindo4() const { return DefaultColor(15); }
  int LPEShindoType() const { return GetInt(16); }
  int DefaultLPEShindoType() const { return DefaultInt(16); }
  // The item number is the whole magnitude plus 18, which gives item 18 for 0 and item 27 for 9.
  // Ten colours are defined, so a caller choosing one for a magnitude has to bring it to a whole
  // number from 0 to 9 first.
  TAlphaColor Magnitude0() const { return GetColor(18); }
  TAlphaColor DefaultMagnitude0() const { return DefaultColor(18); }
  TAlphaColor Magnitude1() const { return GetColor(19); }
  TAlphaColor DefaultMagnitude1() const { return DefaultColor(19); }
  TAlphaColor Magnitude2() const { return GetColor(20); }
  TAlphaColor DefaultMagnitude2() const { return DefaultColor(20); }
  TAlphaColor Magnitude3() const { return GetColor(21); }
  TAlphaColor DefaultMagnitude3() const { return DefaultColor(21); }
  TAlphaColor Magnitude4() const { return GetColor(22); }
  TAlphaColor DefaultMagnitude4() const { return DefaultColor(22); }
  TAlphaColor Magnitude5() const { return GetColor(23); }
  TAlphaColor DefaultMagnitude5() const { return DefaultColor(23); }
  TAlphaColor Magnitude6() const { return GetColor(24); }
  TAlphaColor DefaultMagnitude6() const { return DefaultColor(24); }
  TAlphaColor Magnitude7() const { return GetColor(25); }
  TAlphaColor DefaultMagnitude7() const { return DefaultColor(25); }
  TAlphaColor Magnitude8() const { return GetColor(26); }
  TAlphaColor DefaultMagnitude8() const { return DefaultColor(26); }
  TAlphaColor Magnitude9() const { return GetColor(27); }
  TAlphaColor DefaultMagnitude9() const { return DefaultColor(27); }
  TAlphaColor NormalBackColor() const { return GetColor(29); }
  TAlphaColor DefaultNormalBackColor() const { return DefaultColor(29); }
  TAlphaColor TrainingBackColor() const { return GetColor(30); }
  TAlphaColor DefaultTrainingBackColor() const { return DefaultColor(30); }
  // The title has three backgrounds, for normal, cancelled and alert warnings, but one shared font
  // colour, item 34. A new font colour has to be readable on all three.
  TAlphaColor NormalTitleBackColor() const { return GetColor(31); }
  TAlphaColor DefaultNormalTitleBackColor() const { return DefaultColor(31); }
  TAlphaColor CancelTitleBackColor() const { return GetColor(32); }
  TAlphaColor DefaultCancelTitleBackColor() const { return DefaultColor(32); }
  TAlphaColor AlertTitleBackColor() const { return GetColor(33); }
  TAlphaColor DefaultAlertTitleBackColor() const { return DefaultColor(33); }
  TAlphaColor TitleFontColor() const { return GetColor(34); }
  TAlphaColor DefaultTitleFontColor() const { return DefaultColor(34); }
  TAlphaColor InfoFontColor() const { return GetColor(35); }
  TAlphaColor DefaultInfoFontColor() const { return DefaultColor(35); }
  TAlphaColor TimeBackColor() const { return GetColor(36); }
  TAlphaColor DefaultTimeBackColor() const { return DefaultColor(36); }
  // The time has two font colours, normal and NG, over the single background of item 36. The class
  // only stores them; the choice between the two is the caller's.
  TAlphaColor NormalTimeFontColor() const { return GetColor(37); }
  TAlphaColor DefaultNormalTimeFontColor() const { return DefaultColor(37); }
  TAlphaColor NGTimeFontColor() const { return GetColor(38); }
  TAlphaColor DefaultNGTimeFontColor() const { return DefaultColor(38); }
};

// The intensity list panel.
class TOptionsShindo : public TOptionsItemList {
 public:
  // Items 0 to 6 are used without a gap. The switch is the only one with a setter; the minimum and
  // the colours are read-only here.
  TOptionsShindo();

  bool Enabled() const { return GetBool(0); }
  void SetEnabled(bool value) { SetBool(0, value); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  // A stored number to compare intensities with. It is independent of the switch above and keeps
  // its value while the panel is off.
  int MinShindo() const { return GetInt(1); }
  int DefaultMinShindo() const { return DefaultInt(1); }
  TAlphaColor BitmapBackColor() const { return GetColor(2); }
  TAlphaColor DefaultBitmapBackColor() const { return DefaultColor(2); }
  TAlphaColor TitleBackColor() const { return GetColor(3); }
  TAlphaColor DefaultTitleBackColor() const { return DefaultColor(3); }
  TAlphaColor TitleFontColor() const { return GetColor(4); }
  TAlphaColor DefaultTitleFontColor() const { return DefaultColor(4); }
  TAlphaColor ItemBackColor() const { return GetColor(5); }
  TAlphaColor DefaultItemBackColor() const { return DefaultColor(5); }
  TAlphaColor ItemFontColor() const { return GetColor(6); }
  TAlphaColor DefaultItemFontColor() const { return DefaultColor(6); }
};

// Monitor time-out, user agent and NTP server.
class TOptionsNetAccess : public TOptionsItemList {
 public:
  TOptionsNetAccess();

  // The monitor and the clock correction have separate time-outs, items 0 and 2. Lengthening one
  // has no effect on the other.
  int KyoshinTimeOut() const { return GetInt(0); }
  int DefaultKyoshinTimeOut() const { return DefaultInt(0); }
  // Not shared by the whole program's settings: the camera browser and the two board categories
  // each have a UserAgent() of their own, so a change here does not reach them.
  QString UserAgent() const { return GetStr(1); }
  QString DefaultUserAgent() const { return DefaultStr(1); }
  int TimeControlTimeOut() const { return GetInt(2); }
  int DefaultTimeControlTimeOut() const { return DefaultInt(2); }
  // The port is an item of its own, returned by NTPPort(). Changing the server leaves the port as
  // it was, and the two have to be read together to form the destination.
  QString NTPServerURL() const { return GetStr(3); }
  QString DefaultNTPServerURL() const { return DefaultStr(3); }
  int NTPPort() const { return GetInt(4); }
  int DefaultNTPPort() const { return DefaultInt(4); }
};

// Access to the long-period ground-motion monitor (login kept in the keyring).
class TOptionsLPKyoshinAccess : public TOptionsItemList {
 public:
  // Read-only throughout, the login included: there is no setter for the user name or password
  // here. Items 1 and 5 have no accessor.
  TOptionsLPKyoshinAccess();

  bool Enabled() const { return GetBool(0); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  // UserName() and Password() do not look at this switch. They return the stored texts even when
  // no login is needed, so the code that logs in has to test it first, and it has to expect empty
  // texts when it is on.
  bool NeedLogin() const { return GetBool(2); }
  bool DefaultNeedLogin() const { return DefaultBool(2); }
  QString UserName() const { return GetStr(3); }
  QString DefaultUserName() const { return DefaultStr(3); }
  QString Password() const { return GetStr(4); }
  QString DefaultPassword() const { return DefaultStr(4); }
  QString LoginURL() const { return GetStr(6); }
  QString DefaultLoginURL() const { return DefaultStr(6); }
  QString BaseURL() const { return GetStr(7); }
  QString DefaultBaseURL() const { return DefaultStr(7); }
  QString FileURL() const { return GetStr(8); }
  QString DefaultFileURL() const { return DefaultStr(8); }
  QString EstShindoImg() const { return GetStr(9); }
  QString DefaultEstShindoImg() const { return DefaultStr(9); }
};

// Base-map colours.
class TOptionsJapanMap : public TOptionsItemList {
 public:
  // The items repeat one pattern for sea, Japan and foreign land: a mono switch, the mono colour,
  // then two gradient colours. They start at 1, 6 and 12, so the second gradient colour is item 4,
  // 9 and 15. Items 0, 5, 10 and 16 have no accessor.
  TOptionsJapanMap();

  // Selects between the mono colour and the gradient, but the colour getters don't take it into
  // account. The drawing code has to read this first and then either item 2 or items 3 and 4. All
  // of them keep their values, so switching back and forth loses no colour.
  bool IsSeaMono() const { return GetBool(1); }
  void SetIsSeaMono(bool value) { SetBool(1, value); }
  bool DefaultIsSeaMono() const { return DefaultBool(1); }
  TAlphaColor SeaMonoColor() const { return GetColor(2); }
  void SetSeaMonoColor(TAlphaColor value) { SetColor(2, value); }
  TAlphaColor DefaultSeaMonoColor() const { return DefaultColor(2); }
  TAlphaColor SeaGradColor1() const { return GetColor(3); }
  void SetSeaGradColor1(TAlphaColor value) { SetColor(3, value); }
  TAlphaColor DefaultSeaGradColor1() const { return DefaultColor(3); }
  TAlphaColor SeaGradColor2() const { return GetColor(4); }
  void SetSeaGradColor2(TAlphaColor value) { SetColor(4, value); }
  TAlphaColor DefaultSeaGradColor2() const { return DefaultColor(4); }
  bool IsJapanMono() const { return GetBool(6); }
  void SetIsJapanMono(bool value) { SetBool(6, value); }
  bool DefaultIsJapanMono() const { return DefaultBool(6); }
  TAlphaColor JapanMonoColor() const { return GetColor(7); }
  void SetJapanMonoColor(TAlphaColor value) { SetColor(7, value); }
  TAlphaColor DefaultJapanMonoColor() const { return DefaultColor(7); }
  TAlphaColor JapanGradColor1() const { return GetColor(8); }
  void SetJapanGradColor1(TAlphaColor value) { SetColor(8, value); }
  TAlphaColor DefaultJapanGradColor1() const { return DefaultColor(8); }
  TAlphaColor JapanGradColor2() const { return GetColor(9); }
  void SetJapanGradColor2(TAlphaColor value) { SetColor(9, value); }
  TAlphaColor DefaultJapanGradColor2() const { return DefaultColor(9); }
  // Foreign land has this switch in front of the usual pattern, which is why its mono switch is
  // item 12 and not 11. With drawing off the four items behind it are still returned and have no
  // bearing on whether the land is drawn.
  bool IsForeignDraw() const { return GetBool(11); }
  void SetIsForeignDraw(bool value) { SetBool(11, value); }
  bool DefaultIsForeignDraw() const { return DefaultBool(11); }
  bool IsForeignMono() const { return GetBool(12); }
  void SetIsForeignMono(bool value) { SetBool(12, value); }
  bool DefaultIsForeignMono() const { return DefaultBool(12); }
  TAlphaColor ForeignMonoColor() const { return GetColor(13); }
  void SetForeignMonoColor(TAlphaColor value) { SetColor(13, value); }
  TAlphaColor DefaultForeignMonoColor() const { return DefaultColor(13); }
  TAlphaColor ForeignGradColor1() const { return GetColor(14); }
  void SetForeignGradColor1(TAlphaColor value) { SetColor(14, value); }
  TAlphaColor DefaultForeignGradColor1() const { return DefaultColor(14); }
  TAlphaColor ForeignGradColor2() const { return GetColor(15); }
  void SetForeignGradColor2(TAlphaColor value) { SetColor(15, value); }
  TAlphaColor DefaultForeignGradColor2() const { return DefaultColor(15); }
  bool IsKenkyoDraw() const { return GetBool(17); }
  void SetIsKenkyoDraw(bool value) { SetBool(17, value); }
  bool DefaultIsKenkyoDraw() const { return DefaultBool(17); }
  // A blend factor kept as a float and not limited here, so SetKenkyoBlend() passes on whatever it
  // is given. It is separate from the switch of item 17 and remains stored while that is off.
  float KenkyoBlend() const { return GetSingle(18); }
  void SetKenkyoBlend(float value) { SetSingle(18, value); }
  float DefaultKenkyoBlend() const { return DefaultSingle(18); }
};

// The preset map views.
class TOptionsMapPos : public TOptionsItemList {
 public:
  // The items have no named accessors because each is one whole view. The item number is the
  // view's index, both in the texts and in FMapList.
  TOptionsMapPos();

  // One record per item (name+longitude+latitude+zoom+seven panel positions), parsed when the
  // values are loaded; a value that does not parse, or holds a number that is not finite, gives
  // no record at its place. A centre off the bounds or an absurd zoom is brought inside (one log
  // line): a far centre or a tiny zoom would make the map's move to the view last for hours.
  static constexpr double MinLongitude = 110, MaxLongitude = 150;  // the home point's range
  // These limits are public, so other code that takes or checks a map centre can use the same
  // numbers. A centre at latitude 55, for example, is outside 20 to 50.
  static constexpr double MinLatitude = 20, MaxLatitude = 50;
  // 1 is the widest preset (below about 0.72 the view would ask for more rows than the base map
  // has); 4 is twice the closest preset.
  static constexpr double MinMapZoom = 1, MaxMapZoom = 4;
  // Counts places, not usable views: an item that did not parse still has its place in the list.
  // Leaving such items out would move all later views to another index, away from the texts that
  // GetMapText() returns.
  int MapCount() const { return int(FMapList.size()); }
  // Null has two causes, an index outside the list and an item that gave no record, so callers
  // have to test the result even when they loop up to MapCount(). With three items, index 2
  // reaches the last place and 3 gives null. The lower bound has to be tested before the cast,
  // since -1 would become a huge size_t. The pointer is only borrowed: the list owns the record,
  // so don't delete it or keep it across a reload.
  const TMapPosRec* GetRecByIndex(int index) const {
    return index >= 0 && index < MapCount() ? FMapList[size_t(index)].get() : nullptr;
  }
  // The stored text of view index (for the map-position list).
  QString GetMapText(int index) const { return GetStr(index); }

  // Being static, it works from the text alone, without an options object, so a text can be tried
  // before it is stored. The result is shared and const: it stays alive as long as someone holds
  // it, and no holder can change it for the others.
  static std::shared_ptr<const TMapPosRec> GetRec(const QString& value);

 protected:
  // Overrides the base class's hook so that the records follow the loaded texts. FMapList is
  // derived data: a text changed later without passing through here would leave GetMapText()
  // showing the new view and GetRecByIndex() the old one.
  void Loaded() override;

 private:
  // One place per item, in item order, with an empty pointer where there is no record. Code that
  // walks the list has to skip the empty places and must not remove them.
  std::vector<std::shared_ptr<const TMapPosRec>> FMapList;
};

// The time slider and replayed warnings.
class TOptionsTimeSlider : public TOptionsItemList {
 public:
  // Read-only here. Items 3 to 9 are colours, the others a switch and numbers; 2 and 10 have no
  // accessor.
  TOptionsTimeSlider();

  bool Enabled() const { return GetBool(0); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  int Trace64Min() const { return GetInt(1); }
  int DefaultTrace64Min() const { return DefaultInt(1); }
  // Returns a colour, as do the accessors named after the other sources up to Kyoshin(). None of
  // them tells whether that source is enabled; for the history sources that is kept in
  // TOptionsEqHistory.
  TAlphaColor EEW() const { return GetColor(3); }
  TAlphaColor DefaultEEW() const { return DefaultColor(3); }
  TAlphaColor kishouChou() const { return GetColor(4); }
  TAlphaColor DefaultkishouChou() const { return DefaultColor(4); }
  TAlphaColor Hinet() const { return GetColor(5); }
  TAlphaColor DefaultHinet() const { return DefaultColor(5); }
  TAlphaColor Aqua() const { return GetColor(6); }
  TAlphaColor DefaultAqua() const { return DefaultColor(6); }
  TAlphaColor Kyoshin() const { return GetColor(7); }
  TAlphaColor DefaultKyoshin() const { return DefaultColor(7); }
  TAlphaColor ScaleInSlider() const { return GetColor(8); }
  TAlphaColor DefaultScaleInSlider() const { return DefaultColor(8); }
  TAlphaColor TimeLineColor() const { return GetColor(9); }
  TAlphaColor DefaultTimeLineColor() const { return DefaultColor(9); }
  // The three numbers from here on are independent limits returned as stored, with no unit applied
  // and no check made.
  int MarkerPosTolerance() const { return GetInt(11); }
  int DefaultMarkerPosTolerance() const { return DefaultInt(11); }
  int MaxSpotError() const { return GetInt(12); }
  int DefaultMaxSpotError() const { return DefaultInt(12); }
  int ViertualEEWSpan() const { return GetInt(13); }
  int DefaultViertualEEWSpan() const { return DefaultInt(13); }
};

// Earthquake history sources, notification and grouping.
class TOptionsEqHistory : public TOptionsItemList {
 public:
  // Read-only here. Each source has a group laid out alike, switch, normal interval, short
  // interval, then its addresses, starting at items 1, 7, 12 and 24. The items shared by the
  // sources are 18 to 22; 0, 6, 11, 17 and 23 have no accessor.
  TOptionsEqHistory();

  bool HinetEnabled() const { return GetBool(1); }
  bool DefaultHinetEnabled() const { return DefaultBool(1); }
  // Each source has two intervals, and which of them applies is decided by the caller. Nothing
  // here makes sure that the short one is really the shorter, so don't rely on it when calculating
  // with their difference.
  int HinetAccessInterval() const { return GetInt(2); }
  int DefaultHinetAccessInterval() const { return DefaultInt(2); }
  int HinetAccessIntervalShort() const { return GetInt(3); }
  int DefaultHinetAccessIntervalShort() const { return DefaultInt(3); }
  QString HinetURL() const { return GetStr(4); }
  QString DefaultHinetURL() const { return DefaultStr(4); }
  QString HinetImageURL() const { return GetStr(5); }
  QString DefaultHinetImageURL() const { return DefaultStr(5); }
  bool AquaEnabled() const { return GetBool(7); }
  bool DefaultAquaEnabled() const { return DefaultBool(7); }
  int AquaAccessInterval() const { return GetInt(8); }
  int DefaultAquaAccessInterval() const { return DefaultInt(8); }
  int AquaAccessIntervalShort() const { return GetInt(9); }
  int DefaultAquaAccessIntervalShort() const { return DefaultInt(9); }
  QString AquaURL() const { return GetStr(10); }
  QString DefaultAquaURL() const { return DefaultStr(10); }
  // There are two JMA sources with separate switches, this one and JMAJsonEnabled(), each with its
  // own intervals and addresses. Either, both or neither can be on, so turning JMA off completely
  // takes both switches.
  bool JMAEnabled() const { return GetBool(12); }
  bool DefaultJMAEnabled() const { return DefaultBool(12); }
  int JMAAccessInterval() const { return GetInt(13); }
  int DefaultJMAAccessInterval() const { return DefaultInt(13); }
  int JMAAccessIntervalShort() const { return GetInt(14); }
  int DefaultJMAAccessIntervalShort() const { return DefaultInt(14); }
  QString JMAIndexURL() const { return GetStr(15); }
  QString DefaultJMAIndexURL() const { return DefaultStr(15); }
  QString JMADetailsURL() const { return GetStr(16); }
  QString DefaultJMADetailsURL() const { return DefaultStr(16); }
  bool EqHistSound() const { return GetBool(18); }
  bool DefaultEqHistSound() const { return DefaultBool(18); }
  // Notification time, retention time and grouping are common to all sources, which is why they
  // stand outside the source groups. A change here affects the handling of every source's events.
  int NotifyTime() const { return GetInt(19); }
  int DefaultNotifyTime() const { return DefaultInt(19); }
  int RetentionTime() const { return GetInt(20); }
  int DefaultRetentionTime() const { return DefaultInt(20); }
  // Grouping has two limits, one in time and one in distance, in items 21 and 22. They are stored
  // separately, and how they are combined is up to the grouping code.
  int GroupTime() const { return GetInt(21); }
  int DefaultGroupTime() const { return DefaultInt(21); }
  int GroupDistance() const { return GetInt(22); }
  int DefaultGroupDistance() const { return DefaultInt(22); }
  bool JMAJsonEnabled() const { return GetBool(24); }
  bool DefaultJMAJsonEnabled() const { return DefaultBool(24); }
  int JMAJsonAccessInterval() const { return GetInt(25); }
  int DefaultJMAJsonAccessInterval() const { return DefaultInt(25); }
  int JMAJsonAccessIntervalShort() const { return GetInt(26); }
  int DefaultJMAJsonAccessIntervalShort() const { return DefaultInt(26); }
  QString JMAListURL() const { return GetStr(27); }
  QString DefaultJMAListURL() const { return DefaultStr(27); }
  QString JMADataURL() const { return GetStr(28); }
  QString DefaultJMADataURL() const { return DefaultStr(28); }
};

// The volcano camera browser.
class TOptionsVolCam : public TOptionsItemList {
 public:
  // Read-only here; items 1 and 6 have no accessor. Which volcano cameras are posted, and how
  // often, is not set here but in TOptionsTwitter.
  TOptionsVolCam();

  bool Enabled() const { return GetBool(0); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  // Reading and connecting have separate time-outs. A request can therefore take up to both
  // together, and a caller that sets an overall limit has to allow for the sum.
  int ReadTimeout() const { return GetInt(2); }
  int DefaultReadTimeout() const { return DefaultInt(2); }
  int ConnectTimeout() const { return GetInt(3); }
  int DefaultConnectTimeout() const { return DefaultInt(3); }
  QString UserAgent() const { return GetStr(4); }
  QString DefaultUserAgent() const { return DefaultStr(4); }
  QString RequestAccept() const { return GetStr(5); }
  QString DefaultRequestAccept() const { return DefaultStr(5); }
  QString MainURL() const { return GetStr(7); }
  QString DefaultMainURL() const { return DefaultStr(7); }
  QString ImageURL() const { return GetStr(8); }
  QString DefaultImageURL() const { return DefaultStr(8); }
  // Returned as stored. The getter neither creates the folder nor checks that it exists, so code
  // that saves images has to do so before writing.
  QString VolCamFolder() const { return GetStr(9); }
  QString DefaultVolCamFolder() const { return DefaultStr(9); }
  // The limit is only a number here: reading it removes no images, and a lower value takes effect
  // when the code that keeps the images next applies it.
  int MaxImages() const { return GetInt(10); }
  int DefaultMaxImages() const { return DefaultInt(10); }
  int AutoLevelMinRange() const { return GetInt(11); }
  int DefaultAutoLevelMinRange() const { return DefaultInt(11); }
  int ProgressHideTime() const { return GetInt(12); }
  int DefaultProgressHideTime() const { return DefaultInt(12); }
  QString CameraURL() const { return GetStr(13); }
  QString DefaultCameraURL() const { return DefaultStr(13); }
};

// The board browser.
class TOptionsBBSBrowser : public TOptionsItemList {
 public:
  // Read-only here; item 5 has no accessor. The support board is a category of its own, and its
  // addresses and time-outs are not taken from this one.
  TOptionsBBSBrowser();

  bool Enabled() const { return GetBool(0); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  // Board list, thread list, replies and posting each have their own address. None is built from
  // another here, so when the service moves all four have to be changed.
  QString BoardListURL() const { return GetStr(1); }
  QString DefaultBoardListURL() const { return DefaultStr(1); }
  QString ThreadListURL() const { return GetStr(2); }
  QString DefaultThreadListURL() const { return DefaultStr(2); }
  QString ResListURL() const { return GetStr(3); }
  QString DefaultResListURL() const { return DefaultStr(3); }
  QString PostURL() const { return GetStr(4); }
  QString DefaultPostURL() const { return DefaultStr(4); }
  int ReadTimeout() const { return GetInt(6); }
  int DefaultReadTimeout() const { return DefaultInt(6); }
  int ConnectTimeout() const { return GetInt(7); }
  int DefaultConnectTimeout() const { return DefaultInt(7); }
  QString UserAgent() const { return GetStr(8); }
  QString DefaultUserAgent() const { return DefaultStr(8); }
  QString RequestAccept() const { return GetStr(9); }
  QString DefaultRequestAccept() const { return DefaultStr(9); }
  // The service's domain in the title marks removed from thread titles.
  QString TitleMarkDomain() const { return GetStr(10); }
  QString DefaultTitleMarkDomain() const { return DefaultStr(10); }
  // The redirector's prefix removed from links in posts.
  QString JumpURL() const { return GetStr(11); }
  QString DefaultJumpURL() const { return DefaultStr(11); }
};

// The support board.
class TOptionsSupportBBS : public TOptionsItemList {
 public:
  // Items 0 to 6 are used without a gap. The switch, the base address and the last reply number
  // can be set from code; the time-outs and request headers are read-only here.
  TOptionsSupportBBS();

  bool Enabled() const { return GetBool(0); }
  void SetEnabled(bool value) { SetBool(0, value); }
  bool DefaultEnabled() const { return DefaultBool(0); }
  QString BaseURL() const { return GetStr(1); }
  void SetBaseURL(const QString& value) { SetStr(1, value); }
  QString DefaultBaseURL() const { return DefaultStr(1); }
  int ReadTimeout() const { return GetInt(2); }
  int DefaultReadTimeout() const { return DefaultInt(2); }
  int ConnectTimeout() const { return GetInt(3); }
  int DefaultConnectTimeout() const { return DefaultInt(3); }
  QString UserAgent() const { return GetStr(4); }
  QString DefaultUserAgent() const { return DefaultStr(4); }
  QString RequestAccept() const { return GetStr(5); }
  QString DefaultRequestAccept() const { return DefaultStr(5); }
  int LastResNo() const { return GetInt(6); }
  // Stores the number as given, even if it is lower than the one before. Program state of this
  // kind sits among the user's settings, so resetting the whole category to its defaults would
  // lose the place reached on the board.
  void SetLastResNo(int value) { SetInt(6, value); }
  int DefaultLastResNo() const { return DefaultInt(6); }
};

// Screen capture and animated GIF.
class TOptionsScreenShot : public TOptionsItemList {
 public:
  // Read-only here. Items 1 to 5 govern the captures and 7 to 12 the animation made from them; 0
  // and 6 have no accessor.
  TOptionsScreenShot();

  // Captures for early warnings and for monitor detections have separate switches, items 1 and 3,
  // but share the folder, the interval and the type. Changing one of these changes both kinds of
  // capture.
  bool EEWScreenCapture() const { return GetBool(1); }
  bool DefaultEEWScreenCapture() const { return DefaultBool(1); }
  QString Folder() const { return GetStr(2); }
  QString DefaultFolder() const { return DefaultStr(2); }
  bool MonitorScreenCapture() const { return GetBool(3); }
  bool DefaultMonitorScreenCapture() const { return DefaultBool(3); }
  int CaptureInterval() const { return GetInt(4); }
  int DefaultCaptureInterval() const { return DefaultInt(4); }
  int CaptureType() const { return GetInt(5); }
  int DefaultCaptureType() const { return DefaultInt(5); }
  bool MakeAnimatedGif() const { return GetBool(7); }
  bool DefaultMakeAnimatedGif() const { return DefaultBool(7); }
  QString AnimatedGifFolder() const { return GetStr(8); }
  QString DefaultAnimatedGifFolder() const { return DefaultStr(8); }
  // Only reports the choice; nothing is deleted by reading it. The code that acts on it has to
  // finish the animation first, since the captured pictures are its source.
  bool DeleteFolderAfter() const { return GetBool(9); }
  bool DefaultDeleteFolderAfter() const { return DefaultBool(9); }
  int GifFrameDelay() const { return GetInt(10); }
  int DefaultGifFrameDelay() const { return DefaultInt(10); }
  // The last frame has a delay of its own. An encoder has to recognise the final frame and use
  // this value there, and GifFrameDelay() for those before it.
  int GifLastFrameDelay() const { return GetInt(11); }
  int DefaultGifLastFrameDelay() const { return DefaultInt(11); }
  QString AnimetedGifComment() const { return GetStr(12); }
  QString DefaultAnimetedGifComment() const { return DefaultStr(12); }
};

// Voice notification per warning level.
class TOptionsNotification : public TOptionsItemList {
 public:
  // Items 0 to 35 form six runs of six, one run per property and in it one item per level: voice
  // lists from 0, thresholds from 6, volumes from 12, pop-ups from 18, audio from 24 and vibration
  // from 30. The volume of level 2 is therefore item 14. Item 36, the countdown, belongs to no
  // level.
  TOptionsNotification();

  // Levels 0 to 5: "現在地に警報", "任意エリアに警報", "現在地の予想震度", "任意エリアの最大震度",
  // "マグニチュード", "その他の緊急地震速報". A voice list is one text whose entries are separated by
  // the two characters "\n". Outside 0 to 5 the getters give empty text, 0 or false and the
  // setters do nothing.
  static constexpr int LevelCount = 6;
  // Returns the whole list as one text; splitting it into entries is left to the caller. An empty
  // result can mean an empty list or a level out of range, and the two can't be told apart.
  QString GetList(int index) const { return InLevel(index) ? GetStr(index) : QString(); }
  // The offset 6 skips the voice lists. It is written as a number and does not follow LevelCount:
  // if that were raised to 7 alone, list 6 would read item 6, the threshold of level 0. A new
  // level needs a new layout and new offsets in all the accessors.
  float GetThreshold(int index) const { return InLevel(index) ? GetSingle(6 + index) : 0.0f; }
  float GetVolume(int index) const { return InLevel(index) ? GetSingle(12 + index) : 0.0f; }
  // The && stops at a level out of range, so the item is not read at all then. Without the test,
  // level 6 would read item 24, the audio switch of level 0, and return a believable but wrong
  // answer.
  bool GetPopup(int index) const { return InLevel(index) && GetBool(18 + index); }
  bool GetAudio(int index) const { return InLevel(index) && GetBool(24 + index); }
  bool GetVibration(int index) const { return InLevel(index) && GetBool(30 + index); }
  // The entries have to be joined already, with the two-character separator described above. A
  // level out of range is dropped without a sign, so a caller can't conclude from the return that
  // the text was stored.
  void SetList(int index, const QString& value) {
    if (InLevel(index)) SetStr(index, value);
  }
  // The level is tested before the offset is added. Otherwise level 6 would write item 12 and
  // overwrite the volume of level 0, and level -1 would write item 5, the last voice list, as a
  // number.
  void SetThreshold(int index, float value) {
    if (InLevel(index)) SetSingle(6 + index, value);
  }
  void SetVolume(int index, float value) {
    if (InLevel(index)) SetSingle(12 + index, value);
  }
  void SetPopup(int index, bool value) {
    if (InLevel(index)) SetBool(18 + index, value);
  }
  void SetAudio(int index, bool value) {
    if (InLevel(index)) SetBool(24 + index, value);
  }
  void SetVibration(int index, bool value) {
    if (InLevel(index)) SetBool(30 + index, value);
  }
  // The default getters use the same offsets and the same results for a level out of range as
  // those for the current values, so a comparison of the two shows no difference for such a level.
  QString GetDefaultList(int index) const { return InLevel(index) ? DefaultStr(index) : QString(); }
  float GetDefaultThreshold(int index) const { return InLevel(index) ? DefaultSingle(6 + index) : 0.0f; }
  float GetDefaultVolume(int index) const { return InLevel(index) ? DefaultSingle(12 + index) : 0.0f; }
  bool GetDefaultPopup(int index) const { return InLevel(index) && DefaultBool(18 + index); }
  bool GetDefaultAudio(int index) const { return InLevel(index) && DefaultBool(24 + index); }
  bool GetDefaultVibration(int index) const { return InLevel(index) && DefaultBool(30 + index); }
  // Seconds: when the S wave is due within them, a warning says the seconds left right after its
  // chime (0 to 120).
  int CountdownFirst() const { return GetInt(36); }
  // Passes the number on as it is; the range of 0 to 120 is not applied in this setter, so a
  // caller should already be within it.
  void SetCountdownFirst(int value) { SetInt(36, value); }
  int DefaultCountdownFirst() const { return DefaultInt(36); }

 private:
  // The single test behind all the level accessors. It accepts 0 to 5 and has to be asked with the
  // bare level, never with an item number that already contains the offset.
  static bool InLevel(int index) { return index >= 0 && index < LevelCount; }
};

// Twitter credentials (kept in the keyring), post contents and character counting.
class TOptionsTwitter : public TOptionsItemList {
 public:
  // Items 1 and 2 are the user's access, 4 to 15 the contents of the posts, 17 to 21 the character
  // counting, 24 and 25 the application's registration, and 27 to 33 the service's addresses.
  // Items 0, 3, 16 and 23 have no accessor.
  TOptionsTwitter();

  // The token and its secret belong together but are set by two calls. Between them the category
  // holds a new token with the old secret, so no post should be sent until both are stored.
  QString AccessToken() const { return GetStr(1); }
  void SetAccessToken(const QString& value) { SetStr(1, value); }
  QString DefaultAccessToken() const { return DefaultStr(1); }
  QString AccessTokenSecret() const { return GetStr(2); }
  void SetAccessTokenSecret(const QString& value) { SetStr(2, value); }
  QString DefaultAccessTokenSecret() const { return DefaultStr(2); }
  // For warnings, the monitor, the volcano camera and JMA there is a switch and a text listing
  // what to post. The text keeps its value while the switch is off, so posting code has to test
  // the switch and not whether the text is empty.
  bool EEWEnabled() const { return GetBool(4); }
  void SetEEWEnabled(bool value) { SetBool(4, value); }
  bool DefaultEEWEnabled() const { return DefaultBool(4); }
  QString EEWItems() const { return GetStr(5); }
  void SetEEWItems(const QString& value) { SetStr(5, value); }
  QString DefaultEEWItems() const { return DefaultStr(5); }
  bool EEWGifEnabled() const { return GetBool(6); }
  void SetEEWGifEnabled(bool value) { SetBool(6, value); }
  bool DefaultEEWGifEnabled() const { return DefaultBool(6); }
  bool MonitorEnabled() const { return GetBool(7); }
  void SetMonitorEnabled(bool value) { SetBool(7, value); }
  bool DefaultMonitorEnabled() const { return DefaultBool(7); }
  QString MonitorItems() const { return GetStr(8); }
  void SetMonitorItems(const QString& value) { SetStr(8, value); }
  QString DefaultMonitorItems() const { return DefaultStr(8); }
  bool VolCamEnabled() const { return GetBool(9); }
  void SetVolCamEnabled(bool value) { SetBool(9, value); }
  bool DefaultVolCamEnabled() const { return DefaultBool(9); }
  QString VolCamItems() const { return GetStr(10); }
  void SetVolCamItems(const QString& value) { SetStr(10, value); }
  QString DefaultVolCamItems() const { return DefaultStr(10); }
  bool VolCamImageEnhancement() const { return GetBool(11); }
  void SetVolCamImageEnhancement(bool value) { SetBool(11, value); }
  bool DefaultVolCamImageEnhancement() const { return DefaultBool(11); }
  int VolCamInterval() const { return GetInt(12); }
  void SetVolCamInterval(int value) { SetInt(12, value); }
  int DefaultVolCamInterval() const { return DefaultInt(12); }
  bool VolCam24Hours() const { return GetBool(13); }
  void SetVolCam24Hours(bool value) { SetBool(13, value); }
  bool DefaultVolCam24Hours() const { return DefaultBool(13); }
  bool JMAEnabled() const { return GetBool(14); }
  void SetJMAEnabled(bool value) { SetBool(14, value); }
  bool DefaultJMAEnabled() const { return DefaultBool(14); }
  QString JMAItems() const { return GetStr(15); }
  void SetJMAItems(const QString& value) { SetStr(15, value); }
  QString DefaultJMAItems() const { return DefaultStr(15); }
  // Items 17 to 21 are the numbers used in measuring a post's length: the limit and the counts for
  // the various kinds of content. The class does no counting, and they have no setters here.
  int MaxChar() const { return GetInt(17); }
  int DefaultMaxChar() const { return DefaultInt(17); }
  int KanjiCount() const { return GetInt(18); }
  int DefaultKanjiCount() const { return DefaultInt(18); }
  int CRLFCount() const { return GetInt(19); }
  int DefaultCRLFCount() const { return DefaultInt(19); }
  int URLCount() const { return GetInt(20); }
  int DefaultURLCount() const { return DefaultInt(20); }
  int ImageCount() const { return GetInt(21); }
  int DefaultImageCount() const { return DefaultInt(21); }
  bool TheFirst() const { return GetBool(22); }
  void SetTheFirst(bool value) { SetBool(22, value); }
  bool DefaultTheFirst() const { return DefaultBool(22); }
  // The application's registration, entered by the user (kept in the keyring only).
  QString ConsumerKey() const { return GetStr(24); }
  // The registration has no Default accessors, unlike the access token above. Like the token it is
  // a pair, so key and secret have to be replaced together.
  void SetConsumerKey(const QString& value) { SetStr(24, value); }
  QString ConsumerSecret() const { return GetStr(25); }
  void SetConsumerSecret(const QString& value) { SetStr(25, value); }
  // Posts made automatically within one hour at most (1 to 60).
  int PostsPerHour() const { return GetInt(26); }
  // Hands the number to the base class without applying the range named above, so a caller should
  // pass 1 to 60.
  void SetPostsPerHour(int value) { SetInt(26, value); }
  int DefaultPostsPerHour() const { return DefaultInt(26); }
  QString RequestTokenURL() const { return GetStr(27); }
  // The addresses from item 27 on have neither setter nor default accessor. Requesting a token,
  // authorising it and exchanging it for the access token are separate steps in OAuth, which is
  // why three addresses are needed before the first post.
  QString AuthorizeURL() const { return GetStr(28); }
  QString AccessTokenURL() const { return GetStr(29); }
  QString PostURL() const { return GetStr(30); }
  QString MediaUploadURL() const { return GetStr(31); }
  QString TimelineURL() const { return GetStr(32); }
  QString ConfigurationURL() const { return GetStr(33); }
};
