#pragma once
// TEqHistoryForm: the earthquake-history page of the main window. It owns the history sources and
// their queue, files every new record into the grouped list (hist_groups.h) on a 250 ms timer,
// keeps it in the store, hands a marker to the time slider, beeps and asks the main window for the
// notice. A second page shows one record with its map image and report text.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/handover.h"
#include "common/records.h"
#include "history/hist_groups.h"
#include "history/hist_store.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class THistSource;
struct TOptionsData;

struct TEqHistoryHooks {
  std::function<void()> PlayBeep;
  std::function<void(const TEqHistRec&)> EqNotify;
  // Where "画像を保存する" saves: the chosen file, or empty to cancel (a file dialog by default).
  std::function<QString(const QString& proposed)> AskSaveFile;
};

struct TEqHistorySettings {
  THistGroupSettings Groups;
  bool Sound = true;  // EqHistory.EqHistSound
};

class TEqHistoryForm : public QWidget {
  Q_OBJECT
 public:
  using TSettingsFn = std::function<TEqHistorySettings()>;
  // store: the history kept across restarts (null: none); its records within the retention time
  // are shown at once, without beep or notice.
  TEqHistoryForm(TEqHistoryHooks hooks, TSettingsFn settings, std::unique_ptr<THistStore> store,
                 QWidget* parent = nullptr);
  ~TEqHistoryForm() override;

  // Creates and starts the sources: none unless Basic.EqHistAutoStart; each when its own switch is on.
  void StartSources(const TOptionsData& o);
  // A source made elsewhere (tests).
  void AddSource(std::unique_ptr<THistSource> source);
  THandOverList<TEqHistRec>& HistQueue() { return FHistQueue; }
  // Every source fetches at once.
  void AccessNow();

  // Files every queued record (the timer's work).
  void TakeQueued();
  const TEqHistList& List() const { return FList; }
  // Shows rec on the details page.
  void ShowDetails(const THistRecPtr& rec);
  bool DetailsShown() const;
  const QImage& ShownImage() const { return FShownImage; }
  // Saves the shown image where the save hook says; false when nothing was saved.
  bool SaveShownImage();

  // The file name proposed for a record's map image: origin time and a safe suffix.
  static QString SaveName(const TEqHistRec& rec);
  static TEqHistorySettings SettingsFrom(const TOptionsData& o);

 private:
  void AddToList(std::unique_ptr<TEqHistRec> rec, bool fresh);
  void RebuildList();
  QWidget* BuildListPage();
  QWidget* BuildDetailsPage();
  void CopyImage();

  TEqHistoryHooks FHooks;
  TSettingsFn FSettings;
  std::unique_ptr<THistStore> FStore;
  THandOverList<TEqHistRec> FHistQueue;
  TEqHistList FList;
  std::vector<std::unique_ptr<THistSource>> FSources;

  QTimer* FTimer = nullptr;
  QStackedWidget* FTabs = nullptr;
  QScrollArea* FListScroll = nullptr;
  QWidget* FGroupBox = nullptr;
  QVBoxLayout* FGroupLayout = nullptr;
  QScrollArea* FDetailsScroll = nullptr;
  QLabel* FValues[5] = {};
  QLabel* FImage = nullptr;
  QPlainTextEdit* FMemo = nullptr;
  THistRecPtr FLastRec;
  QImage FShownImage;
};
