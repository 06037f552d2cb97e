#pragma once
// TVolCamPage: the volcano camera page of the main window. Three tabs: the camera list by region
// (the newest picture of each camera as its icon), the details of one camera (its recent pictures,
// played back with the optional level correction) and the favourites. Pictures come through
// TVolCamStore; the page keeps only camera numbers, never camera objects, between events.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "volcano/volcano_cameras.h"
#include "volcano/volcano_favorites.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class TVolCamProgress;

struct TVolCamPageConfig {
  std::function<TVolCamConfig()> Settings;
  std::function<bool()> Enabled;      // VolCam.Enabled: nothing is fetched while it is off
  std::function<int()> ProgressHideMs;
  QString Folder;                     // VolCamFolder, expanded
};

// Writes the downloaded file of the picture at index unchanged; false (and nothing written) when
// it is not downloaded, a failed download included.
bool SaveOriginalPicture(const TVolCam& camera, int index, const QString& path);
// The proposed file name of a picture: its time as yyyymmddhhnnss plus the extension, safe characters only.
QString ProposedPictureName(TDateTime time, const QString& extension);

class TVolCamPage : public QWidget {
  Q_OBJECT
 public:
  enum TTab { tbList, tbDetails, tbFavorites };

  explicit TVolCamPage(TVolCamPageConfig config, QWidget* parent = nullptr);
  // Stops the downloads first, then saves the favourites.
  ~TVolCamPage() override;

  // What the page's controls do, for the controls and for tests.
  void RequestList();
  void ShowRegion(int region);
  void OpenCamera(int volNo);
  void AddFavorite();
  void RemoveFavorite(const QString& name);
  void Refresh();
  void ShowTab(TTab tab, bool remember = true);
  void Back();
  void StepPicture(int delta);  // +1 older, -1 newer
  void ShowOldest();
  void ShowNewest();
  void PlayStop();
  void PlayTick();  // one step of the playback timer
  void SetAutoLevel(bool on);

  TTab CurrentTab() const { return FTab; }
  int CurrentCamera() const { return FCurrentVolNo; }
  int CurrentImageIndex() const { return FCurrentImageIndex; }
  bool Playing() const;
  int RegionNo() const { return FRegionNo; }
  const TVolCamStore& Store() const { return *FStore; }
  TVolCamStore& Store() { return *FStore; }
  const TVolCamFavorites& Favorites() const { return FFavorites; }
  QListWidget* CameraList() const { return FList; }
  QListWidget* FavoriteList() const { return FFavList; }
  // The picture shown in the details (empty while none is downloaded).
  QImage ShownPicture() const { return FShown; }
  QString Title() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildListTab();
  QWidget* BuildDetailsTab();
  QWidget* BuildFavoritesTab();
  void ListChanged();
  void CameraChanged(int volNo);
  void FillFavorites();
  void SetItem(QListWidgetItem* item, const TVolCam* camera, const QString& name) const;
  void UpdateHeader();
  void ShowPicture(bool fromSlider = false);
  void StopPlay();
  void SaveFavorites();
  void ViewerMenu(const QPoint& at);
  void FavoritesMenu(const QPoint& at);
  void StartProgress(int max);

  TVolCamPageConfig FConfig;
  std::unique_ptr<TVolCamDownloader> FDownloader;
  std::unique_ptr<TVolCamStore> FStore;
  TVolCamFavorites FFavorites;
  bool FFirstShow = true;
  TTab FTab = tbList;
  std::vector<TTab> FTabHistory;
  int FRegionNo = 0;
  int FCurrentVolNo = 0;
  int FCurrentImageIndex = 0;
  bool FAutoLevel = true;
  bool FSettingSlider = false;
  QImage FShown;

  QLabel* FTitle = nullptr;
  QToolButton* FBackButton = nullptr;
  QToolButton* FFavButton = nullptr;
  TVolCamProgress* FProgress = nullptr;
  QStackedWidget* FTabs = nullptr;
  QButtonGroup* FRegionButtons = nullptr;
  QListWidget* FList = nullptr;
  QLabel* FListNote = nullptr;
  QListWidget* FFavList = nullptr;
  QScrollArea* FScroll = nullptr;
  QLabel* FViewer = nullptr;
  QLabel* FTimeLabel = nullptr;
  QLabel* FCounter = nullptr;
  QLabel* FZoomLabel = nullptr;
  QSlider* FZoom = nullptr;
  QSlider* FTimeSlider = nullptr;
  QToolButton* FPlayButton = nullptr;
  QToolButton* FAutoLevelButton = nullptr;
  QTimer* FPlayTimer = nullptr;
};
