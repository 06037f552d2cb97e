#pragma once
// TAdvOptionsForm: the settings page "基本的な設定" with controls made for four groups of
// settings: the voice notification of each warning level ("通知"), the home location ("現在地",
// typed in or pasted from SorivaHelper, which its "ツール" button starts), the base-map
// colours ("地図") and the hook actions ("フック", THooksPage).
//
// Edits stay on screen until Apply, which stores the shown page, publishes a new snapshot and
// writes the INI file at once; the page bar is disabled while edits are pending. A location row
// that does not parse (or lies outside its setting's range) is marked and named on the page and
// nothing of the page is stored until it is corrected or the edits are cancelled.
//
// The notification page also plays a made-up early warning of the level shown through the voice
// queue, and any sound file; the map page renders a preview of the colours shown. What these
// reach of the running program comes in through TAdvOptionsHooks.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/records.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class TColorComboBox;
class TComboBoxEx;
class THooksPage;
class TOptions;
class TPreviewViewer;
struct TNotifyInfo;

// What the page reaches of the running program; a missing function does nothing.
struct TAdvOptionsHooks {
  // Hands a notification request to the voice thread (its VoiceQueue).
  std::function<void(std::unique_ptr<TNotifyInfo>)> PushVoice;
  // Plays a sound file at the program volume (the sound thread's PlaySoundFile).
  std::function<void(const QString&)> PlaySoundFile;
  // Renders the base map in the given colours (the main page's map layer); null on failure.
  std::function<QImage(const TDrawMapRec&)> TestMap;
  // The made-up earthquakes' epicentres and alert areas.
  std::vector<TEpicenterRec> Epicenters;
  std::vector<TAreaRec> Areas;
};

class TAdvOptionsForm : public QWidget {
  Q_OBJECT
 public:
  enum TPage { pgNotification, pgLocation, pgMap, pgHooks };

  explicit TAdvOptionsForm(TOptions& options, QWidget* parent = nullptr);
  ~TAdvOptionsForm() override;

  QAbstractButton* ApplyButton() const;
  QAbstractButton* CancelButton() const;
  QAbstractButton* DefaultButton() const;
  QAbstractButton* PageButton(TPage page) const;
  QAbstractButton* ToolButton() const;
  QAbstractButton* PasteButton() const;
  TPage CurrentPage() const;
  // Shows a page, as its button does; refused while edits are pending.
  void ShowPage(TPage page);

  // Location grid: seven rows "都道府県" … "地盤増幅率", column 1 the values.
  QTableWidget* LocationGrid() const { return FGrid; }
  // The message line under the location grid (a row that cannot be stored, a missing helper).
  QString LocationMessage() const;
  // Pastes a text as the "貼り付け" button does with the clipboard's text.
  void PasteText(const QString& text);

  TComboBoxEx* NotificationLevelBox() const { return FLevelBox; }
  QListWidget* VoiceList() const { return FVoiceList; }
  QListWidget* VoiceChoices() const { return FVoiceChoices; }
  QSpinBox* CountdownFirstBox() const { return FCountdownFirst; }
  QCheckBox* MapCheckBox(int index) const;  // 0 to 4: IsSeaMono, IsJapanMono, IsForeignDraw, IsForeignMono, IsKenkyoDraw
  THooksPage* HooksPage() const { return FHooksPage; }

  void SetHooks(TAdvOptionsHooks hooks);

  // Notification test: the button beside the volume. A press with Shift, or the first press,
  // starts a new made-up earthquake (report 1); a further press sends its next report; a press
  // with Ctrl sends a cancellation at level 0's volume.
  QAbstractButton* TestButton() const;
  void TestNotification(Qt::KeyboardModifiers modifiers);
  QGroupBox* TestBox() const { return FTestBox; }   // "試聴": hidden until the first test
  QString TestTime() const;                         // "hh:mm:ss" of the current test, or empty
  int TestReportNo() const;
  QAbstractButton* NewTestButton() const;           // the next press starts a new test
  // Sound-file test: the file box, "..." (a file dialog in the Sound folder) and play.
  QLineEdit* SoundFileBox() const { return FSoundFile; }
  QAbstractButton* PlaySoundButton() const;

  // Map preview: "表示更新" renders the colours shown at scale 0.20; the wheel zooms.
  QAbstractButton* PreviewButton() const;
  QWidget* PreviewViewer() const;
  QImage PreviewImage() const;
  QString ZoomText() const;

  // Starts a program by path; the default is RunProgram. Tests replace it.
  void SetProgramRunner(std::function<bool(const QString&)> runner) { FRunProgram = std::move(runner); }
  // Where SorivaHelper is looked for: the folder of this executable.
  static QString HelperProgramPath();

 signals:
  // The map colours were applied: the map is to be drawn again.
  void MapRedrawRequested();
  // Values were applied and written; the location page's values are new home values.
  void Applied();

 private:
  QWidget* BuildNotificationPage();
  QWidget* BuildLocationPage();
  QWidget* BuildMapPage();
  void SetModified(bool pending);
  void CtrlChanged();
  void ApplyClick();
  void CancelClick();
  void DefaultClick();

  void LevelChanged(int level);
  void SetNotificationOptions(int level, bool defaults);
  void SaveNotificationOptions(int level);
  QString VoiceListText() const;
  void MoveVoiceEntry(int step);

  void SetLocationOptions(bool defaults);
  bool SaveLocationOptions();
  void ToolClick();
  void PasteClick();
  void ChooseSoundFile();
  void PlaySoundFileClick();
  void NewTestClick();

  void SetMapOptions(bool defaults);
  void SaveMapOptions();
  TDrawMapRec MapRecOnScreen() const;
  void PreviewClick();

  TOptions& FOptions;
  std::function<bool(const QString&)> FRunProgram;
  TAdvOptionsHooks FHooks;
  bool FLoading = false;
  int FLevel = 5;

  QButtonGroup* FPageGroup = nullptr;
  QWidget* FPageBar = nullptr;
  QStackedWidget* FPages = nullptr;
  QToolButton* FApplyButton = nullptr;
  QToolButton* FCancelButton = nullptr;
  QToolButton* FDefaultButton = nullptr;

  TComboBoxEx* FLevelBox = nullptr;
  QLabel* FThresholdLabel = nullptr;
  QDoubleSpinBox* FThreshold = nullptr;
  QListWidget* FVoiceList = nullptr;
  QListWidget* FVoiceChoices = nullptr;
  QCheckBox* FPopup = nullptr;
  QCheckBox* FAudio = nullptr;
  QCheckBox* FVibration = nullptr;
  QSlider* FVolume = nullptr;
  QSpinBox* FCountdownFirst = nullptr;
  QToolButton* FTestButton = nullptr;
  QGroupBox* FTestBox = nullptr;
  QLineEdit* FTestTime = nullptr;
  QSpinBox* FTestReportNo = nullptr;
  QToolButton* FNewTestButton = nullptr;
  QString FTestID;
  QLineEdit* FSoundFile = nullptr;
  QToolButton* FPlaySoundButton = nullptr;

  QTableWidget* FGrid = nullptr;
  QLabel* FLocationMessage = nullptr;
  QToolButton* FToolButton = nullptr;
  QToolButton* FPasteButton = nullptr;

  QCheckBox* FMapChecks[5] = {};
  TColorComboBox* FMapColors[9] = {};
  QDoubleSpinBox* FKenkyoBlend = nullptr;
  QToolButton* FPreviewButton = nullptr;
  TPreviewViewer* FPreview = nullptr;
  QLabel* FZoomLabel = nullptr;

  THooksPage* FHooksPage = nullptr;
};
