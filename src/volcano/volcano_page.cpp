/*
 * Builds the camera page and keeps its tabs, favourites and playback in step with the camera
 * store. The first show asks for the camera list; ListChanged() then rebinds the favourites and
 * fills both lists, a click opens a camera and requests its pictures, and CameraChanged() redraws
 * as they arrive. The current camera is held as a number and its picture as an index counted from
 * the newest, so the camera is looked up again whenever it is needed. ShowPicture() does the
 * drawing and brings the index back into range.
 */
#include "volcano/volcano_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/log.h"
#include "common/safe_file_name.h"
#include "volcano/volcano_parse.h"
#include "volcano/volcano_progress.h"

namespace {

constexpr int PlayIntervalMs = 1000;

QToolButton* Button(const QString& text, QWidget* parent, const QString& tip = {}) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// Writes the bytes as they were downloaded, without decoding them. A picture that is not
// downloaded or an empty path fails before the file is opened, so an existing file is not
// truncated for nothing.
bool SaveOriginalPicture(const TVolCam& camera, int index, const QString& path) {
  const QByteArray* data = camera.GetData(index);
  if (!data || path.isEmpty()) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(*data) == data->size();
}

// The time runs from year down to second, so the names sort in the order of the pictures.
QString ProposedPictureName(TDateTime time, const QString& extension) {
  return SafeFileName(time.ToString(QStringLiteral("yyyyMMddhhmmss")) + extension, QStringLiteral("image"));
}

// FFavorites takes the folder from FConfig because the parameter has been moved out by then;
// FConfig must therefore stay declared before FFavorites.
TVolCamPage::TVolCamPage(TVolCamPageConfig config, QWidget* parent)
    : QWidget(parent), FConfig(std::move(config)), FFavorites(FConfig.Folder) {
  setObjectName(QStringLiteral("LayoutOfVolcamForm"));
  QDir().mkpath(FConfig.Folder);
  // The store keeps a reference to the downloader, so the downloader is made first and, in the
  // destructor, released last.
  FDownloader = std::make_unique<TVolCamDownloader>();
  FStore = std::make_unique<TVolCamStore>(*FDownloader, FConfig.Settings);
  connect(FStore.get(), &TVolCamStore::ListChanged, this, &TVolCamPage::ListChanged);
  connect(FStore.get(), &TVolCamStore::CameraChanged, this, &TVolCamPage::CameraChanged);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* header = new QHBoxLayout;
  FBackButton = Button(QStringLiteral("◀"), this, QStringLiteral("戻る"));
  connect(FBackButton, &QToolButton::clicked, this, &TVolCamPage::Back);
  header->addWidget(FBackButton);
  FTitle = new QLabel(this);
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  header->addWidget(FTitle, 1);
  auto* listButton = Button(QStringLiteral("≡"), this, QStringLiteral("一覧"));
  connect(listButton, &QToolButton::clicked, this, [this] { ShowTab(tbList); });
  header->addWidget(listButton);
  auto* favTabButton = Button(QStringLiteral("☆"), this, QStringLiteral("お気に入り"));
  connect(favTabButton, &QToolButton::clicked, this, [this] { ShowTab(tbFavorites); });
  header->addWidget(favTabButton);
  FFavButton = Button(QStringLiteral("★"), this, QStringLiteral("お気に入りに追加"));
  FFavButton->setCheckable(true);
  connect(FFavButton, &QToolButton::clicked, this, [this] { AddFavorite(); });
  header->addWidget(FFavButton);
  auto* refresh = Button(QStringLiteral("↻"), this, QStringLiteral("更新"));
  connect(refresh, &QToolButton::clicked, this, &TVolCamPage::Refresh);
  header->addWidget(refresh);
  column->addLayout(header);
  FProgress = new TVolCamProgress(this);
  column->addWidget(FProgress);
  connect(FStore.get(), &TVolCamStore::ResultTaken, FProgress, &TVolCamProgress::Step);

  // ShowTab() uses the TTab value as the page index, so the pages must be added in the order of
  // that enum.
  FTabs = new QStackedWidget(this);
  FTabs->addWidget(BuildListTab());
  FTabs->addWidget(BuildDetailsTab());
  FTabs->addWidget(BuildFavoritesTab());
  column->addWidget(FTabs, 1);

  FPlayTimer = new QTimer(this);
  FPlayTimer->setInterval(PlayIntervalMs);
  connect(FPlayTimer, &QTimer::timeout, this, &TVolCamPage::PlayTick);

  // The entries are still unbound here: the favourites tab shows bare names until the first camera
  // list arrives. A read error is only logged and the page opens all the same.
  if (!FFavorites.Load()) WriteLog(ltError, QStringLiteral("TVolCamForm.InitFavoriteList"), FFavorites.Path());
  FillFavorites();
  ShowRegion(0);
  // Not remembered, which also skips the test for an unchanged tab, so the stack and the header
  // are set in any case.
  ShowTab(tbList, false);
}

// The timer stops first because its tick uses the store. The favourites are written from memory
// and need neither the store nor the downloader.
TVolCamPage::~TVolCamPage() {
  FPlayTimer->stop();
  FStore.reset();
  FDownloader.reset();
  SaveFavorites();
}

QWidget* TVolCamPage::BuildListTab() {
  auto* tab = new QWidget(this);
  auto* l = new QVBoxLayout(tab);
  l->setContentsMargins(0, 0, 0, 0);
  auto* regions = new QHBoxLayout;
  regions->setSpacing(1);
  FRegionButtons = new QButtonGroup(tab);
  FRegionButtons->setExclusive(true);
  for (int i = 0; i < VolCamRegionCount; ++i) {
    auto* b = Button(QString::fromUtf8(VolCamRegions[i].Button), tab);
    b->setCheckable(true);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button's id is its region index, which idClicked passes straight to ShowRegion().
    FRegionButtons->addButton(b, i);
    regions->addWidget(b);
  }
  connect(FRegionButtons, &QButtonGroup::idClicked, this, &TVolCamPage::ShowRegion);
  l->addLayout(regions);
  FListNote = new QLabel(tab);
  FListNote->setWordWrap(true);
  FListNote->hide();
  l->addWidget(FListNote);
  FList = new QListWidget(tab);
  FList->setIconSize(QSize(TVolCam::IconWidth, TVolCam::IconHeight));
  // Each row here belongs to a camera and has two lines of text, so one size fits all. The
  // favourites list does not set this, since a row without a camera has only one line.
  FList->setUniformItemSizes(true);
  connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { OpenCamera(item->data(Qt::UserRole).toInt()); });
  l->addWidget(FList, 1);
  return tab;
}

QWidget* TVolCamPage::BuildDetailsTab() {
  auto* tab = new QWidget(this);
  auto* l = new QVBoxLayout(tab);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(2);
  FScroll = new QScrollArea(tab);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setAlignment(Qt::AlignCenter);
  FViewer = new QLabel;
  FViewer->setAlignment(Qt::AlignCenter);
  FViewer->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FViewer, &QLabel::customContextMenuRequested, this, &TVolCamPage::ViewerMenu);
  // The scroll area takes ownership of the label, which was made without a parent.
  FScroll->setWidget(FViewer);
  FScroll->setWidgetResizable(false);
  l->addWidget(FScroll, 1);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(1);
  // Makes a control button and returns it, so that the play and correction buttons can be kept for
  // later changes.
  auto add = [&](const QString& text, const QString& tip, auto slot) {
    QToolButton* b = Button(text, tab, tip);
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this, slot);
    controls->addWidget(b);
    return b;
  };
  add(QStringLiteral("|◀"), QStringLiteral("最も古い画像"), [this] { ShowOldest(); });
  // Pictures are stored newest first, so +1 goes to an older one and -1 to a newer one.
  add(QStringLiteral("◀"), QStringLiteral("古い画像"), [this] { StepPicture(+1); });
  FPlayButton = add(QStringLiteral("▶"), QStringLiteral("再生／停止"), [this] { PlayStop(); });
  add(QStringLiteral("▶"), QStringLiteral("新しい画像"), [this] { StepPicture(-1); });
  add(QStringLiteral("▶|"), QStringLiteral("最新の画像"), [this] { ShowNewest(); });
  controls->addStretch(1);
  // Connected to clicked, which setChecked() does not raise, so SetAutoLevel() can set the button
  // without calling itself again.
  FAutoLevelButton = add(QStringLiteral("補正"), QStringLiteral("自動レベル補正"), [this] { SetAutoLevel(FAutoLevelButton->isChecked()); });
  FAutoLevelButton->setCheckable(true);
  FAutoLevelButton->setChecked(true);
  add(QStringLiteral("コピー"), QStringLiteral("画像をコピー"), [this] {
    if (!FShown.isNull()) QApplication::clipboard()->setImage(FShown);
  });

  auto* info = new QHBoxLayout;
  FTimeLabel = new QLabel(QStringLiteral("[ 00:00:00 ]"), tab);
  info->addWidget(FTimeLabel);
  FCounter = new QLabel(tab);
  info->addWidget(FCounter);
  FTimeSlider = new QSlider(Qt::Horizontal, tab);
  // Set before the handler is connected: raising the minimum to 1 moves the value from 0, and the
  // handler would then ask for the play timer, which the constructor makes only after the tabs.
  FTimeSlider->setRange(1, 20);
  FTimeSlider->setToolTip(QStringLiteral("時刻"));
  // Ignores changes made by ShowPicture() itself and drags during playback, where the next tick
  // puts the slider back. Otherwise the right end is the newest picture: with a maximum of 20,
  // value 20 gives index 0 and value 1 gives index 19.
  connect(FTimeSlider, &QSlider::valueChanged, this, [this](int v) {
    if (FSettingSlider || Playing()) return;
    FCurrentImageIndex = FTimeSlider->maximum() - v;
    ShowPicture(true);
  });
  info->addWidget(FTimeSlider, 1);
  FZoom = new QSlider(Qt::Horizontal, tab);
  FZoom->setRange(9, 40);  // 0.45 to 2 in steps of 0.05
  FZoom->setValue(9);
  FZoom->setFixedWidth(50);
  FZoom->setToolTip(QStringLiteral("拡大率"));
  FZoomLabel = new QLabel(QStringLiteral("x0.45"), tab);
  connect(FZoom, &QSlider::valueChanged, this, [this](int v) {
    // The slider counts twentieths: 9 shows as x0.45, 20 as x1.00 and 40 as x2.00.
    FZoomLabel->setText(QStringLiteral("x") + QString::number(v * 0.05, 'f', 2));
    ShowPicture(true);
  });
  info->addWidget(FZoom);
  info->addWidget(FZoomLabel);
  l->addLayout(info);
  FPlayButton->setText(QStringLiteral("▶ 再生"));
  l->addLayout(controls);
  return tab;
}

QWidget* TVolCamPage::BuildFavoritesTab() {
  FFavList = new QListWidget(this);
  FFavList->setIconSize(QSize(TVolCam::IconWidth, TVolCam::IconHeight));
  FFavList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FFavList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // A favourite without a camera carries 0 and does not react to a click.
    if (const int volNo = item->data(Qt::UserRole).toInt(); volNo > 0) OpenCamera(volNo);
  });
  connect(FFavList, &QListWidget::customContextMenuRequested, this, &TVolCamPage::FavoritesMenu);
  return FFavList;
}

// Nothing is requested until the page is first seen; later shows keep the tab and the pictures as
// they are. Users with favourites start on that tab, others on the list.
void TVolCamPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FFirstShow) return;
  FFirstShow = false;
  ShowTab(FFavorites.Items().empty() ? tbList : tbFavorites, false);
  FTabHistory.push_back(FTab);
  RequestList();
}

void TVolCamPage::RequestList() {
  // Without an Enabled function the cameras count as enabled. When they are off, the note explains
  // it and the cameras already loaded stay.
  if (FConfig.Enabled && !FConfig.Enabled()) {
    FListNote->setText(QStringLiteral("火山カメラは停止しています（設定「火山カメラ」の「火山カメラ動作」）。"));
    FListNote->show();
    return;
  }
  FListNote->hide();
  FStore->RequestList();
}

// A bar still running for earlier requests is ended first. The hide time is 2000 ms when the
// configuration supplies none.
void TVolCamPage::StartProgress(int max) {
  FProgress->Stop();
  FProgress->Start(max, FConfig.ProgressHideMs ? FConfig.ProgressHideMs() : 2000);
}

// Runs after the store has replaced its cameras. The favourites are bound before the lists are
// filled, because the stars and the favourites' icons depend on the new numbers.
void TVolCamPage::ListChanged() {
  Guarded("TVolCamForm.UpdateFavorite", [&] {
    // Bind() passes over entries that have a number, so without this the numbers of the previous
    // list would stay.
    FFavorites.Unbind();
    FFavorites.Bind([this](const QString& name) {
      for (const auto& c : FStore->Cameras())
        if (c->Name() == name) return c->VolNo();
      return 0;
    });
    SaveFavorites();
  });
  // A camera that is missing from the new list can no longer be shown or played. One that is still
  // listed stays open, since only its number was kept.
  if (FCurrentVolNo && !FStore->Find(FCurrentVolNo)) {
    StopPlay();
    FCurrentVolNo = 0;
  }
  ShowRegion(FRegionNo);
  FillFavorites();
  // Each camera answers its picture list and its newest picture.
  StartProgress(2 * int(FStore->Cameras().size()));
  UpdateHeader();
}

// Fills a row of either list. A null camera gives the bare name, the grey picture and the number
// 0; otherwise the number is stored in the row, where clicks and CameraChanged() find it.
void TVolCamPage::SetItem(QListWidgetItem* item, const TVolCam* camera, const QString& name) const {
  const bool favorite = camera && FFavorites.ContainsCamera(camera->VolNo());
  item->setText((favorite ? QStringLiteral("★ ") : QString()) + name +
                (camera ? QStringLiteral("\nNo.%1").arg(camera->VolNo()) : QString()));
  item->setIcon(QIcon(QPixmap::fromImage(camera ? camera->Icon() : VolCamNoImage())));
  item->setData(Qt::UserRole, camera ? camera->VolNo() : 0);
}

// Rebuilds the list for one region. It is also called with the current region to redraw the stars
// after a change of the favourites; the rebuild drops the selected row. An index outside the
// region table is ignored, as UpdateHeader() reads the table with it.
void TVolCamPage::ShowRegion(int region) {
  if (region < 0 || region >= VolCamRegionCount) return;
  Guarded("TVolCamForm.ShowMainListItems", [&] {
    FRegionNo = region;
    FList->clear();
    for (const auto& c : FStore->Cameras()) {
      if (c->Region() != region) continue;
      SetItem(new QListWidgetItem(FList), c.get(), c->Name());
    }
    FList->scrollToTop();
    if (QAbstractButton* b = FRegionButtons->button(region)) b->setChecked(true);
    UpdateHeader();
  });
}

// One row per favourite, in the same order: FavoritesMenu() uses the row number as the index into
// Items().
void TVolCamPage::FillFavorites() {
  FFavList->clear();
  for (const TVolCamFavorite& f : FFavorites.Items()) SetItem(new QListWidgetItem(FFavList), FStore->Find(f.VolNo), f.Name);
}

// Only the icons of the matching rows are replaced. A full rebuild would lose the selection, which
// AddFavorite() needs, and the scroll position. The large picture is redrawn only if this camera
// is the open one.
void TVolCamPage::CameraChanged(int volNo) {
  const TVolCam* camera = FStore->Find(volNo);
  if (!camera) return;
  for (QListWidget* list : {FList, FFavList})
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toInt() == volNo)
        list->item(i)->setIcon(QIcon(QPixmap::fromImage(camera->Icon())));
  if (volNo == FCurrentVolNo) ShowPicture();
}

// The number and index are set before the tab changes, because the header reads them through the
// current camera. What is already downloaded is drawn at once, and CameraChanged() redraws when
// more arrives.
void TVolCamPage::OpenCamera(int volNo) {
  if (!FStore->Find(volNo)) return;
  StopPlay();
  FCurrentVolNo = volNo;
  FCurrentImageIndex = 0;
  ShowTab(tbDetails);
  ShowPicture();
  StartProgress(FStore->Config().MaxImages);
  FStore->UpdateImages(volNo);
}

// With remember set, the tab being left goes on the history and a switch to the same tab does
// nothing. Without it the tab is set and the header refreshed even if nothing changed.
void TVolCamPage::ShowTab(TTab tab, bool remember) {
  if (remember) {
    if (tab == FTab) return;
    FTabHistory.push_back(FTab);
  }
  FTab = tab;
  FTabs->setCurrentIndex(int(tab));
  UpdateHeader();
}

void TVolCamPage::Back() {
  if (FTabHistory.empty()) return;
  const TTab tab = FTabHistory.back();
  FTabHistory.pop_back();
  // Going back is not remembered, or two tabs would lead to each other endlessly. The details are
  // reopened only while their camera exists.
  if (tab != tbDetails || FStore->Find(FCurrentVolNo)) ShowTab(tab, false);
}

QString TVolCamPage::Title() const { return FTitle->text(); }

// Depends on the tab, the region, the open camera, the favourites and the history, so it must run
// after a change to one of them.
void TVolCamPage::UpdateHeader() {
  const TVolCam* camera = FStore->Find(FCurrentVolNo);
  switch (FTab) {
    case tbList:
      FTitle->setText(QStringLiteral("一覧 - ") + QString::fromUtf8(VolCamRegions[FRegionNo].Title));
      FFavButton->setEnabled(true);
      FFavButton->setChecked(false);
      break;
    case tbDetails: {
      const bool favorite = camera && FFavorites.ContainsCamera(camera->VolNo());
      FTitle->setText(QStringLiteral("詳細 - ") + (camera ? camera->Name() : QString()));
      FFavButton->setChecked(favorite);
      // The star only adds. For a camera that is already a favourite it is shown pressed and
      // disabled; removal goes through the menu of the favourites list.
      FFavButton->setEnabled(camera && !favorite);
      break;
    }
    case tbFavorites:
      FTitle->setText(QStringLiteral("お気に入り"));
      FFavButton->setChecked(false);
      FFavButton->setEnabled(false);
      break;
  }
  FBackButton->setEnabled(!FTabHistory.empty());
}

// Takes the selected row on the list tab or the open camera on the details tab; with neither, the
// number stays 0.
void TVolCamPage::AddFavorite() {
  Guarded("TVolCamForm.SpeedButton12Click", [&] {
    int volNo = 0;
    if (FTab == tbList && FList->currentItem()) volNo = FList->currentItem()->data(Qt::UserRole).toInt();
    else if (FTab == tbDetails) volNo = FCurrentVolNo;
    const TVolCam* camera = FStore->Find(volNo);
    if (!camera || FFavorites.ContainsCamera(volNo) || !FFavorites.Add(camera->Name(), volNo)) {
      // The click has already toggled the star, so the header is refreshed to put it back when
      // nothing was added.
      UpdateHeader();
      return;
    }
    SaveFavorites();
    FillFavorites();
    ShowRegion(FRegionNo);
    ShowTab(tbFavorites);
  });
}

// The region is redrawn as well, because the camera's row there loses its star.
void TVolCamPage::RemoveFavorite(const QString& name) {
  if (!FFavorites.Remove(name)) return;
  SaveFavorites();
  FillFavorites();
  ShowRegion(FRegionNo);
  UpdateHeader();
}

void TVolCamPage::SaveFavorites() {
  if (!FFavorites.Save()) WriteLog(ltError, QStringLiteral("TVolCamForm.FinalFavoriteList"), FFavorites.Path());
}

// On the list tab the camera list itself is fetched again. On the other tabs the cameras stay and
// only their pictures are asked for anew.
void TVolCamPage::Refresh() {
  if (FTab == tbList) {
    RequestList();
    return;
  }
  if (FConfig.Enabled && !FConfig.Enabled()) return;
  StartProgress(2 * int(FStore->Cameras().size()));
  FStore->ReInitAll();
}

// Draws the current picture with its time, counter and slider. fromSlider is true when a slider
// caused the call; the time slider is then left where the user put it, even if the index was
// clamped.
void TVolCamPage::ShowPicture(bool fromSlider) {
  Guarded("TVolCamForm.SetDetailsImage", [&] {
    const TVolCam* camera = FStore->Find(FCurrentVolNo);
    const int count = camera ? camera->Count() : 0;
    // The list may have become shorter: index 9 of 5 pictures becomes 4. The inner max keeps the
    // upper bound at 0 for an empty list, since std::clamp requires that it is not below the lower
    // one.
    FCurrentImageIndex = std::clamp(FCurrentImageIndex, 0, std::max(count - 1, 0));
    TDateTime time;
    const QImage picture = camera ? camera->GetBitmap(FCurrentImageIndex, FAutoLevel, FStore->Config().AutoLevelMinRange, &time)
                                  : QImage();
    // FShown keeps the unscaled picture, which the copy button uses. While a picture is not
    // available the last one stays in view, and only a missing camera clears it.
    if (!picture.isNull()) FShown = picture;
    if (!camera) FShown = QImage();
    if (!FShown.isNull()) {
      const double zoom = FZoom->value() * 0.05;
      // A picture of 640 x 480 at 0.45 is drawn as 288 x 216.
      FViewer->setPixmap(QPixmap::fromImage(FShown).scaled(FShown.size() * zoom, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
      FViewer->setPixmap(QPixmap::fromImage(VolCamNoImage()));
    }
    // The scroll area does not resize its widget, so the label must take the size of the new
    // pixmap itself.
    FViewer->adjustSize();
    const bool downloaded = camera && camera->GetData(FCurrentImageIndex);
    FTimeLabel->setText(downloaded ? time.ToString(QStringLiteral("[ hh:mm:ss ]")) : QStringLiteral("[ 00:00:00 ]"));
    FCounter->setText(QStringLiteral("%1/%2").arg(count ? FCurrentImageIndex + 1 : 0).arg(count));
    if (!fromSlider) {
      // Both calls below can raise valueChanged, and the flag keeps the slider's handler from
      // changing the index and drawing again.
      FSettingSlider = true;
      FTimeSlider->setRange(1, std::max(FStore->Config().MaxImages, 1));
      FTimeSlider->setValue(FTimeSlider->maximum() - FCurrentImageIndex);
      FSettingSlider = false;
    }
  });
}

bool TVolCamPage::Playing() const { return FPlayTimer->isActive(); }

void TVolCamPage::StopPlay() {
  FPlayTimer->stop();
  FPlayButton->setText(QStringLiteral("▶ 再生"));
}

// Stops playback even when there is no further picture in that direction; the index then stays.
void TVolCamPage::StepPicture(int delta) {
  StopPlay();
  const TVolCam* camera = FStore->Find(FCurrentVolNo);
  const int next = FCurrentImageIndex + delta;
  if (!camera || next < 0 || next >= camera->Count()) return;
  FCurrentImageIndex = next;
  ShowPicture();
}

void TVolCamPage::ShowOldest() {
  StopPlay();
  const TVolCam* camera = FStore->Find(FCurrentVolNo);
  if (!camera || camera->Count() == 0) return;
  FCurrentImageIndex = camera->Count() - 1;
  ShowPicture();
}

void TVolCamPage::ShowNewest() {
  StopPlay();
  FCurrentImageIndex = 0;
  ShowPicture();
}

// Playback runs from the current picture towards the newest. At index 0 there is nothing newer, so
// the timer is not started.
void TVolCamPage::PlayStop() {
  if (Playing()) {
    StopPlay();
    return;
  }
  if (FCurrentImageIndex <= 0) return;
  FPlayButton->setText(QStringLiteral("■ 停止"));
  FPlayTimer->start();
}

// From index 3 the ticks show 2, 1 and 0, and the last one stops the timer. The test comes after
// the drawing because ShowPicture() may have lowered the index, for instance to 0 when the camera
// is gone.
void TVolCamPage::PlayTick() {
  if (FCurrentImageIndex > 0) --FCurrentImageIndex;
  ShowPicture();
  if (FCurrentImageIndex <= 0) StopPlay();
}

void TVolCamPage::SetAutoLevel(bool on) {
  FAutoLevel = on;
  FAutoLevelButton->setChecked(on);
  ShowPicture();
}

void TVolCamPage::ViewerMenu(const QPoint& at) {
  const TVolCam* camera = FStore->Find(FCurrentVolNo);
  if (!camera) return;
  const int index = FCurrentImageIndex;
  TDateTime time;
  const bool downloaded = camera->GetData(index, &time) != nullptr;
  const int minRange = FStore->Config().AutoLevelMinRange;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  QMenu menu(this);
  QAction* copyOriginal = menu.addAction(QStringLiteral("オリジナル画像をコピーする"));
  QAction* copyCorrected = menu.addAction(QStringLiteral("補正済み画像をコピーする"));
  QAction* saveOriginal = menu.addAction(QStringLiteral("オリジナル画像を保存する"));
  QAction* saveCorrected = menu.addAction(QStringLiteral("補正済み画像を保存する"));
  QAction* copyUrl = menu.addAction(QStringLiteral("オリジナル画像URLをコピーする"));
  // These four need the downloaded file. The address is built from the list entry, so its entry
  // stays enabled.
  for (QAction* a : {copyOriginal, copyCorrected, saveOriginal, saveCorrected}) a->setEnabled(downloaded);
  QAction* chosen = menu.exec(FViewer->mapToGlobal(at));
  if (!chosen) return;
  // The camera may have gone while the menu was open.
  camera = FStore->Find(FCurrentVolNo);
  if (!camera) return;
  if (chosen == copyOriginal || chosen == copyCorrected) {
    // Decoded again rather than taken from FShown, so that the choice in the menu counts and not
    // the state of the correction button.
    const QImage image = camera->GetBitmap(index, chosen == copyCorrected, minRange);
    if (!image.isNull()) QApplication::clipboard()->setImage(image);
  } else if (chosen == copyUrl) {
    QApplication::clipboard()->setText(camera->GetURL(index, FStore->Config().ImageURL));
  } else if (chosen == saveOriginal) {
    const QString path = QFileDialog::getSaveFileName(this, QString(), QDir(pictures).filePath(ProposedPictureName(time, QStringLiteral(".jpg"))),
                                                      QStringLiteral("jpg Image (*.jpg)"));
    // The dialog runs its own event loop, in which a new camera list can arrive and delete the
    // camera, so the old pointer must not be used.
    camera = FStore->Find(FCurrentVolNo);
    if (!path.isEmpty() && (!camera || !SaveOriginalPicture(*camera, index, path)))
      WriteLog(ltError, QStringLiteral("TVolCamForm.SaveOriginal"), path);
  } else if (chosen == saveCorrected) {
    QString filter;
    const QString path = QFileDialog::getSaveFileName(this, QString(), QDir(pictures).filePath(ProposedPictureName(time, QStringLiteral(".jpg"))),
                                                      QStringLiteral("jpg Image (*.jpg);;png Image (*.png)"), &filter);
    if (path.isEmpty()) return;
    camera = FStore->Find(FCurrentVolNo);
    const QImage image = camera ? camera->GetBitmap(index, true, minRange) : QImage();
    // The extension decides, whatever its case: "a.PNG" is written as PNG, "a.jpg" and a name
    // without an extension as JPG.
    const char* format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "JPG";
    if (image.isNull() || !image.save(path, format)) WriteLog(ltError, QStringLiteral("TVolCamForm.SaveCorrected"), path);
  }
}

void TVolCamPage::FavoritesMenu(const QPoint& at) {
  QListWidgetItem* item = FFavList->itemAt(at);
  if (!item) return;
  const int volNo = item->data(Qt::UserRole).toInt();
  // The name is copied before the menu opens, because the list can be rebuilt while it is open;
  // the row is not used afterwards.
  const QString name = FFavorites.Items().at(size_t(FFavList->row(item))).Name;
  QMenu menu(this);
  QAction* update = menu.addAction(QStringLiteral("画像更新"));
  update->setEnabled(volNo > 0);
  QAction* remove = menu.addAction(QStringLiteral("削除"));
  QAction* chosen = menu.exec(FFavList->viewport()->mapToGlobal(at));
  // A menu closed without a choice gives null, which matches neither action.
  if (chosen == update)
    FStore->UpdateImages(volNo);
  else if (chosen == remove)
    RemoveFavorite(name);
}
