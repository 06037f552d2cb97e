/*
 * Lets the user edit the options object on four pages: notification, location, map and hooks.
 * Values are loaded into the widgets while FLoading is set; a later edit by the user goes through
 * CtrlChanged to SetModified, which enables Apply and Cancel and locks the page bar until one of
 * them is used. Apply copies the current page into the options, then publishes and saves them,
 * Cancel reloads the stored values, and Default shows the default values as a pending edit. Test
 * notifications, sound playback and the map preview go through the callables given to SetHooks.
 */
#include "options/page/adv_options_form.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "geo/tables.h"
#include "locate/handoff.h"
#include "locate/web_answers.h"
#include "options/options.h"
#include "options/page/click_gated.h"
#include "options/page/hooks_page.h"
#include "options/page/sample_notification.h"
#include "sound/audio.h"

namespace {
// The position in this list is the level number passed to the getters and setters of the
// notification options, so reordering the names alone would attach them to other levels' settings.
// LevelChanged shows the threshold box for levels 2 to 4.
const char* const LevelNames[] = {"現在地に警報", "任意エリアに警報", "現在地の予想震度", "任意エリアの最大震度", "マグニチュード",
                                  "その他の緊急地震速報"};
// These texts are data as well as labels: the chosen ones are written into the stored voice list
// word for word. Rewording an entry here leaves the former text in lists that are already stored.
const char* const VoiceItems[] = {"警報音", "通知音", "報番号", "震央名", "マグニチュード", "最大震度", "現在地の予想震度",
                                  "深さ", "猶予時間", "状況情報", "ユーザー音源1", "ユーザー音源2"};
// Row numbers of the location grid. LocationRowNames(), the value list in SetLocationOptions and
// the pasted row values have to follow the same order, because rows are matched by number alone.
enum TLocationRow { lrPrefecture, lrCity, lrAreaName, lrAreaCode, lrLongitude, lrLatitude, lrAmpFactor };

// A stored voice list: entries each followed by the two characters "\n".
QStringList VoiceEntries(const QString& stored) {
  // The separator is a literal backslash and n, not a line feed. "A\nB\n" splits into "A", "B" and
  // an empty tail, which is dropped. An empty text splits into one empty entry and so ends as an
  // empty list. An empty entry in the middle is kept.
  QStringList entries = stored.split(QStringLiteral("\\n"));
  if (!entries.isEmpty() && entries.back().isEmpty()) entries.removeLast();
  return entries;
}

// Four fixed decimals hide the noise of a float widened to double: 35.6895 held as a float is
// about 35.689499 and still prints as 35.6895.
QString Number(double value) { return QString::number(value, 'f', 4); }

// A number as typed: "." always works (the hand-off writes it), the user's own separator too.
std::optional<double> ParseNumber(const QString& text) {
  bool ok = false;
  const QString t = text.trimmed();
  double v = QLocale::c().toDouble(t, &ok);
  if (!ok) v = QLocale().toDouble(t, &ok);
  return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A button of the bottom bar, as on the generic settings page: the icon greys out when disabled.
QToolButton* BarButton(const QString& text, const QString& hint, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return b;
}

QToolButton* IconButton(QStyle::StandardPixmap icon, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  return b;
}

// A page in a vertical scroll area: the main window's page area is narrow and short.
QScrollArea* Scrolled(QWidget* page) {
  // Has no parent yet: the stacked widget takes ownership when the constructor adds it, and the
  // scroll area owns the page. With the horizontal bar off, a row whose minimum width exceeds the
  // area is cut off, so rows on the pages have to stay narrow.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  return scroll;
}

QString ZoomLabelText(double scale) { return QStringLiteral("[Zoom: %1]").arg(scale, 0, 'f', 2); }
}  // namespace

// The map preview: the rendered picture at a scale, zoomed by the wheel around the pointer and
// moved by dragging.
class TPreviewViewer : public QWidget {
 public:
  explicit TPreviewViewer(QWidget* parent) : QWidget(parent) {
    setFixedSize(200, 200);
    setCursor(Qt::OpenHandCursor);
  }
  // Called with the current scale after each SetImage and each wheel zoom; it may be empty.
  // Dragging leaves the scale alone and does not call it.
  std::function<void(double)> OnScaleChange;

  void SetImage(const QImage& image, double scale) {
    FImage = image;
    FScale = scale;
    // Centres the picture: 800 pixels at scale 0.2 are 160 wide, which leaves an offset of (200 -
    // 160) / 2 = 20. A picture larger than the widget gets a negative offset and overlaps both
    // edges equally.
    FOffset = QPointF((width() - image.width() * scale) / 2, (height() - image.height() * scale) / 2);
    update();
    if (OnScaleChange) OnScaleChange(FScale);
  }
  const QImage& Image() const { return FImage; }
  double Scale() const { return FScale; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    if (FImage.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(FOffset, QSizeF(FImage.size()) * FScale), FImage);
  }
  void wheelEvent(QWheelEvent* event) override {
    if (FImage.isNull()) {
      event->ignore();  // nothing to zoom: the page scrolls
      return;
    }
    // A wheel step of 120 units multiplies the scale by 1.1, and smaller steps from fine-grained
    // wheels or touchpads count in proportion. The clamp keeps the scale above zero, which the
    // division below needs on the next event.
    const double scale = std::clamp(FScale * std::pow(1.1, event->angleDelta().y() / 120.0), 0.05, 4.0);
    const QPointF at = event->position();
    // Keeps the image point under the pointer in place. With the pointer at 100, the offset at 20
    // and the scale going from 0.2 to 0.22, the new offset is 100 - 80 * 1.1 = 12, and the pointer
    // is on image pixel 400 before and after. At a zoom limit the ratio is 1 and nothing shifts.
    FOffset = at - (at - FOffset) * (scale / FScale);
    FScale = scale;
    update();
    if (OnScaleChange) OnScaleChange(FScale);
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override { FDragFrom = event->position(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // Adds the movement since the last event, then makes this position the new reference, so the
    // picture follows the pointer without adding any distance twice. Nothing limits the offset;
    // the next SetImage centres the picture again.
    FOffset += event->position() - FDragFrom;
    FDragFrom = event->position();
    update();
  }

 private:
  QImage FImage;
  // Must not be zero, because wheelEvent divides by it. SetImage replaces this start value before
  // the wheel has any effect.
  double FScale = 0.01;
  QPointF FOffset;
  QPointF FDragFrom;
};

// The order matters: pages first, then the bottom bar, and loading last, because loading ends in
// SetModified, which uses the page bar and the buttons. A control signal that reached CtrlChanged
// earlier would use button pointers not yet set, so the build methods connect their controls after
// giving them ranges and contents.
TAdvOptionsForm::TAdvOptionsForm(TOptions& options, QWidget* parent)
    : QWidget(parent), FOptions(options), FRunProgram([](const QString& path) { return RunProgram(path); }) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  FPageBar = new QWidget(this);
  auto* bar = new QHBoxLayout(FPageBar);
  FPageGroup = new QButtonGroup(this);
  // The button id is the page's enum value and not its place in the bar, so the bar may show the
  // pages in another order than the stack below.
  const struct {
    const char* text;
    TPage page;
  } pages[] = {{"現在地", pgLocation}, {"通知", pgNotification}, {"地図", pgMap}, {"フック", pgHooks}};
  for (const auto& p : pages) {
    auto* b = new QToolButton(FPageBar);
    b->setText(QString::fromUtf8(p.text));
    b->setCheckable(true);
    FPageGroup->addButton(b, p.page);
    bar->addWidget(b);
  }
  bar->addStretch();
  outer->addWidget(FPageBar);
  connect(FPageGroup, &QButtonGroup::idClicked, this, [this](int id) { ShowPage(TPage(id)); });

  // The pages must be added in the order of the TPage values: ShowPage uses the enum value as the
  // stack index, and CurrentPage casts the index back.
  FPages = new QStackedWidget(this);
  FPages->addWidget(BuildNotificationPage());
  FPages->addWidget(BuildLocationPage());
  FPages->addWidget(BuildMapPage());
  FHooksPage = new THooksPage(this);
  connect(FHooksPage, &THooksPage::Changed, this, &TAdvOptionsForm::CtrlChanged);
  FPages->addWidget(FHooksPage);
  outer->addWidget(FPages, 1);

  auto* bottom = new QWidget(this);
  auto* bl = new QHBoxLayout(bottom);
  bl->setContentsMargins(4, 2, 4, 2);
  bl->setSpacing(3);
  bl->addWidget(new QLabel(QStringLiteral("基本的な設定"), bottom), 1);
  FApplyButton = BarButton(QStringLiteral("適用"), QStringLiteral("変更を適用する"), QStyle::SP_DialogApplyButton, bottom);
  FCancelButton = BarButton(QStringLiteral("取消"), QStringLiteral("変更を取り消す"), QStyle::SP_DialogCancelButton, bottom);
  FDefaultButton = BarButton(QStringLiteral("デフォルト"), QStringLiteral("デフォルト値に設定する"),
                             QStyle::SP_DialogResetButton, bottom);
  for (QToolButton* b : {FApplyButton, FCancelButton, FDefaultButton}) bl->addWidget(b);
  connect(FApplyButton, &QToolButton::clicked, this, &TAdvOptionsForm::ApplyClick);
  connect(FCancelButton, &QToolButton::clicked, this, &TAdvOptionsForm::CancelClick);
  connect(FDefaultButton, &QToolButton::clicked, this, &TAdvOptionsForm::DefaultClick);
  outer->addWidget(bottom);

  // Level 5 is the initial choice. LevelChanged is called directly so that the page is filled and
  // the threshold box hidden before the form is first shown.
  FLevelBox->InitValue(5);
  LevelChanged(5);
  SetLocationOptions(false);
  SetMapOptions(false);
  SetModified(false);
  FPageGroup->button(pgNotification)->setChecked(true);
  FPages->setCurrentIndex(pgNotification);
}

TAdvOptionsForm::~TAdvOptionsForm() = default;

QAbstractButton* TAdvOptionsForm::ApplyButton() const { return FApplyButton; }
QAbstractButton* TAdvOptionsForm::CancelButton() const { return FCancelButton; }
QAbstractButton* TAdvOptionsForm::DefaultButton() const { return FDefaultButton; }
QAbstractButton* TAdvOptionsForm::PageButton(TPage page) const { return FPageGroup->button(page); }
QAbstractButton* TAdvOptionsForm::ToolButton() const { return FToolButton; }
QAbstractButton* TAdvOptionsForm::PasteButton() const { return FPasteButton; }
TAdvOptionsForm::TPage TAdvOptionsForm::CurrentPage() const { return TPage(FPages->currentIndex()); }
QString TAdvOptionsForm::LocationMessage() const { return FLocationMessage->text(); }
// The index follows the order in which BuildMapPage creates the boxes; anything outside 0 to 4
// gives null.
QCheckBox* TAdvOptionsForm::MapCheckBox(int index) const { return index >= 0 && index < 5 ? FMapChecks[index] : nullptr; }
QAbstractButton* TAdvOptionsForm::TestButton() const { return FTestButton; }
QString TAdvOptionsForm::TestTime() const { return FTestTime->text(); }
int TAdvOptionsForm::TestReportNo() const { return FTestReportNo->value(); }
QAbstractButton* TAdvOptionsForm::NewTestButton() const { return FNewTestButton; }
QAbstractButton* TAdvOptionsForm::PlaySoundButton() const { return FPlaySoundButton; }
QAbstractButton* TAdvOptionsForm::PreviewButton() const { return FPreviewButton; }
QWidget* TAdvOptionsForm::PreviewViewer() const { return FPreview; }
QImage TAdvOptionsForm::PreviewImage() const { return FPreview->Image(); }
QString TAdvOptionsForm::ZoomText() const { return FZoomLabel->text(); }

// The callables may be left empty: PushVoice, PlaySoundFile and TestMap are each tested before
// they are called, so the form also works without them.
void TAdvOptionsForm::SetHooks(TAdvOptionsHooks hooks) { FHooks = std::move(hooks); }

// Looks beside the running program and not in the current directory, so the result does not depend
// on where the application was started from.
QString TAdvOptionsForm::HelperProgramPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/SorivaHelper");
}

// The enabled state of the Apply button doubles as the flag for pending edits. The page bar is
// locked in that state, but calls from code arrive here too and are ignored in the same way.
// setChecked keeps the bar in step for such calls; it does not emit idClicked, so it cannot lead
// back here.
void TAdvOptionsForm::ShowPage(TPage page) {
  if (FApplyButton->isEnabled()) return;  // pending edits: apply or cancel first
  FPages->setCurrentIndex(page);
  FPageGroup->button(page)->setChecked(true);
}

// The three states belong together: while edits are pending, the page bar is locked so that Apply,
// Cancel and Default, which act on the current page, still meet the page that was edited.
void TAdvOptionsForm::SetModified(bool pending) {
  FApplyButton->setEnabled(pending);
  FCancelButton->setEnabled(pending);
  FPageBar->setEnabled(!pending);
}

// Common target of the edit signals. Widgets emit the same signals when code fills them, so the
// loading methods set FLoading around their changes; without it, just showing stored values would
// look like an edit.
void TAdvOptionsForm::CtrlChanged() {
  if (!FLoading) SetModified(true);
}

// Writes only the current page, which is enough because pages cannot be switched while edits are
// pending. A refused save returns before Publish and Save, so neither listeners nor the file see a
// half-accepted page. The map redraw is requested after publishing, so that whoever handles it can
// read the new colours.
void TAdvOptionsForm::ApplyClick() {
  switch (CurrentPage()) {
    case pgNotification: SaveNotificationOptions(FLevel); break;
    case pgLocation:
      if (!SaveLocationOptions()) return;  // the page names the row; the edits stay pending
      break;
    case pgMap: SaveMapOptions(); break;
    case pgHooks:
      if (!FHooksPage->Apply()) return;  // the page names the action; the edits stay pending
      break;
  }
  FOptions.Publish();
  FOptions.Save();
  SetModified(false);
  if (CurrentPage() == pgMap) emit MapRedrawRequested();
  emit Applied();
}

// Works by loading the page again from the options, which still hold the old values because edits
// stay in the widgets until Apply. SetModified is needed since loading does not touch the buttons.
void TAdvOptionsForm::CancelClick() {
  switch (CurrentPage()) {
    case pgNotification: SetNotificationOptions(FLevel, false); break;
    case pgLocation: SetLocationOptions(false); break;
    case pgMap: SetMapOptions(false); break;
    case pgHooks: FHooksPage->Load(); break;
  }
  SetModified(false);
}

// Puts the defaults on the screen only: the options change when Apply is pressed, and Cancel
// brings the stored values back. Loading mutes CtrlChanged, so the pending state is set by hand.
// On the notification page, the per-level values are reset for the level shown and not for the
// others.
void TAdvOptionsForm::DefaultClick() {
  switch (CurrentPage()) {
    case pgNotification: SetNotificationOptions(FLevel, true); break;
    case pgLocation: SetLocationOptions(true); break;
    case pgMap: SetMapOptions(true); break;
    case pgHooks: FHooksPage->Clear(); break;
  }
  SetModified(true);
}

// ---- Notification ----

QWidget* TAdvOptionsForm::BuildNotificationPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  FLevelBox = new TComboBoxEx(page);
  FLevelBox->setObjectName(QStringLiteral("NotificationComboBox"));
  for (const char* name : LevelNames) FLevelBox->addItem(QString::fromUtf8(name));
  FThresholdLabel = new QLabel(QStringLiteral(">="), page);
  FThreshold = new QDoubleSpinBox(page);
  FThreshold->setDecimals(1);
  FThreshold->setRange(0, 10);
  FThreshold->setSingleStep(0.5);
  auto* top = new QHBoxLayout;
  top->addWidget(FLevelBox);
  top->addWidget(FThresholdLabel);
  top->addWidget(FThreshold);
  top->addStretch();
  column->addLayout(top);

  // The chosen items above the ones to choose from, each list with its buttons beside it.
  FVoiceList = new QListWidget(page);
  // Dragging an entry within the list reports through rowsMoved, connected below. Adding, removing
  // and the arrow buttons are not covered by that signal and call CtrlChanged themselves.
  FVoiceList->setDragDropMode(QAbstractItemView::InternalMove);
  FVoiceChoices = new QListWidget(page);
  for (const char* item : VoiceItems) FVoiceChoices->addItem(QString::fromUtf8(item));
  auto* add = new QPushButton(QStringLiteral("追加"), page);
  auto* remove = new QPushButton(QStringLiteral("削除"), page);
  auto* up = IconButton(QStyle::SP_ArrowUp, QStringLiteral("上へ"), page);
  auto* down = IconButton(QStyle::SP_ArrowDown, QStringLiteral("下へ"), page);
  // Captures by reference because it is called only while this method runs; the click handlers
  // below outlive the method and therefore capture nothing but the form.
  auto listWithButtons = [&](const QString& label, QListWidget* list, std::initializer_list<QWidget*> buttons) {
    column->addWidget(new QLabel(label, page));
    auto* row = new QHBoxLayout;
    list->setFixedHeight(list->fontMetrics().height() * 6 + 8);
    row->addWidget(list, 1);
    auto* side = new QVBoxLayout;
    for (QWidget* b : buttons) side->addWidget(b);
    side->addStretch();
    row->addLayout(side);
    column->addLayout(row);
  };
  listWithButtons(QStringLiteral("音声通知: 選択した項目"), FVoiceList, {remove, up, down});
  listWithButtons(QStringLiteral("音声通知: ここから選択"), FVoiceChoices, {add});
  connect(add, &QPushButton::clicked, this, [this] {
    if (!FVoiceChoices->currentItem()) return;
    // Duplicates are not filtered: an item added twice is stored twice.
    FVoiceList->addItem(FVoiceChoices->currentItem()->text());
    CtrlChanged();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (FVoiceList->currentRow() < 0) return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete FVoiceList->takeItem(FVoiceList->currentRow());
    CtrlChanged();
  });
  connect(up, &QToolButton::clicked, this, [this] { MoveVoiceEntry(-1); });
  connect(down, &QToolButton::clicked, this, [this] { MoveVoiceEntry(1); });
  connect(FVoiceList->model(), &QAbstractItemModel::rowsMoved, this, &TAdvOptionsForm::CtrlChanged);

  FPopup = new QCheckBox(QStringLiteral("ポップアップ"), page);
  FAudio = new QCheckBox(QStringLiteral("サウンド"), page);
  FVibration = new QCheckBox(QStringLiteral("バイブレーション"), page);
  // The box cannot be changed by the user, but it is still loaded and saved with the others, so
  // Apply writes back the value that was loaded.
  FVibration->setEnabled(false);
  auto* switches = new QGridLayout;
  switches->addWidget(FPopup, 0, 0);
  switches->addWidget(FAudio, 0, 1);
  switches->addWidget(FVibration, 1, 0, 1, 2);
  column->addLayout(switches);

  auto* form = new QFormLayout;
  FVolume = new QSlider(Qt::Horizontal, page);
  FVolume->setRange(0, 20);  // 0 to 1 in steps of 0.05
  FCountdownFirst = new QSpinBox(page);
  FCountdownFirst->setRange(0, 120);
  FCountdownFirst->setSingleStep(5);
  FCountdownFirst->setSuffix(QStringLiteral(" 秒"));
  FCountdownFirst->setToolTip(QStringLiteral("S波の到達までがこの秒数以内のとき、警報音のすぐ後に猶予時間を読み上げます"));
  FTestButton = IconButton(QStyle::SP_MediaVolume, QStringLiteral("この通知を試聴する（Shift: 新しい地震、Ctrl: 取消報）"), page);
  auto* volume = new QHBoxLayout;
  volume->addWidget(FVolume, 1);
  volume->addWidget(FTestButton);
  form->addRow(QStringLiteral("音量"), volume);
  form->addRow(QStringLiteral("秒読みを先に"), FCountdownFirst);
  column->addLayout(form);

  FTestBox = new QGroupBox(QStringLiteral("試聴"), page);
  auto* test = new QHBoxLayout(FTestBox);
  test->addWidget(new QLabel(QStringLiteral("発生:"), FTestBox));
  FTestTime = new QLineEdit(FTestBox);
  FTestTime->setReadOnly(true);
  FNewTestButton = IconButton(QStyle::SP_DialogResetButton, QStringLiteral("次の試聴を新しい地震にする"), FTestBox);
  test->addWidget(FTestTime, 1);
  test->addWidget(FNewTestButton);
  test->addWidget(new QLabel(QStringLiteral("報:"), FTestBox));
  FTestReportNo = new QSpinBox(FTestBox);
  // setValue keeps to this range, so the report number stays at 999 however often the test is
  // repeated.
  FTestReportNo->setRange(1, 999);
  FTestReportNo->setReadOnly(true);
  FTestReportNo->setButtonSymbols(QAbstractSpinBox::NoButtons);
  test->addWidget(FTestReportNo);
  FTestBox->hide();
  column->addWidget(FTestBox);

  column->addWidget(new QLabel(QStringLiteral("再生テスト"), page));
  auto* sound = new QHBoxLayout;
  FSoundFile = new QLineEdit(page);
  auto* choose = IconButton(QStyle::SP_DirOpenIcon, QStringLiteral("音声ファイルを選ぶ"), page);
  FPlaySoundButton = IconButton(QStyle::SP_MediaVolume, QStringLiteral("音声ファイルを再生する"), page);
  sound->addWidget(FSoundFile, 1);
  sound->addWidget(choose);
  sound->addWidget(FPlaySoundButton);
  column->addLayout(sound);
  column->addStretch();

  connect(FTestButton, &QToolButton::clicked, this,
          [this] { TestNotification(QGuiApplication::keyboardModifiers()); });
  connect(FNewTestButton, &QToolButton::clicked, this, &TAdvOptionsForm::NewTestClick);
  connect(choose, &QToolButton::clicked, this, &TAdvOptionsForm::ChooseSoundFile);
  connect(FPlaySoundButton, &QToolButton::clicked, this, &TAdvOptionsForm::PlaySoundFileClick);
  // Choosing a level is navigation and not an edit, so it goes to LevelChanged. The test fields
  // and the sound file are not connected to CtrlChanged at all, because they are never stored.
  connect(FLevelBox, &TComboBoxEx::OnValueChange, this, &TAdvOptionsForm::LevelChanged);
  connect(FThreshold, &QDoubleSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  connect(FPopup, &QCheckBox::toggled, this, &TAdvOptionsForm::CtrlChanged);
  connect(FAudio, &QCheckBox::toggled, this, &TAdvOptionsForm::CtrlChanged);
  connect(FVolume, &QSlider::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  connect(FCountdownFirst, &QSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  return Scrolled(page);
}

// Both ends are checked before the item is taken out: row 0 moved up gives target -1 and nothing
// happens. The test of row itself is needed as well, because without a selection row is -1, and
// moving down would give the valid-looking target 0. Selecting the target lets repeated clicks
// carry the same entry further.
void TAdvOptionsForm::MoveVoiceEntry(int step) {
  const int row = FVoiceList->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= FVoiceList->count()) return;
  QListWidgetItem* item = FVoiceList->takeItem(row);
  FVoiceList->insertItem(target, item);
  FVoiceList->setCurrentRow(target);
  CtrlChanged();
}

// FLevel must be up to date before an Apply or a test, since both use it to pick the level. The
// stored values of the new level replace everything on the page, so unsaved edits of the previous
// level are dropped and the buttons return to the idle state.
void TAdvOptionsForm::LevelChanged(int level) {
  FLevel = level;
  const bool threshold = level >= 2 && level <= 4;
  FThresholdLabel->setVisible(threshold);
  FThreshold->setVisible(threshold);
  SetNotificationOptions(level, false);
  SetModified(false);
}

void TAdvOptionsForm::SetNotificationOptions(int level, bool defaults) {
  const TOptionsNotification& n = FOptions.Notification();
  // Filling the controls raises their change signals; FLoading keeps those from enabling Apply. It
  // is reset at the end, so no early return may be added in between.
  FLoading = true;
  FVoiceList->clear();
  FVoiceList->addItems(VoiceEntries(defaults ? n.GetDefaultList(level) : n.GetList(level)));
  FThreshold->setValue(defaults ? n.GetDefaultThreshold(level) : n.GetThreshold(level));
  // The slider counts steps of 0.05: a volume of 0.35 becomes 7, and saving turns it back into 7 /
  // 20 = 0.35. Rounding is needed because the float product can land just below the whole number.
  // A stored 0.33 shows as step 7 and is saved as 0.35.
  FVolume->setValue(qRound((defaults ? n.GetDefaultVolume(level) : n.GetVolume(level)) * 20));
  FPopup->setChecked(defaults ? n.GetDefaultPopup(level) : n.GetPopup(level));
  FAudio->setChecked(defaults ? n.GetDefaultAudio(level) : n.GetAudio(level));
  FVibration->setChecked(defaults ? n.GetDefaultVibration(level) : n.GetVibration(level));
  FCountdownFirst->setValue(defaults ? n.DefaultCountdownFirst() : n.CountdownFirst());
  FLoading = false;
}

// The voice list as stored: every entry followed by a backslash and "n", the last one too.
QString TAdvOptionsForm::VoiceListText() const {
  QString list;
  // This is the form VoiceEntries takes apart again; an empty list gives an empty text.
  for (int i = 0; i < FVoiceList->count(); ++i) list += FVoiceList->item(i)->text() + QStringLiteral("\\n");
  return list;
}

// Stores the widgets' values under the given level. The countdown takes no level: it is one value
// shared by all of them, so changing it while one level is shown changes it for the rest. The
// threshold is written even for levels where its box is hidden.
void TAdvOptionsForm::SaveNotificationOptions(int level) {
  TOptionsNotification& n = FOptions.Notification();
  n.SetList(level, VoiceListText());
  n.SetThreshold(level, float(FThreshold->value()));
  n.SetVolume(level, float(FVolume->value() / 20.0));
  n.SetPopup(level, FPopup->isChecked());
  n.SetAudio(level, FAudio->isChecked());
  n.SetVibration(level, FVibration->isChecked());
  n.SetCountdownFirst(FCountdownFirst->value());
}

void TAdvOptionsForm::TestNotification(Qt::KeyboardModifiers modifiers) {
  Guarded("TAdvOptionsForm.SpeedButton7Click", [&] {
    // An empty time field means that no test earthquake is under way. The first click shows the
    // box, takes a new ID from the clock and starts at report 1; the next click keeps the ID and
    // sends report 2, as a follow-up to the same earthquake. Shift forces a new ID and report 1
    // again.
    if (FTestTime->text().isEmpty() || (modifiers & Qt::ShiftModifier)) {
      FTestBox->show();
      FTestReportNo->setValue(1);
      const TDateTime now = CorrectedNow();
      FTestID = now.ToString(QStringLiteral("yyyyMMddhhmmss"));
      FTestTime->setText(now.ToString(QStringLiteral("hh:mm:ss")));
    } else {
      FTestReportNo->setValue(FTestReportNo->value() + 1);
    }
    if (!FHooks.PushVoice) return;
    if (modifiers & Qt::ControlModifier) {
      FHooks.PushVoice(MakeSampleCancel(FOptions.Notification().GetVolume(0)));
      return;
    }
    // The threshold, voice list and volume come from the widgets, so unsaved edits can be heard
    // before Apply. The home area code comes from the stored location.
    TSampleNotificationInput in;
    in.Level = FLevel;
    in.Threshold = float(FThreshold->value());
    in.StrList = VoiceListText();
    in.Volume = float(FVolume->value() / 20.0);
    in.EqID = FTestID;
    in.ReportNo = FTestReportNo->value();
    in.HomeAreaCode = FOptions.Location().AreaCode();
    in.EpicenterCode = RandomEpicenter(FHooks.Epicenters).Code;
    in.AlertAreaCode = RandomArea(FHooks.Areas).Code;
    // Gives a number from 0 to n - 1, and 0 when there is nothing to choose from. The test also
    // keeps a negative n from turning into a huge bound in the unsigned cast.
    const auto random = [](int n) { return n > 0 ? int(QRandomGenerator::global()->bounded(quint32(n))) : 0; };
    FHooks.PushVoice(MakeSampleNotification(in, random, CorrectedNow()));
  });
}

void TAdvOptionsForm::NewTestClick() {
  FTestReportNo->setValue(1);
  // The cleared time is the sign by which TestNotification starts a new earthquake; the ID is
  // replaced at that moment and not here.
  FTestTime->clear();
}

void TAdvOptionsForm::ChooseSoundFile() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), QDir(AppDir).filePath(QStringLiteral("Sound")),
                                                    TAudio::FileFilter(), nullptr, QFileDialog::ReadOnly);
  // A cancelled dialog returns an empty name, and the former entry stays.
  if (!file.isEmpty()) FSoundFile->setText(file);
}

void TAdvOptionsForm::PlaySoundFileClick() {
  if (!FSoundFile->text().isEmpty() && FHooks.PlaySoundFile) FHooks.PlaySoundFile(FSoundFile->text());
}

// ---- Location ----

QWidget* TAdvOptionsForm::BuildLocationPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(QStringLiteral("現在地を設定します"), page));
  auto* tools = new QHBoxLayout;
  tools->addWidget(new QLabel(QStringLiteral("地図から検索:"), page));
  FToolButton = new QToolButton(page);
  FToolButton->setText(QStringLiteral("ツール"));
  tools->addWidget(FToolButton);
  tools->addSpacing(16);
  tools->addWidget(new QLabel(QStringLiteral("結果:"), page));
  FPasteButton = new QToolButton(page);
  FPasteButton->setText(QStringLiteral("貼り付け"));
  tools->addWidget(FPasteButton);
  tools->addStretch();
  column->addLayout(tools);
  FGrid = new QTableWidget(int(LocationRowNames().size()), 2, page);
  FGrid->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
  FGrid->setColumnWidth(0, 120);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    auto* key = new QTableWidgetItem(LocationRowNames()[row]);
    // Leaves out the editable flag, so the key names cannot be changed; the value cells keep the
    // default flags and can be edited.
    key->setFlags(Qt::ItemIsEnabled);
    FGrid->setItem(row, 0, key);
    FGrid->setItem(row, 1, new QTableWidgetItem);
  }
  FGrid->setMinimumHeight(FGrid->horizontalHeader()->sizeHint().height() +
                          FGrid->rowCount() * FGrid->verticalHeader()->defaultSectionSize() + 4);
  column->addWidget(FGrid, 1);
  FLocationMessage = new QLabel(page);
  FLocationMessage->setStyleSheet(QStringLiteral("color: #c00000"));
  FLocationMessage->setWordWrap(true);
  column->addWidget(FLocationMessage);
  // Connected after the cells are filled, because setting an item raises this signal too and the
  // Apply button does not exist yet at that point. Only the value column counts as an edit.
  connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) CtrlChanged();
  });
  connect(FToolButton, &QToolButton::clicked, this, &TAdvOptionsForm::ToolClick);
  connect(FPasteButton, &QToolButton::clicked, this, &TAdvOptionsForm::PasteClick);
  return Scrolled(page);
}

// Fills the value column from the stored or the default location. The list has one entry for each
// TLocationRow value, and the loop runs over the grid's rows, so a row added to LocationRowNames()
// needs an entry here too. The marks and the message of an earlier refused save are removed as
// well.
void TAdvOptionsForm::SetLocationOptions(bool defaults) {
  const TOptionsLocation& l = FOptions.Location();
  const QStringList values = {
      defaults ? l.DefaultPrefecture() : l.Prefecture(),
      defaults ? l.DefaultCity() : l.City(),
      defaults ? l.DefaultAreaName() : l.AreaName(),
      QString::number(defaults ? l.DefaultAreaCode() : l.AreaCode()),
      Number(defaults ? l.DefaultLongitude() : l.Longitude()),
      Number(defaults ? l.DefaultLatitude() : l.Latitude()),
      Number(defaults ? l.DefaultAmpFactor() : l.AmpFactor()),
  };
  FLoading = true;
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    FGrid->item(row, 1)->setText(values[row]);
    FGrid->item(row, 1)->setBackground(QBrush());
  }
  FLoading = false;
  FLocationMessage->clear();
}

// Checks all numeric rows before storing any, so a refused page leaves the options untouched and
// the message names every bad row at once. The three text rows are taken as typed.
bool TAdvOptionsForm::SaveLocationOptions() {
  auto text = [this](int row) { return FGrid->item(row, 1)->text(); };
  const TOptionsLocation& stored = FOptions.Location();
  QStringList problems;
  QList<int> badRows;
  // A value must parse and lie in its setting's range (which would otherwise clamp it silently).
  auto check = [&](int row, std::optional<double> value, const char* key) {
    const QString name = LocationRowNames()[row];
    // The limits are looked up by key name in the item declarations, so they are not repeated
    // here; a setting without a declared range accepts any finite number. With a range of 0 to 10,
    // for example, 10 is accepted, and 12 adds the row to the message and to badRows.
    double low = -HUGE_VAL, high = HUGE_VAL;
    for (int i = 0; i < stored.Count(); ++i)
      if (const auto range = stored.Item(i).Range(); range && stored.Item(i).KeyName() == QLatin1String(key))
        std::tie(low, high) = *range;
    if (!value)
      problems << name + QStringLiteral("（数値として読めません）");
    else if (*value < low || *value > high)
      problems << name + QStringLiteral("（%1〜%2 の範囲外です）").arg(low).arg(high);
    else
      return;
    badRows << row;
  };
  bool codeOk = false;
  // Only a whole number is accepted: text such as "13.5" leaves codeOk false, and the row is
  // reported as unreadable.
  const int areaCode = text(lrAreaCode).trimmed().toInt(&codeOk);
  check(lrAreaCode, codeOk ? std::optional<double>(areaCode) : std::nullopt, "AreaCode");
  const std::optional<double> longitude = ParseNumber(text(lrLongitude));
  check(lrLongitude, longitude, "Longitude");
  const std::optional<double> latitude = ParseNumber(text(lrLatitude));
  check(lrLatitude, latitude, "Latitude");
  const std::optional<QString> amp = ParseAmplification(text(lrAmpFactor));
  const std::optional<double> ampValue = amp ? std::optional<double>(amp->toDouble()) : std::nullopt;
  check(lrAmpFactor, ampValue, "AmpFactor");
  // No amplification makes every intensity estimate at home fail.
  if (ampValue && *ampValue <= 0 && !badRows.contains(lrAmpFactor)) {
    // A row that check has already refused is skipped above, so it is named only once. If the
    // declared range starts at 0, a value of exactly 0 passes check and is caught here.
    problems << LocationRowNames()[lrAmpFactor] + QStringLiteral("（0 より大きい値にしてください）");
    badRows << lrAmpFactor;
  }
  // Changing a background raises itemChanged as well, so FLoading keeps the marking from counting
  // as an edit. Rows that have been corrected since the last attempt lose their mark in the same
  // pass.
  FLoading = true;
  for (int row = 0; row < FGrid->rowCount(); ++row)
    FGrid->item(row, 1)->setBackground(badRows.contains(row) ? QBrush(QColor(255, 210, 210)) : QBrush());
  FLoading = false;
  if (!problems.isEmpty()) {
    const QString message = QStringLiteral("保存できない行があります: ") + problems.join(QStringLiteral("、")) +
                            QStringLiteral("。直すか取り消してください。");
    FLocationMessage->setText(message);
    WriteLog(ltError, QStringLiteral("TAdvOptionsForm.SaveLocationOptions"), message);
    return false;
  }
  FLocationMessage->clear();
  // From here on the optional values can be read without a test, because check reports an empty
  // one as a problem and the method has then already returned.
  TOptionsLocation& l = FOptions.Location();
  l.SetPrefecture(text(lrPrefecture));
  l.SetCity(text(lrCity));
  l.SetAreaName(text(lrAreaName));
  l.SetAreaCode(areaCode);
  l.SetLongitude(float(*longitude));
  l.SetLatitude(float(*latitude));
  l.SetAmpFactor(amp->toFloat());
  return true;
}

void TAdvOptionsForm::ToolClick() {
  const QString path = HelperProgramPath();
  if (FRunProgram(path))
    FLocationMessage->clear();
  else
    FLocationMessage->setText(QStringLiteral("SorivaHelper を起動できません: ") + path);
}

void TAdvOptionsForm::PasteClick() {
  if (const QClipboard* clipboard = QApplication::clipboard()) PasteText(clipboard->text());
}

// Text in which no location is found changes nothing. Row values go into the grid only, so they
// still have to pass the checks of SaveLocationOptions on Apply, and Cancel can discard them.
void TAdvOptionsForm::PasteText(const QString& text) {
  const TPastedHandoff pasted = ParseHandoffText(text);
  if (!pasted.Location) return;
  if (pasted.RowValues) {
    FLoading = true;
    for (int row = 0; row < FGrid->rowCount(); ++row) FGrid->item(row, 1)->setText((*pasted.RowValues)[row]);
    FLoading = false;
    FLocationMessage->clear();
  } else {
    FLocationMessage->setText(QStringLiteral("貼り付けた文字列は7項目ではありません。"));
  }
  // Set by hand, because FLoading muted the edit signals while the rows were filled.
  SetModified(true);
}

// ---- Map ----

QWidget* TAdvOptionsForm::BuildMapPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  form->addRow(new QLabel(QStringLiteral("地図を設定します"), page));
  FPreview = new TPreviewViewer(page);
  FZoomLabel = new QLabel(ZoomLabelText(0.2), page);
  // The viewer reports its scale through this callable, so the label follows both the wheel and a
  // newly rendered picture.
  FPreview->OnScaleChange = [this](double scale) { FZoomLabel->setText(ZoomLabelText(scale)); };
  FPreviewButton = new QToolButton(page);
  FPreviewButton->setText(QStringLiteral("表示更新"));
  // The preview with its controls under it: the page is narrow.
  auto* preview = new QVBoxLayout;
  preview->addWidget(FPreview);
  auto* previewBar = new QHBoxLayout;
  previewBar->addWidget(FZoomLabel);
  previewBar->addStretch();
  previewBar->addWidget(FPreviewButton);
  preview->addLayout(previewBar);
  preview->addWidget(new QLabel(QStringLiteral("MouseWheelで拡大縮小"), page));
  FPreview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* previewRow = new QHBoxLayout;
  previewRow->addLayout(preview);
  previewRow->addStretch();
  form->addRow(previewRow);
  connect(FPreviewButton, &QToolButton::clicked, this, &TAdvOptionsForm::PreviewClick);
  // Running indexes into FMapChecks and FMapColors, advanced by the helpers below. The order of
  // the calls therefore fixes the meaning of each index: checks 0 to 4 are sea single colour,
  // Japan single colour, draw foreign land, foreign single colour and prefecture borders; colours
  // 0 to 2 belong to the sea, 3 to 5 to Japan and 6 to 8 to foreign land.
  int check = 0, color = 0;
  auto addCheck = [&](const char* label) {
    auto* box = new QCheckBox(page);
    // box is captured by value because this handler outlives addCheck. The label changes during
    // loading too, since only CtrlChanged looks at FLoading.
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
      box->setText(on ? QStringLiteral("はい") : QStringLiteral("いいえ"));
      CtrlChanged();
    });
    form->addRow(QString::fromUtf8(label), box);
    FMapChecks[check++] = box;
  };
  auto addColors = [&] {
    for (const char* label : {"単色描画時の色", "グラデーション描画時の開始色", "グラデーション描画時の終点色"}) {
      auto* box = new TColorComboBox(page);
      connect(box, &TColorComboBox::OnColorChange, this, &TAdvOptionsForm::CtrlChanged);
      form->addRow(QString::fromUtf8(label), box);
      FMapColors[color++] = box;
    }
  };
  auto header = [&](const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), page);
    label->setStyleSheet(QStringLiteral("font-weight: bold"));
    form->addRow(label);
  };
  header("海");
  addCheck("単色で描画する");
  addColors();
  header("陸（日本）");
  addCheck("単色で描画する");
  addColors();
  header("陸（国外）");
  addCheck("外国を描画する");
  addCheck("単色で描画する");
  addColors();
  header("県境");
  addCheck("県境を描画する");
  FKenkyoBlend = new QDoubleSpinBox(page);
  FKenkyoBlend->setRange(0, 1);
  FKenkyoBlend->setSingleStep(0.05);
  FKenkyoBlend->setDecimals(2);
  connect(FKenkyoBlend, &QDoubleSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  form->addRow(QStringLiteral("県境のブレンド値（0..1.0）"), FKenkyoBlend);
  return Scrolled(page);
}

// The two arrays must list the values in the order in which BuildMapPage created the widgets,
// since they are paired by index alone. Each colour group runs single colour, gradient start,
// gradient end.
void TAdvOptionsForm::SetMapOptions(bool defaults) {
  const TOptionsJapanMap& m = FOptions.JapanMap();
  const bool checks[5] = {
      defaults ? m.DefaultIsSeaMono() : m.IsSeaMono(),         defaults ? m.DefaultIsJapanMono() : m.IsJapanMono(),
      defaults ? m.DefaultIsForeignDraw() : m.IsForeignDraw(), defaults ? m.DefaultIsForeignMono() : m.IsForeignMono(),
      defaults ? m.DefaultIsKenkyoDraw() : m.IsKenkyoDraw()};
  const TAlphaColor colors[9] = {
      defaults ? m.DefaultSeaMonoColor() : m.SeaMonoColor(),
      defaults ? m.DefaultSeaGradColor1() : m.SeaGradColor1(),
      defaults ? m.DefaultSeaGradColor2() : m.SeaGradColor2(),
      defaults ? m.DefaultJapanMonoColor() : m.JapanMonoColor(),
      defaults ? m.DefaultJapanGradColor1() : m.JapanGradColor1(),
      defaults ? m.DefaultJapanGradColor2() : m.JapanGradColor2(),
      defaults ? m.DefaultForeignMonoColor() : m.ForeignMonoColor(),
      defaults ? m.DefaultForeignGradColor1() : m.ForeignGradColor1(),
      defaults ? m.DefaultForeignGradColor2() : m.ForeignGradColor2(),
  };
  FLoading = true;
  for (int i = 0; i < 5; ++i) {
    FMapChecks[i]->setChecked(checks[i]);
    // toggled fires only when the state changes, so a box that starts unchecked and stays so would
    // never get its label from the handler.
    FMapChecks[i]->setText(checks[i] ? QStringLiteral("はい") : QStringLiteral("いいえ"));
  }
  for (int i = 0; i < 9; ++i) FMapColors[i]->SetColor(colors[i]);
  FKenkyoBlend->setValue(defaults ? m.DefaultKenkyoBlend() : m.KenkyoBlend());
  FLoading = false;
}

// Uses the same index order as SetMapOptions; inserting a check box or colour on the page shifts
// the indexes here and in MapRecOnScreen as well.
void TAdvOptionsForm::SaveMapOptions() {
  TOptionsJapanMap& m = FOptions.JapanMap();
  m.SetIsSeaMono(FMapChecks[0]->isChecked());
  m.SetIsJapanMono(FMapChecks[1]->isChecked());
  m.SetIsForeignDraw(FMapChecks[2]->isChecked());
  m.SetIsForeignMono(FMapChecks[3]->isChecked());
  m.SetIsKenkyoDraw(FMapChecks[4]->isChecked());
  m.SetSeaMonoColor(FMapColors[0]->Color());
  m.SetSeaGradColor1(FMapColors[1]->Color());
  m.SetSeaGradColor2(FMapColors[2]->Color());
  m.SetJapanMonoColor(FMapColors[3]->Color());
  m.SetJapanGradColor1(FMapColors[4]->Color());
  m.SetJapanGradColor2(FMapColors[5]->Color());
  m.SetForeignMonoColor(FMapColors[6]->Color());
  m.SetForeignGradColor1(FMapColors[7]->Color());
  m.SetForeignGradColor2(FMapColors[8]->Color());
  m.SetKenkyoBlend(float(FKenkyoBlend->value()));
}

// Reads the widgets and not the options, so the preview shows colours that have not been applied
// yet.
TDrawMapRec TAdvOptionsForm::MapRecOnScreen() const {
  TDrawMapRec r;
  r.IsSeaMono = FMapChecks[0]->isChecked();
  r.SeaMono = FMapColors[0]->Color();
  r.SeaGrad1 = FMapColors[1]->Color();
  r.SeaGrad2 = FMapColors[2]->Color();
  r.IsJapanMono = FMapChecks[1]->isChecked();
  r.JapanMono = FMapColors[3]->Color();
  r.JapanGrad1 = FMapColors[4]->Color();
  r.JapanGrad2 = FMapColors[5]->Color();
  r.IsForeignDraw = FMapChecks[2]->isChecked();
  r.IsForeignMono = FMapChecks[3]->isChecked();
  r.ForeignMono = FMapColors[6]->Color();
  r.ForeignGrad1 = FMapColors[7]->Color();
  r.ForeignGrad2 = FMapColors[8]->Color();
  r.IsKenkyoDraw = FMapChecks[4]->isChecked();
  r.KenkyoBlend = float(FKenkyoBlend->value());
  return r;
}

void TAdvOptionsForm::PreviewClick() {
  Guarded("TAdvOptionsForm.Button3Click", [&] {
    if (!FHooks.TestMap) return;
    const QImage map = FHooks.TestMap(MapRecOnScreen());
    // If no picture comes back, the previous one stays with its zoom and position. A new picture
    // starts again at 0.2, the scale the zoom label shows from the beginning.
    if (!map.isNull()) FPreview->SetImage(map, 0.2);
  });
}
