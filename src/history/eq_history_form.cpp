/*
 * Shows the earthquake history as a list of groups and, after a click, the details of one record
 * on a second page. The sources are given FHistQueue; a timer in the form empties it every 250 ms
 * and passes each record to AddToList, which drops duplicates, groups, saves, marks the slider,
 * rebuilds the list and announces recent events. Stored records take the same path in the
 * constructor, without the saving and announcing. ShowDetails leaves its record in FLastRec and
 * its picture in FShownImage, which the copy and save commands use later.
 */
#include "history/eq_history_form.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/globals.h"
#include "common/log.h"
#include "common/slider_records.h"
#include "history/hist_map_image.h"
#include "history/hist_parse.h"
#include "history/hist_source.h"
#include "history/hist_store.h"
#include "options/options.h"

namespace {

constexpr int ItemHeight = 44;
constexpr int ImageWidth = 300 - 8;  // the page less the margins

// The source icon: a coloured disc with the source's letter.
QIcon SourceIcon(TEqHistSite site) {
  struct Look {
    QColor colour;
    const char* letter;
  };
  static const Look looks[] = {{Qt::gray, "?"},          {QColor(0x20, 0x7A, 0xD0), "H"}, {QColor(0xD0, 0x40, 0x30), "J"},
                               {QColor(0x20, 0xA0, 0x60), "R"}, {QColor(0x20, 0xA0, 0x60), "P"}, {QColor(0x20, 0xA0, 0x60), "H"},
                               {QColor(0x10, 0x80, 0x80), "M"}, {QColor(0x10, 0x80, 0x80), "C"}};
  // This table and the one in SiteName are indexed by the enum value, so their order has to follow
  // TEqHistSite. A value past asAquaCmt takes entry 0.
  const Look& look = looks[site <= asAquaCmt ? site : 0];
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(look.colour);
  p.drawEllipse(1, 1, 30, 30);
  QFont font = p.font();
  font.setPixelSize(18);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString::fromLatin1(look.letter));
  return QIcon(pixmap);
}

QString SiteName(TEqHistSite site) {
  static const char* const names[] = {"", "Hi-net", "JMA", "AQUA-REAL", "AQUA-RAPID", "AQUA-HYPO", "AQUA-MT", "AQUA-CMT"};
  return QString::fromLatin1(names[site <= asAquaCmt ? site : 0]);
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // By default QLabel guesses the format; plain text makes it show markup characters as they are.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A page of the form: a 32-pixel header row, then what the caller adds to Layout.
struct TPageFrame {
  QWidget* Page;
  QVBoxLayout* Layout;
  QWidget* Header;
};

// The header is not in the layout yet: the caller fills it and adds it before anything else so
// that it sits on top. The widgets belong to the parent through Qt's object tree.
TPageFrame NewPageFrame(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(page);
  header->setFixedHeight(32);
  return {page, layout, header};
}
}  // namespace

// The pages go in as index 0 (list) and index 1 (details), numbers used by the back button,
// ShowDetails and DetailsShown. The list page has to exist before stored records are added, since
// AddToList rebuilds it. Without a store nothing is loaded or saved.
TEqHistoryForm::TEqHistoryForm(TEqHistoryHooks hooks, TSettingsFn settings, std::unique_ptr<THistStore> store,
                               QWidget* parent)
    : QWidget(parent), FHooks(std::move(hooks)), FSettings(std::move(settings)), FStore(std::move(store)) {
  setObjectName(QStringLiteral("EqHistoryForm"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FTabs = new QStackedWidget(this);
  FTabs->addWidget(BuildListPage());
  FTabs->addWidget(BuildDetailsPage());
  layout->addWidget(FTabs);

  if (FStore) {
    const TEqHistorySettings s = FSettings();
    // With fresh = false the records are listed and marked on the slider, but not saved again,
    // logged or announced.
    for (TEqHistRec& rec : FStore->Load(CorrectedNow() - std::chrono::hours(s.Groups.RetentionHours)))
      AddToList(std::make_unique<TEqHistRec>(std::move(rec)), false);
  }

  FTimer = new QTimer(this);
  FTimer->setInterval(250);
  connect(FTimer, &QTimer::timeout, this, [this] {
    // The timer rests during the work, so a hook that runs its own event loop cannot start a
    // second pass through the queue.
    FTimer->stop();
    TakeQueued();
    FTimer->start();
  });
  FTimer->start();
}

TEqHistoryForm::~TEqHistoryForm() {
  FTimer->stop();
  // The sources end first, then what they left in the queue; the records go with the list, and
  // the slider's markers find them gone.
  FSources.clear();
  FHistQueue.Close();
  while (FHistQueue.Pop()) {
  }
}

TEqHistorySettings TEqHistoryForm::SettingsFrom(const TOptionsData& o) {
  TEqHistorySettings s;
  s.Groups.GroupTimeSec = o.EqHistory.GroupTime();
  s.Groups.GroupDistanceKm = o.EqHistory.GroupDistance();
  s.Groups.RetentionHours = o.EqHistory.RetentionTime();
  s.Sound = o.EqHistory.EqHistSound();
  return s;
}

// The enabled flags are read once from o, while each source gets a callback that fetches its
// configuration from the current options snapshot. With EqHistAutoStart off, no source is created.
void TEqHistoryForm::StartSources(const TOptionsData& o) {
  if (!o.Basic.EqHistAutoStart()) return;
  auto make = [this](std::unique_ptr<THistReader> reader, THistSourceConfig (*config)(const TOptionsData&)) {
    AddSource(std::make_unique<THistSource>(std::move(reader), [config] { return config(*Options().Snapshot()); },
                                            FHistQueue));
  };
  const TOptionsEqHistory& h = o.EqHistory;
  if (h.HinetEnabled()) make(std::make_unique<THinetReader>(), HinetConfig);
  if (h.AquaEnabled()) make(std::make_unique<TAquaReader>(), AquaConfig);
  if (h.JMAEnabled()) make(std::make_unique<TJmaHtmlReader>(), JmaHtmlConfig);
  if (h.JMAJsonEnabled()) make(std::make_unique<TJmaJsonReader>(), JmaJsonConfig);
}

// The form owns the source from here on and destroys it first in its own destructor.
void TEqHistoryForm::AddSource(std::unique_ptr<THistSource> source) {
  source->Start();
  FSources.push_back(std::move(source));
}

void TEqHistoryForm::AccessNow() {
  for (auto& s : FSources) s->AccessNow();
}

// Runs on each timer tick until Pop returns null for an empty queue.
void TEqHistoryForm::TakeQueued() {
  while (auto rec = FHistQueue.Pop()) AddToList(std::move(rec), true);
}

// Takes ownership of the record. Duplicates are matched on source, time and position, so reports
// of one earthquake from two sources both stay. Standard exceptions are caught here because one
// escaping into the timer handler would skip the restart and end the polling.
void TEqHistoryForm::AddToList(std::unique_ptr<TEqHistRec> rec, bool fresh) {
  try {
    const TEqHistorySettings s = FSettings();
    const TDateTime now = CorrectedNow();
    // A source that starts again reports its newest event again: one already listed is dropped.
    for (const THistRecPtr& held : FList.Records())
      if (held->EqHistSite == rec->EqHistSite && held->OccurDateTime == rec->OccurDateTime &&
          held->EpiCenterPos == rec->EpiCenterPos)
        return;
    // The duplicate test has to come earlier, since rec is empty after this move. From here on the
    // record is const and shared by the list, the click handlers and the details page.
    std::shared_ptr<const TEqHistRec> shared(std::move(rec));
    const bool recent = FList.AddToList(shared, now, s.Groups);
    if (fresh && FStore) FStore->Save(*shared, now - std::chrono::hours(s.Groups.RetentionHours));
    SliderHistQueue().Push(std::make_unique<TSliderHistRec>(TSliderHistRec{shOthers, shared->OccurDateTime, {}, shared}));
    RebuildList();
    if (!fresh) return;
    WriteLog(ltInfo, QStringLiteral("TEqHistoryForm.AddToList"),
             QStringLiteral("%1 %2 / %3%4").arg(SiteName(shared->EqHistSite), HistItemText(*shared), HistItemDetail(*shared),
                                                recent ? QString() : QStringLiteral(" (old)")));
    // A record that is not recent has been saved and logged as old by now, but causes no sound or
    // notification.
    if (!recent) return;
    if (s.Sound && FHooks.PlayBeep) FHooks.PlayBeep();
    if (FHooks.EqNotify) FHooks.EqNotify(*shared);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TEqHistoryForm.AddToList"), QString::fromUtf8(e.what()));
  }
}

QWidget* TEqHistoryForm::BuildListPage() {
  auto [page, layout, header] = NewPageFrame(this);
  header->setAutoFillBackground(true);
  QPalette palette = header->palette();
  palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
  header->setPalette(palette);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(8, 0, 4, 0);
  headerLayout->addWidget(PlainLabel(QStringLiteral("地震履歴"), header), 1);
  auto* reload = new QToolButton(header);
  reload->setText(QStringLiteral("↻"));
  reload->setToolTip(QStringLiteral("再読込"));
  connect(reload, &QToolButton::clicked, this, &TEqHistoryForm::AccessNow);
  headerLayout->addWidget(reload);
  layout->addWidget(header);

  FListScroll = new QScrollArea(page);
  FListScroll->setObjectName(QStringLiteral("VertScrollBox2"));
  FListScroll->setWidgetResizable(true);
  FListScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGroupBox = new QWidget(FListScroll);
  FGroupLayout = new QVBoxLayout(FGroupBox);
  FGroupLayout->setContentsMargins(2, 2, 2, 2);
  FGroupLayout->setSpacing(4);
  // The stretch stays the last item: RebuildList inserts groups before it and stops removing when
  // it alone is left. It also pushes the groups to the top.
  FGroupLayout->addStretch(1);
  FListScroll->setWidget(FGroupBox);
  layout->addWidget(FListScroll, 1);
  return page;
}

// Builds the group boxes anew from FList after each added record. New headers start checked, so
// each group is open afterwards.
void TEqHistoryForm::RebuildList() {
  while (FGroupLayout->count() > 1) {
    QLayoutItem* item = FGroupLayout->takeAt(0);
    // takeAt only detaches the layout item and leaves the widget alive under its parent, so both
    // have to be deleted.
    delete item->widget();
    delete item;
  }
  for (const auto& group : FList.Groups()) {
    auto* box = new QWidget(FGroupBox);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(0);
    auto* header = new QToolButton(box);
    header->setText(group->Header());
    header->setCheckable(true);
    header->setChecked(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::DownArrow);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setStyleSheet(group->IsMisc() ? QString() : QStringLiteral("font-weight: bold;"));
    auto* list = new QListWidget(box);
    list->setIconSize(QSize(24, 24));
    // Each list is made as high as its content, and the outer scroll area does the scrolling.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::NoFocus);
    QFont bold = list->font();
    bold.setBold(true);
    for (const THistRecPtr& rec : group->Items()) {
      auto* item = new QListWidgetItem(SourceIcon(rec->EqHistSite), HistItemText(*rec) + QLatin1Char('\n') + HistItemDetail(*rec), list);
      item->setFont(bold);
      item->setSizeHint(QSize(0, ItemHeight));
    }
    // This relies on each item having the height ItemHeight: three records need 132 pixels plus
    // the frame above and below.
    list->setFixedHeight(group->Count() * ItemHeight + 2 * list->frameWidth());
    connect(header, &QToolButton::toggled, list, [header, list](bool on) {
      list->setVisible(on);
      header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    // The handler keeps its own copy of what Items() returned at build time, so a row number still
    // finds the record drawn in that row if the group changes later.
    connect(list, &QListWidget::itemClicked, this, [this, list, items = group->Items()](QListWidgetItem* item) {
      const int row = list->row(item);
      if (row >= 0 && row < int(items.size())) ShowDetails(items[size_t(row)]);
    });
    boxLayout->addWidget(header);
    boxLayout->addWidget(list);
    FGroupLayout->insertWidget(FGroupLayout->count() - 1, box);
  }
  // Newest at the bottom: scrolled there once the new layout is in place (no nested event loop).
  QMetaObject::invokeMethod(
      this, [this] { FListScroll->verticalScrollBar()->setValue(FListScroll->verticalScrollBar()->maximum()); },
      Qt::QueuedConnection);
}

// Creates the widgets once, for ShowDetails to fill. Grid rows 0 to 4 hold captions and values,
// row 5 the image and row 6 the memo; row 7 is empty and takes the spare height.
QWidget* TEqHistoryForm::BuildDetailsPage() {
  auto [page, layout, header] = NewPageFrame(this);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(4, 0, 8, 0);
  auto* back = new QToolButton(header);
  back->setArrowType(Qt::LeftArrow);
  back->setToolTip(QStringLiteral("戻る"));
  connect(back, &QToolButton::clicked, this, [this] { FTabs->setCurrentIndex(0); });
  headerLayout->addWidget(back);
  headerLayout->addWidget(PlainLabel(QStringLiteral("地震情報 - 詳細"), header), 1);
  layout->addWidget(header);

  FDetailsScroll = new QScrollArea(page);
  FDetailsScroll->setWidgetResizable(true);
  FDetailsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(FDetailsScroll);
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(4, 4, 4, 4);
  // The order has to match the FValues indices written in ShowDetails.
  const char* captions[] = {"発生時刻：", "震央地名：", "震源位置：", "震源の深さ：", "マグニチュード："};
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(PlainLabel(QString::fromUtf8(captions[i]), content), i, 0);
    FValues[i] = PlainLabel(QString(), content);
    FValues[i]->setWordWrap(true);
    grid->addWidget(FValues[i], i, 1);
  }
  FImage = new QLabel(content);
  // Without this policy the label would not emit customContextMenuRequested.
  FImage->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FImage, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("画像をコピーする"), this, &TEqHistoryForm::CopyImage);
    menu.addAction(QStringLiteral("画像を保存する"), this, [this] { SaveShownImage(); });
    menu.exec(FImage->mapToGlobal(at));
  });
  grid->setColumnStretch(1, 1);
  grid->addWidget(FImage, 5, 0, 1, 2);
  FMemo = new QPlainTextEdit(content);
  FMemo->setReadOnly(true);
  grid->addWidget(FMemo, 6, 0, 1, 2);
  grid->setRowStretch(7, 1);
  FDetailsScroll->setWidget(content);
  layout->addWidget(FDetailsScroll, 1);
  return page;
}

// Fills the details page and then brings it to the front; a null record changes nothing. An
// exception while filling is logged and leaves the page shown so far in front, because the switch
// comes after the filling.
void TEqHistoryForm::ShowDetails(const THistRecPtr& rec) {
  if (!rec) return;
  try {
    // Hi-net positions get three decimals and the others one: 135.57 reads 135.570 or 135.6.
    const int decimals = rec->EqHistSite == asHinet ? 3 : 1;
    FValues[0]->setText(rec->OccurDateTime.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    FValues[1]->setText(rec->EpiCenterName);
    FValues[2]->setText(QStringLiteral("経度%1 緯度%2")
                            .arg(rec->EpiCenterPos.x(), 0, 'f', decimals)
                            .arg(rec->EpiCenterPos.y(), 0, 'f', decimals));
    FValues[3]->setText(rec->Depth);
    FValues[4]->setText(rec->Magnitude);
    FShownImage = HistMapImage(*rec);
    // With a null image the copy and save commands do nothing either.
    if (FShownImage.isNull()) {
      FImage->clear();
      FImage->hide();
    } else {
      // As wide as the page beside its scroll bar at most, the height in proportion.
      const int room = ImageWidth - FDetailsScroll->verticalScrollBar()->sizeHint().width();
      const int width = std::min(room, FShownImage.width());
      // Multiplying before dividing keeps the integer ratio from dropping to 0: a 560 x 400 image
      // with room for 280 becomes 280 x 200. A smaller image is not enlarged.
      FImage->setPixmap(QPixmap::fromImage(FShownImage.scaled(QSize(width, FShownImage.height() * width / FShownImage.width()),
                                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
      FImage->show();
    }
    FMemo->setPlainText(rec->DetailsText);
    FMemo->setVisible(!rec->DetailsText.isEmpty());
    if (!rec->DetailsText.isEmpty()) {
      // Text with two line feeds counts as three lines; the frame and 12 spare pixels are added to
      // their height.
      const int lines = std::max(1, int(rec->DetailsText.count(QLatin1Char('\n'))) + 1);
      FMemo->setFixedHeight(lines * FMemo->fontMetrics().lineSpacing() + 2 * FMemo->frameWidth() + 12);
    }
    FTabs->setCurrentIndex(1);
    // The scroll area is reused and may still stand where the previous record left it.
    FDetailsScroll->verticalScrollBar()->setValue(0);
    FLastRec = rec;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TEqHistoryForm.ListView1ItemClickEx"), QString::fromUtf8(e.what()));
  }
}

bool TEqHistoryForm::DetailsShown() const { return FTabs->currentIndex() == 1; }

// Copies the full-size image, not the scaled pixmap on the label.
void TEqHistoryForm::CopyImage() {
  if (!FShownImage.isNull()) QApplication::clipboard()->setImage(FShownImage);
}

// The event time as fourteen digits plus a suffix derived from MapUrl. The suffix matters because
// QImage::save picks the format from the file name.
QString TEqHistoryForm::SaveName(const TEqHistRec& rec) {
  return rec.OccurDateTime.ToString(QStringLiteral("yyyyMMddhhmmss")) + QLatin1Char('.') + SafeImageSuffix(rec.MapUrl);
}

// Returns true only once the file is written. The AskSaveFile hook, when set, replaces the dialog.
// An empty name means cancelled and is not logged, whereas a failed write is.
bool TEqHistoryForm::SaveShownImage() {
  if (!FLastRec || FShownImage.isNull()) return false;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  const QString proposed = folder + QLatin1Char('/') + SaveName(*FLastRec);
  const QString file = FHooks.AskSaveFile
                           ? FHooks.AskSaveFile(proposed)
                           : QFileDialog::getSaveFileName(this, QStringLiteral("画像を保存する"), proposed);
  if (file.isEmpty()) return false;
  if (FShownImage.save(file)) return true;
  WriteLog(ltError, QStringLiteral("TEqHistoryForm.MenuItem2Click"), QStringLiteral("%1 was not written").arg(file));
  return false;
}
