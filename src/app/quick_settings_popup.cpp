/*
 * Builds the pop-up's controls and passes the user's choices on through FHooks, the options and
 * the audio object, or as signals. Hooks are looked up when a control is used, and an unset one is
 * skipped, so they can be assigned after construction. Refresh loads the current state into the
 * lists and the noise switch, and FUpdating keeps the handlers that also react to changes made by
 * code from treating this as user input. Most choices close the pop-up; the first index list and
 * the sound controls leave it open.
 */
#include "app/quick_settings_popup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "app/quick_settings.h"
#include "common/globals.h"
#include "common/log.h"
#include "options/options.h"
#include "sound/audio.h"

TQuickSettingsPopup::TQuickSettingsPopup(TOptions& options, TAudio& audio, bool longPeriodOn, QWidget* parent)
    : QFrame(parent), FOptions(options), FAudio(audio), FLongPeriodOn(longPeriodOn) {
  setObjectName(QStringLiteral("Popup1"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  auto* form = new QFormLayout(this);

  auto* buttons = new QHBoxLayout;
  // The order matters: the connections below pick the buttons by position, made[0] to made[3].
  const struct {
    const char* name;
    const char* glyph;
    const char* hint;
  } popupButtons[] = {{"SpeedButton2", "▭", "ミニ画面のみ表示"}, {"SpeedButton3", "_", "最小化"},
                      {"SpeedButton4", "◉", "スクリーンショット"}, {"SpeedButton5", "✕", "ポップアップを閉じる"}};
  QToolButton* made[4];
  int i = 0;
  for (const auto& b : popupButtons) {
    made[i] = new QToolButton(this);
    made[i]->setObjectName(QString::fromLatin1(b.name));
    made[i]->setText(QString::fromUtf8(b.glyph));
    made[i]->setToolTip(QString::fromUtf8(b.hint));
    buttons->addWidget(made[i++]);
  }
  FMiniOnlyButton = made[0];
  FMiniOnlyButton->setCheckable(true);
  connect(made[0], &QToolButton::clicked, this, [this] {
    hide();
    emit MiniOnlyClicked();
  });
  connect(made[1], &QToolButton::clicked, this, [this] {
    hide();
    emit MinimizeClicked();
  });
  connect(made[2], &QToolButton::clicked, this, [this] {
    hide();
    // With Ctrl held, the click just leaves a request in SaveImageRequest and the ScreenShot hook
    // is not called.
    if (QApplication::keyboardModifiers() & Qt::ControlModifier)
      SaveImageRequest = true;
    else if (FHooks.ScreenShot)
      FHooks.ScreenShot();
  });
  connect(made[3], &QToolButton::clicked, this, &QWidget::hide);
  form->addRow(buttons);

  FKMMainSwitch = new QCheckBox(this);
  FKMMainSwitch->setObjectName(QStringLiteral("KMMainSwitch"));
  form->addRow(QStringLiteral("強震モニタ"), FKMMainSwitch);
  // Uses toggled rather than clicked so that TurnOnAtStart can run the same handler through
  // setChecked.
  connect(FKMMainSwitch, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    // Disabled while the hook runs, so that a second click cannot re-enter it should the hook
    // process events.
    FKMMainSwitch->setEnabled(false);
    if (FHooks.SetKyoshinEnabled) FHooks.SetKyoshinEnabled(on);
    FKMMainSwitch->setEnabled(true);
    hide();
  });

  FKMIndex1Box = new QComboBox(this);
  FKMIndex1Box->setObjectName(QStringLiteral("KMIndex1Box"));
  FKMIndex2Box = new QComboBox(this);
  FKMIndex2Box->setObjectName(QStringLiteral("KMIndex2Box"));
  auto* indexRow = new QHBoxLayout;
  indexRow->addWidget(FKMIndex1Box);
  indexRow->addWidget(FKMIndex2Box, 1);
  form->addRow(QStringLiteral("指標"), indexRow);
  // activated fires for a user's choice but not for setCurrentIndex, so Refresh can refill the
  // lists without triggering these handlers.
  connect(FKMIndex1Box, &QComboBox::activated, this, &TQuickSettingsPopup::FirstIndexChosen);
  connect(FKMIndex2Box, &QComboBox::activated, this, &TQuickSettingsPopup::IndexBoxChanged);

  FNRSwitch = new QCheckBox(this);
  FNRSwitch->setObjectName(QStringLiteral("NRSwitch"));
  form->addRow(QStringLiteral("ノイズ低減"), FNRSwitch);
  // Refresh sets this box from NoiseReductionOn, which emits toggled; hence the FUpdating check.
  connect(FNRSwitch, &QCheckBox::toggled, this, [this](bool on) {
    if (FUpdating) return;
    NoiseReductionOn = on;
    hide();
  });

  FKMSpotSizeBox = new QComboBox(this);
  FKMSpotSizeBox->setObjectName(QStringLiteral("KMSpotSizeBox"));
  FKMSpotSizeBox->addItems({QStringLiteral("サイズ小"), QStringLiteral("サイズ中"), QStringLiteral("サイズ大")});
  form->addRow(QStringLiteral("観測点"), FKMSpotSizeBox);
  connect(FKMSpotSizeBox, &QComboBox::activated, this, [this](int size) {
    if (FHooks.SpotSizeChanged) FHooks.SpotSizeChanged(size);
    hide();
  });

  FMapMagBox = new QComboBox(this);
  FMapMagBox->setObjectName(QStringLiteral("MapMagBox"));
  FMapMagBox->addItems(MapMagItems());
  form->addRow(QStringLiteral("地図倍率"), FMapMagBox);
  // The entry's position determines the zoom: entry 5 passes 1.5.
  connect(FMapMagBox, &QComboBox::activated, this, [this](int entry) {
    if (FHooks.MapZoomChanged) FHooks.MapZoomChanged(MapMagZoom(entry));
    hide();
  });

  FMapPosBox = new QComboBox(this);
  FMapPosBox->setObjectName(QStringLiteral("MapPosBox"));
  form->addRow(QStringLiteral("地図移動"), FMapPosBox);
  connect(FMapPosBox, &QComboBox::activated, this, [this](int entry) {
    // Exceptions must not travel back through Qt's event handling, so a failed move is logged and
    // the pop-up still closes.
    try {
      if (FHooks.MapGotoByIndex) FHooks.MapGotoByIndex(entry);
    } catch (const std::exception& e) {
      WriteLog(ltError, QStringLiteral("TMainForm.MapPosBoxClosePopup"), QString::fromUtf8(e.what()));
    }
    hide();
  });

  // Makes a switch whose hook decides the resulting state. The hook is passed as a pointer to
  // member, so each click reads the current content of FHooks.
  auto addSwitch = [&](QCheckBox*& box, const char* name, const char* caption,
                       std::function<bool()> TQuickSettingsHooks::*hook) {
    box = new QCheckBox(this);
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromUtf8(caption), box);
    connect(box, &QCheckBox::clicked, this, [this, box, hook] {
      const bool on = (FHooks.*hook) ? (FHooks.*hook)() : false;
      // The click has already flipped the box; this replaces that with the state the hook
      // returned, or off without a hook. setChecked does not emit clicked, so the handler does not
      // call itself.
      box->setChecked(on);
      hide();
    });
  };
  addSwitch(FEEWSwitch, "EEWSwitch", "EEW受信", &TQuickSettingsHooks::SwitchEEW);
  addSwitch(FKMAnalyzeSwitch, "KMAnalyzeSwitch", "モニタ監視", &TQuickSettingsHooks::SwitchMonitor);
  FKMAnalyzeSwitch->setEnabled(false);  // switched by the start-up setting only
  addSwitch(FShindoSwitch, "ShindoSwitch", "震度表示", &TQuickSettingsHooks::SwitchShindo);

  FMuteButton = new QToolButton(this);
  FMuteButton->setObjectName(QStringLiteral("SpeedButton10"));
  FMuteButton->setText(QStringLiteral("♪"));
  connect(FMuteButton, &QToolButton::clicked, this, &TQuickSettingsPopup::MuteClicked);
  FVolumeSlider = new QSlider(Qt::Horizontal, this);
  FVolumeSlider->setObjectName(QStringLiteral("TrackBar1"));
  FVolumeSlider->setRange(0, 20);  // 0 to 1 in steps of 0.05
  connect(FVolumeSlider, &QSlider::valueChanged, this, [this](int v) {
    const double volume = v / 20.0;
    // Set before the FUpdating check so that the tip also follows changes made by SetVolume.
    FVolumeSlider->setToolTip(QString::number(volume, 'f', 2));
    if (FUpdating) return;
    // The new value is stored before the audio object is notified: position 13 stores 0.65.
    FOptions.NonUI().SetAudioVolume(float(volume));
    FAudio.SettingsChanged();
  });
  auto* soundRow = new QHBoxLayout;
  soundRow->addWidget(FMuteButton);
  soundRow->addWidget(FVolumeSlider, 1);
  form->addRow(soundRow);
  hide();
}

// Fills the controls from the hooks. A std::exception is caught and logged here, so FUpdating is
// still reset afterwards; left at true, it would make the switches and the slider ignore the user.
void TQuickSettingsPopup::Refresh() {
  FUpdating = true;
  try {
    const int lastIndex = FHooks.LastIndex ? FHooks.LastIndex() : 0;
    FKMIndex1Box->clear();
    FKMIndex1Box->addItems(FirstIndexItems(FLongPeriodOn));
    const TIndexSelection s = IndexToSelection(lastIndex);
    // Without the long-period entry, an index of 16 or more has no place in this list and the
    // first entry is selected.
    FKMIndex1Box->setCurrentIndex(s.First < FKMIndex1Box->count() ? s.First : 0);
    FKMIndex2Box->clear();
    // The second list depends on what the first one really shows, so it is filled after it and
    // from its current entry rather than from s.First.
    FKMIndex2Box->addItems(SecondIndexItems(FKMIndex1Box->currentIndex()));
    FKMIndex2Box->setCurrentIndex(s.Second);
    FNRSwitch->setChecked(NoiseReductionOn);
    if (FHooks.SpotSize) FKMSpotSizeBox->setCurrentIndex(FHooks.SpotSize());
    // A zoom between the steps gives -1, which leaves the box without a selection.
    FMapMagBox->setCurrentIndex(MapMagEntry(FHooks.MapZoom ? FHooks.MapZoom() : 1.0));
    // The presets are loaded once, so later calls keep the user's last choice. The flag is set
    // last; if the hook throws, the next Refresh tries again.
    if (!FMapPosFilled && FHooks.MapPresetNames) {
      FMapPosBox->addItems(FHooks.MapPresetNames());
      FMapPosBox->setCurrentIndex(0);
      FMapPosFilled = true;
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.Popup1Popup"), QString::fromUtf8(e.what()));
  }
  FUpdating = false;
}

void TQuickSettingsPopup::FirstIndexChosen(int first) {
  if (first == 2 && !FLongPeriodOn) {
    // Refuses the third entry and goes back to the one in use: index 5 gives 1.
    FKMIndex1Box->setCurrentIndex((FHooks.LastIndex ? FHooks.LastIndex() : 0) % 2);
    return;
  }
  FKMIndex2Box->clear();
  FKMIndex2Box->addItems(SecondIndexItems(first));
  // No entry is preselected, so the index stays unchanged until the user also picks from the
  // second list.
  FKMIndex2Box->setCurrentIndex(-1);
}

void TQuickSettingsPopup::IndexBoxChanged() {
  try {
    const int index = SelectionToIndex({FKMIndex1Box->currentIndex(), FKMIndex2Box->currentIndex()});
    // An incomplete choice leaves the pop-up open; entries 1 and 2 together give index 5 and go on
    // to the hook.
    if (index < 0) return;
    if (FHooks.KyoshinIndexChanged) FHooks.KyoshinIndexChanged(index);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.KMIndexBoxClosePopup"), QString::fromUtf8(e.what()));
  }
  hide();
}

// Switches one function on as if the user had done it. The last three cases call their hook
// directly, because setChecked does not emit the clicked signal their handlers wait for, and then
// show the state it returns.
void TQuickSettingsPopup::TurnOnAtStart(TStartSwitch which) {
  switch (which) {
    case ssMonitorDisplay:
      // toggled is emitted on a change only, so the hook does not run if the box is already
      // checked.
      FKMMainSwitch->setChecked(true);  // its handler switches the display on
      break;
    case ssEEW:
      if (FHooks.SwitchEEW) FEEWSwitch->setChecked(FHooks.SwitchEEW());
      break;
    case ssReactionAnalysis:
      // The box is disabled for the user, but setChecked still works on it.
      if (FHooks.SwitchMonitor) FKMAnalyzeSwitch->setChecked(FHooks.SwitchMonitor());
      break;
    case ssIntensityList:
      if (FHooks.SwitchShindo) FShindoSwitch->setChecked(FHooks.SwitchShindo());
      break;
  }
  hide();
}

// Changes the button's symbol and nothing else; the slider keeps its position.
void TQuickSettingsPopup::SetMuted(bool muted) {
  FMuteButton->setText(muted ? QStringLiteral("✕") : QStringLiteral("♪"));
}

void TQuickSettingsPopup::SetVolume(double volume) {
  FUpdating = true;
  // Rounding matters for volumes kept as float: 0.35 can arrive as 0.34999999, and 6.9999998 would
  // be cut to 6 instead of 7. FUpdating keeps the handler from writing the value back to the
  // options.
  FVolumeSlider->setValue(int(std::lround(volume * 20)));
  FUpdating = false;
}

// Reads the slider, so the result is a multiple of 0.05: after SetVolume(0.33) it is 0.35.
double TQuickSettingsPopup::Volume() const { return FVolumeSlider->value() / 20.0; }

// setChecked does not emit clicked, so MiniOnlyClicked is not sent from here.
void TQuickSettingsPopup::SetMiniOnlyPressed(bool pressed) { FMiniOnlyButton->setChecked(pressed); }
