#pragma once
// TAdvOptionsForm: the settings page "基本的な設定" with controls made for three groups of
// settings: the voice notification of each warning level ("通知"), the home location ("現在地",
// typed in or pasted from SorivaHelper, which its "ツール" button starts), the base-map
// colours ("地図") and the hook actions ("フック", THooksPage).
//
// Edits stay on screen until Apply, which stores the shown page, publishes a new snapshot and
// writes the INI file at once; the page bar is disabled while edits are pending. A location row
// that does not parse is marked and named on the page and nothing of the page is stored until it
// is corrected or the edits are cancelled.

#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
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
  // The message line under the location grid (a row that does not parse, a missing helper).
  QString LocationMessage() const;
  // Pastes a text as the "貼り付け" button does with the clipboard's text.
  void PasteText(const QString& text);

  TComboBoxEx* NotificationLevelBox() const { return FLevelBox; }
  QListWidget* VoiceList() const { return FVoiceList; }
  QListWidget* VoiceChoices() const { return FVoiceChoices; }
  QSpinBox* CountdownFirstBox() const { return FCountdownFirst; }
  QCheckBox* MapCheckBox(int index) const;
  THooksPage* HooksPage() const { return FHooksPage; }  // 0 to 4: IsSeaMono, IsJapanMono, IsForeignDraw, IsForeignMono, IsKenkyoDraw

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
  void MoveVoiceEntry(int step);

  void SetLocationOptions(bool defaults);
  bool SaveLocationOptions();
  void ToolClick();
  void PasteClick();

  void SetMapOptions(bool defaults);
  void SaveMapOptions();

  TOptions& FOptions;
  std::function<bool(const QString&)> FRunProgram;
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

  QTableWidget* FGrid = nullptr;
  QLabel* FLocationMessage = nullptr;
  QToolButton* FToolButton = nullptr;
  QToolButton* FPasteButton = nullptr;

  QCheckBox* FMapChecks[5] = {};
  TColorComboBox* FMapColors[9] = {};
  QDoubleSpinBox* FKenkyoBlend = nullptr;

  THooksPage* FHooksPage = nullptr;
};
