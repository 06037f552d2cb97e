/*
 * Builds two stacked pages, a search form with its result list and an epicentre chooser, and runs
 * an exercise from them. Loading fills FList from the data file, a search picks the listed
 * earthquakes, and RefreshList turns these into rows whose button passes its row number to
 * StartListed. From then on FTimer1 calls Timer1Timer, which lets FDrill send what is due and
 * stops the timer when the exercise is over. Rows refer to FList by index, so whatever changes
 * FList must call RefreshList afterwards. Loading, searching and the exercise share FLabel1, where
 * the latest message replaces the one before.
 */
#include "training/training_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/globals.h"
#include "common/log.h"
#include "geo/tables.h"

namespace {
// How often a running exercise looks for due reports.
constexpr int SendCheckMs = 100;
const QString NoFilter = QStringLiteral("指定なし");

QToolButton* Button(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

// The index of an entry is its threshold: 0 is no filter and index 3 reads "3.0以上".
// SpeedButton1Click passes the index straight to the filter, so entries can't be reordered or
// skipped without a mapping there.
QComboBox* LevelBox(const QString& name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItem(NoFilter);
  for (int i = 1; i <= 6; ++i) box->addItem(QStringLiteral("%1.0以上").arg(i));
  return box;
}

// Plain text keeps Qt from guessing rich text, so names read from the data file show literally
// even when they hold markup characters.
QLabel* Caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}
}  // namespace

// FDrill gets a function rather than a queue, so the hook is asked whenever the drill wants the
// queue and can answer null while early warnings are off. An unset hook counts as null too.
// FEpicenters is filled here because both FillChooser and the later reading of the data file use
// it.
TTrainingForm::TTrainingForm(TTrainingHooks hooks, QString dataPath, QWidget* parent)
    : QWidget(parent),
      FHooks(std::move(hooks)),
      FDataPath(dataPath.isEmpty() ? QDir(AppDir).filePath(QString::fromLatin1(EEWDataFileName)) : std::move(dataPath)),
      FEpicenters(TrainingEpicenters(PrepareEpicenterList())),
      FDrill([this] { return FHooks.Queue ? FHooks.Queue() : nullptr; }) {
  setObjectName(QStringLiteral("Layout1"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 2);
  column->setSpacing(2);
  FTabControl = new QStackedWidget(this);
  FTabControl->setObjectName(QStringLiteral("TabControl1"));
  // The order of these two calls fixes the page numbers used throughout: 0 is the search page, 1
  // the chooser.
  FTabControl->addWidget(BuildSearchPage());
  FTabControl->addWidget(BuildChooserPage());
  column->addWidget(FTabControl, 1);
  FLabel1 = new QLabel(this);
  FLabel1->setObjectName(QStringLiteral("Label1"));
  FLabel1->setTextFormat(Qt::PlainText);
  FLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  column->addWidget(FLabel1);

  // Only prepared here; StartListed starts it, so an idle page causes no timer events.
  FTimer1 = new QTimer(this);
  FTimer1->setInterval(SendCheckMs);
  connect(FTimer1, &QTimer::timeout, this, &TTrainingForm::Timer1Timer);
  // Needs FListBox1, which BuildChooserPage has created by now.
  FillChooser();
  FTabControl->setCurrentIndex(0);
}

// FTimer1 is a child widget's object and is deleted by the QWidget destructor, after FDrill and
// FHooks are gone. It is therefore stopped here, while the members its handler uses still exist.
TTrainingForm::~TTrainingForm() {
  FTimer1->stop();
  FDrill.Stop();
}

QWidget* TTrainingForm::BuildSearchPage() {
  auto* page = new QWidget(FTabControl);
  page->setObjectName(QStringLiteral("TabItem1"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  // The search panel folds away after a search, leaving room for the list.
  FExpanderButton = new QToolButton(page);
  FExpanderButton->setObjectName(QStringLiteral("Expander1"));
  FExpanderButton->setText(QStringLiteral("検索"));
  FExpanderButton->setCheckable(true);
  FExpanderButton->setChecked(true);
  FExpanderButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FExpanderButton->setArrowType(Qt::DownArrow);
  FExpanderButton->setAutoRaise(true);
  column->addWidget(FExpanderButton);
  FExpanderContent = new QWidget(page);
  auto* grid = new QVBoxLayout(FExpanderContent);
  grid->setContentsMargins(4, 0, 0, 0);
  grid->setSpacing(2);
  // Connected after setChecked(true), so the handler doesn't run during construction, when
  // FExpanderContent would still lack its fields. Afterwards the button state alone decides
  // whether the panel shows, and code folds it by unchecking the button.
  connect(FExpanderButton, &QToolButton::toggled, this, [this](bool open) {
    FExpanderContent->setVisible(open);
    FExpanderButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  });

  auto* period = new QHBoxLayout;
  period->addWidget(Caption(QStringLiteral("期間:"), FExpanderContent));
  // Read once, so both ends of the period start on the same day even if midnight passes in
  // between.
  const QDate today = CorrectedNow().ToQDateTime().date();
  // The loop runs over the addresses of the two members, so it can both fill them and tell by the
  // address which one it has: the first gets the "～" after it.
  for (QDateEdit** edit : {&FDateEdit1, &FDateEdit2}) {
    *edit = new QDateEdit(today, FExpanderContent);
    (*edit)->setObjectName(edit == &FDateEdit1 ? QStringLiteral("DateEdit1") : QStringLiteral("DateEdit2"));
    (*edit)->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    (*edit)->setCalendarPopup(true);
    period->addWidget(*edit, 1);
    if (edit == &FDateEdit1) period->addWidget(Caption(QStringLiteral("～"), FExpanderContent));
  }
  grid->addLayout(period);

  auto* levels = new QHBoxLayout;
  levels->addWidget(Caption(QStringLiteral("M:"), FExpanderContent));
  levels->itemAt(0)->widget()->setToolTip(QStringLiteral("マグニチュード"));
  levels->addWidget(FComboBox1 = LevelBox(QStringLiteral("ComboBox1"), FExpanderContent), 1);
  levels->addWidget(Caption(QStringLiteral("最大震度:"), FExpanderContent));
  levels->addWidget(FComboBox2 = LevelBox(QStringLiteral("ComboBox2"), FExpanderContent), 1);
  grid->addLayout(levels);

  auto* epicentre = new QHBoxLayout;
  epicentre->addWidget(Caption(QStringLiteral("震央:"), FExpanderContent));
  FEdit1 = new QLineEdit(NoFilter, FExpanderContent);
  FEdit1->setObjectName(QStringLiteral("Edit1"));
  FEdit1->setReadOnly(true);
  FEdit1->setToolTip(QStringLiteral("0"));
  epicentre->addWidget(FEdit1, 1);
  QToolButton* ellipsis = Button(QStringLiteral("EllipsesEditButton1"), QStringLiteral("…"), QStringLiteral("震央名を指定します"),
                                 FExpanderContent);
  // Opening the chooser clears the status, since a result or error of the search page has no
  // bearing there. An exercise in progress writes its line again at the next timer tick.
  connect(ellipsis, &QToolButton::clicked, this, [this] {
    FTabControl->setCurrentIndex(1);
    FLabel1->clear();
  });
  epicentre->addWidget(ellipsis);
  grid->addLayout(epicentre);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QToolButton* load =
      Button(QStringLiteral("SpeedButton2"), QStringLiteral("読込"), QStringLiteral("データファイルを読み込む"), FExpanderContent);
  QToolButton* clear =
      Button(QStringLiteral("SpeedButton5"), QStringLiteral("消去"), QStringLiteral("一覧を空にする"), FExpanderContent);
  QToolButton* search =
      Button(QStringLiteral("SpeedButton1"), QStringLiteral("検索"), QStringLiteral("検索して抽出する"), FExpanderContent);
  connect(load, &QToolButton::clicked, this, &TTrainingForm::SpeedButton2Click);
  connect(clear, &QToolButton::clicked, this, &TTrainingForm::SpeedButton5Click);
  connect(search, &QToolButton::clicked, this, &TTrainingForm::SpeedButton1Click);
  for (QToolButton* b : {load, clear, search}) buttons->addWidget(b);
  grid->addLayout(buttons);
  column->addWidget(FExpanderContent);

  auto* order = new QHBoxLayout;
  order->addWidget(Caption(QStringLiteral("並び順"), page));
  auto* group = new QButtonGroup(page);
  // Both arrays follow the order of TTrainingSort, not the numbers in the object names: index 2 is
  // "RadioButton3", captioned 震度, and equals tsShindo. SortOrder casts the index to the enum, so a
  // new order must be added at the same place in all three.
  const char* names[] = {"RadioButton1", "RadioButton4", "RadioButton3", "RadioButton2"};
  const char16_t* captions[] = {u"時間", u"震央", u"震度", u"マグニチュード"};
  for (int i = 0; i < 4; ++i) {
    FRadioButtons[i] = new QRadioButton(QString::fromUtf16(captions[i]), page);
    FRadioButtons[i]->setObjectName(QString::fromLatin1(names[i]));
    group->addButton(FRadioButtons[i], i);
    order->addWidget(FRadioButtons[i]);
  }
  // Must come before the connect below: the handler calls RefreshList, which uses FListView1, and
  // that is created only further down.
  FRadioButtons[tsTime]->setChecked(true);
  // One click toggles two buttons, the old one off and the new one on. Ignoring the "off" signal
  // sorts and rebuilds the list once instead of twice.
  connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (!checked) return;
    FList.Sort(SortOrder());
    RefreshList();
  });
  order->addStretch(1);
  column->addLayout(order);

  FListView1 = new QListWidget(page);
  FListView1->setObjectName(QStringLiteral("ListView1"));
  FListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  column->addWidget(FListView1, 1);
  return page;
}

QWidget* TTrainingForm::BuildChooserPage() {
  auto* page = new QWidget(FTabControl);
  page->setObjectName(QStringLiteral("TabItem2"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  QLabel* caption = Caption(QStringLiteral("震央名を指定します"), page);
  caption->setObjectName(QStringLiteral("Label2"));
  bar->addWidget(caption, 1);
  QToolButton* take = Button(QStringLiteral("SpeedButton4"), QStringLiteral("決定"), QStringLiteral("選んだ震央で検索する"), page);
  QToolButton* back = Button(QStringLiteral("SpeedButton3"), QStringLiteral("戻る"), QStringLiteral("検索に戻る"), page);
  connect(take, &QToolButton::clicked, this, &TTrainingForm::SpeedButton4Click);
  connect(back, &QToolButton::clicked, this, [this] { FTabControl->setCurrentIndex(0); });
  bar->addWidget(take);
  bar->addWidget(back);
  column->addLayout(bar);
  FListBox1 = new QListWidget(page);
  FListBox1->setObjectName(QStringLiteral("ListBox1"));
  connect(FListBox1, &QListWidget::itemDoubleClicked, this, &TTrainingForm::SpeedButton4Click);
  column->addWidget(FListBox1, 1);
  return page;
}

// Each row carries its code under UserRole and its bare name under UserRole + 1, because the
// visible text joins the two as "name : code" and would have to be taken apart again. The first
// row has code 0, which the filter takes as every epicentre.
void TTrainingForm::FillChooser() {
  auto* none = new QListWidgetItem(NoFilter, FListBox1);
  none->setData(Qt::UserRole, 0);
  none->setData(Qt::UserRole + 1, QString());
  for (const TEpicenterRec& rec : FEpicenters) {
    auto* item = new QListWidgetItem(rec.Name + QStringLiteral(" : ") + QString::number(rec.Code), FListBox1);
    item->setData(Qt::UserRole, rec.Code);
    item->setData(Qt::UserRole + 1, rec.Name);
  }
}

// Only stores the choice and returns to the search page; the list stays as it was until
// SpeedButton1Click runs. With no row chosen the chooser stays open. A double click on a row comes
// here as well.
void TTrainingForm::SpeedButton4Click() {
  const QListWidgetItem* item = FListBox1->currentItem();
  if (!item) return;
  FEpicenterTag = item->data(Qt::UserRole).toInt();
  FEdit1->setText(item->data(Qt::UserRole + 1).toString());
  FEdit1->setToolTip(QString::number(FEpicenterTag));
  FTabControl->setCurrentIndex(0);
}

// Load replaces the earthquakes even when the read reports an error, so whatever was read until
// then is kept and the old data is gone. Load also leaves nothing listed, so the view is empty
// until a search. On an error or an empty file the period keeps its dates.
void TTrainingForm::SpeedButton2Click() {
  TEEWDataRead read = ReadEEWDataFile(FDataPath, FEpicenters);
  FList.Load(std::move(read.Earthquakes));
  RefreshList();
  if (!read.Ok()) {
    WriteLog(ltError, QStringLiteral("TTrainingForm.SpeedButton2Click"), FDataPath + QStringLiteral(": ") + read.Error);
    FLabel1->setText(QStringLiteral("読込エラー: ") + read.Error);
    return;
  }
  FLabel1->setText(QStringLiteral("読込件数: %1").arg(FList.Earthquakes().size()));
  if (FList.Earthquakes().empty()) return;
  // The file need not be in time order, so the earliest and latest are looked for. minmax_element
  // returns end iterators for an empty range, which is why the empty case has left above. The
  // period then spans the whole file, as the filter counts both end days in.
  const auto [first, last] = std::minmax_element(
      FList.Earthquakes().begin(), FList.Earthquakes().end(),
      [](const PMainListRec& a, const PMainListRec& b) { return a->EqTime < b->EqTime; });
  FDateEdit1->setDate((*first)->EqTime.ToQDateTime().date());
  FDateEdit2->setDate((*last)->EqTime.ToQDateTime().date());
}

void TTrainingForm::SpeedButton5Click() {
  FList.Clear();
  RefreshList();
  FLabel1->clear();
}

// Refuses to search while both level boxes stand at index 0 and the epicentre field still reads
// NoFilter; the dates take no part in this check. A refusal leaves the present list untouched.
void TTrainingForm::SpeedButton1Click() {
  if (FComboBox1->currentIndex() == 0 && FComboBox2->currentIndex() == 0 && FEdit1->text() == NoFilter) {
    FLabel1->setText(QStringLiteral("条件を指定してください"));
    return;
  }
  TTrainingFilter filter;
  filter.From = FDateEdit1->date();
  filter.To = FDateEdit2->date();
  // Box index and threshold are the same number: index 4, "4.0以上", admits magnitude 4.0 and turns
  // down 3.9.
  filter.MinMagnitude = FComboBox1->currentIndex();
  filter.MinShindo = FComboBox2->currentIndex();
  filter.Epicenter = FEpicenterTag;
  FList.Search(filter, SortOrder());
  RefreshList();
  FLabel1->setText(QStringLiteral("検索結果: %1").arg(FList.Listed().size()));
  // Unchecking fires the toggled handler, which hides the panel and turns the arrow.
  FExpanderButton->setChecked(false);
}

TTrainingSort TTrainingForm::SortOrder() const {
  for (int i = 0; i < 4; ++i)
    if (FRadioButtons[i]->isChecked()) return TTrainingSort(i);
  return tsTime;
}

// The list shows what FList lists; each row's start button finds its earthquake by the row when pressed.
void TTrainingForm::RefreshList() {
  // Painting is held back while the rows are rebuilt, so the view doesn't redraw for each one; it
  // must be switched on again at the end.
  FListView1->setUpdatesEnabled(false);
  FListView1->clear();
  const auto& listed = FList.Listed();
  for (int row = 0; row < int(listed.size()); ++row) {
    auto* item = new QListWidgetItem(FListView1);
    auto* cell = new QWidget;
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(4, 1, 2, 1);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* text1 = Caption(ListText1(*listed[size_t(row)]), cell);
    text1->setObjectName(QStringLiteral("Text1"));
    QLabel* text2 = Caption(ListText2(*listed[size_t(row)]), cell);
    text2->setObjectName(QStringLiteral("Text2"));
    QFont small = text2->font();
    // Scales the inherited size, so a 10 point font gives 8.5 for the second line.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    text2->setFont(small);
    texts->addWidget(text1);
    texts->addWidget(text2);
    line->addLayout(texts, 1);
    QToolButton* start = Button(QStringLiteral("Accessory3"), QStringLiteral("▶"), QStringLiteral("この地震で訓練を始める"), cell);
    start->setFixedSize(32, 36);
    // The row is captured by value and stays right only as long as FList keeps its order. Each
    // handler that loads, clears, searches or sorts rebuilds the rows for that reason.
    connect(start, &QToolButton::clicked, this, [this, row] { StartListed(row); });
    line->addWidget(start);
    // The item has no text of its own, so the view takes the row height from this hint. The 36
    // pixel button and the margins of 1 above and below need 38 of the 40.
    item->setSizeHint(QSize(0, 40));
    // The view takes ownership of the cell, so clear() at the next refresh disposes of it with its
    // labels and button.
    FListView1->setItemWidget(item, cell);
  }
  FListView1->setUpdatesEnabled(true);
}

// A press during a running exercise is ignored, as is a row outside the list. Start may refuse the
// earthquake; then the timer stays off and ShowDrillState gives the reason. The timer is started
// before the direct call of Timer1Timer at the end, so that this call can stop it again if it
// already finishes the exercise. Without that call the first report would wait for the first
// interval.
void TTrainingForm::StartListed(int row) {
  if (FDrill.Processing() || row < 0 || row >= int(FList.Listed().size())) return;
  FDrill.Start(*FList.Listed()[size_t(row)]);
  if (FDrill.Processing()) FTimer1->start();
  ShowDrillState();
  // A report due at once goes now.
  if (FDrill.Processing()) Timer1Timer();
}

void TTrainingForm::Timer1Timer() {
  // The first report brings the map up; afterwards the user may come back to follow the progress.
  const bool first = FDrill.Sent() == 0;
  // Tick must stay first in the condition: behind "first" it would be skipped once a report has
  // gone out, and the exercise would stall. For the same reason "first" is read beforehand, as
  // Tick is what sends. If Sent() is 0 and Tick returns 2, the map is shown once; the next tick
  // finds Sent() above 0 and leaves the page alone.
  if (FDrill.Tick() > 0 && first && FHooks.ShowMainPage) FHooks.ShowMainPage();
  // The exercise may have ended in this very tick; the call below then writes its closing message,
  // which stays until something else uses the label.
  if (!FDrill.Processing()) FTimer1->stop();
  ShowDrillState();
}

QString TTrainingForm::StatusText() const { return FLabel1->text(); }

// Idle leaves the label alone, so a load or search message survives until an exercise has been
// tried.
void TTrainingForm::ShowDrillState() {
  switch (FDrill.State()) {
    case dsIdle:
      return;
    case dsRunning:
      FLabel1->setText(QStringLiteral("訓練実施中 %1/%2").arg(FDrill.Sent()).arg(FDrill.Total()));
      return;
    case dsFinished:
      FLabel1->setText(QStringLiteral("訓練終了 (%1報)").arg(FDrill.Total()));
      return;
    case dsRefused:
      // A number above 0 names the report that lies too long after the origin time, so 3 gives
      // "第3報"; otherwise the earthquake has no reports at all.
      FLabel1->setText(FDrill.RefusedReport() > 0
                           ? QStringLiteral("開始できません: 第%1報が発生から%2秒を超えています")
                                 .arg(FDrill.RefusedReport())
                                 .arg(TTrainingDrill::MaxDelaySeconds)
                           : QStringLiteral("開始できません: 報がありません"));
      return;
    case dsNoQueue:
      FLabel1->setText(QStringLiteral("開始できません: 緊急地震速報がオフです"));
      return;
    case dsStopped:
      FLabel1->setText(QStringLiteral("訓練中止: 緊急地震速報がオフになりました (%1/%2)").arg(FDrill.Sent()).arg(FDrill.Total()));
      return;
  }
}
