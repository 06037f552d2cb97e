/*
 * Builds a column of slider button bar, expander header and two stacked pages, and keeps the three
 * in step. The bar depends on two things together, FSliderActive and the current page, and changes
 * only through ShowSliderButtonBar. The expander has no flag of its own: the hidden state of
 * FPages is the state, and the header text is derived from it, from the page and from
 * FMonitorNotice. Clicks leave as tag numbers; the owner acts on them and reports the result back
 * through ShowPlayState and SetShiftedTime.
 */
#include "app/bottom_area.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/quick_settings.h"
#include "common/records.h"

TBottomArea::TBottomArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Expander1"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  FSliderButtonBar = new QWidget(this);
  FSliderButtonBar->setObjectName(QStringLiteral("Layout3"));
  auto* buttons = new QHBoxLayout(FSliderButtonBar);
  buttons->setContentsMargins(2, 0, 2, 0);
  // The order of this table fixes the tags 0 to 5, which SliderButtonClicked reports and
  // ShowPlayState relies on. A new or moved entry changes their meaning, and FSliderButtons has
  // room for six.
  const struct {
    const char* name;
    const char* glyph;
    const char* hint;
  } sliderButtons[] = {{"BtnPlayBackward", "◀◀", "逆再生"}, {"BtnOneFrameBackward", "◀|", "1秒前に"},
                       {"BtnStop", "■", "停止"},           {"BtnOneFrameForward", "|▶", "1秒後へ"},
                       {"BtnPlayForward", "▶▶", "再生"},    {"BtnReset", "⟲", "タイムシフト終了"}};
  int tag = 0;
  for (const auto& s : sliderButtons) {
    auto* b = new QToolButton(FSliderButtonBar);
    b->setObjectName(QString::fromLatin1(s.name));
    b->setText(QString::fromUtf8(s.glyph));
    b->setToolTip(QString::fromUtf8(s.hint));
    b->setProperty("tag", tag);
    // The play and pause buttons stay pressed while their state lasts.
    b->setCheckable(tag == 0 || tag == 2 || tag == 4);
    // The lambda copies tag, so each button keeps its own number although the next line counts on.
    connect(b, &QToolButton::clicked, this, [this, tag] { emit SliderButtonClicked(tag); });
    FSliderButtons[tag++] = b;
    buttons->addWidget(b);
  }
  FShiftedTimeLabel = new QLabel(FSliderButtonBar);
  FShiftedTimeLabel->setObjectName(QStringLiteral("Label17"));
  FShiftedTimeLabel->setToolTip(QStringLiteral("シフト時間"));
  FSpeedLabel = new QLabel(FSliderButtonBar);
  FSpeedLabel->setObjectName(QStringLiteral("Label18"));
  FSpeedLabel->setToolTip(QStringLiteral("再生速度"));
  buttons->addWidget(FShiftedTimeLabel);
  buttons->addWidget(FSpeedLabel);
  FSliderButtonBar->hide();
  column->addWidget(FSliderButtonBar);

  FExpanderHeader = new QToolButton(this);
  FExpanderHeader->setObjectName(QStringLiteral("Expander1Header"));
  FExpanderHeader->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FExpanderHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  FExpanderHeader->setAutoRaise(true);
  connect(FExpanderHeader, &QToolButton::clicked, this, [this] { SetExpanded(!IsExpanded()); });
  column->addWidget(FExpanderHeader);

  FPages = new QStackedWidget(this);
  auto* sliderPage = new QWidget(FPages);
  sliderPage->setObjectName(QStringLiteral("TabItem7"));
  auto* noticePage = new QWidget(FPages);
  noticePage->setObjectName(QStringLiteral("TabItem8"));
  auto* notice = new QGridLayout(noticePage);
  notice->setContentsMargins(4, 2, 4, 2);
  notice->setVerticalSpacing(0);
  FNoticeSource = new QLabel(noticePage);
  FNoticeSource->setObjectName(QStringLiteral("Glyph1"));
  // Spans the three text rows, so the source name stands beside all of them.
  notice->addWidget(FNoticeSource, 0, 0, 3, 1, Qt::AlignTop);
  const char* captions[] = {"地震発生：", "震源情報：", "地震規模："};
  const char* names[] = {"Label1", "Label15", "Label16"};
  for (int i = 0; i < 3; ++i) {
    FNoticeLines[i] = new QLabel(QString::fromUtf8(captions[i]), noticePage);
    FNoticeLines[i]->setObjectName(QString::fromLatin1(names[i]));
    FNoticeLines[i]->setTextFormat(Qt::PlainText);
    notice->addWidget(FNoticeLines[i], i, 1);
  }
  notice->setColumnStretch(1, 1);
  // The pages must be added in the order of TPage, because its values serve as stack indices
  // throughout.
  FPages->addWidget(sliderPage);
  FPages->addWidget(noticePage);
  FPages->setFixedHeight(60);
  FPages->hide();
  // Connected only after both pages are in, so filling the stack does not trigger the handler.
  connect(FPages, &QStackedWidget::currentChanged, this, [this](int page) {
    UpdateExpanderCaption();
    // The bar belongs to the slider page: hidden on the notice page, back with the slider.
    ShowSliderButtonBar(FSliderActive && page == bpSlider);
  });
  column->addWidget(FPages);
  // The header has no text until this first call.
  UpdateExpanderCaption();
}

void TBottomArea::UpdateExpanderCaption() {
  const bool open = IsExpanded();
  const QString page = FPages->currentIndex() == bpSlider ? QStringLiteral("タイムスライダー") : QStringLiteral("地震情報");
  // The arrow keeps showing open or closed while a notice replaces the page name. Closed on the
  // notice page it reads "▲ 地震情報"; with a notice set, "▲ " and the notice, in bold red.
  FExpanderHeader->setText((open ? QStringLiteral("▼ ") : QStringLiteral("▲ ")) +
                           (FMonitorNotice.isEmpty() ? page : FMonitorNotice));
  FExpanderHeader->setStyleSheet(FMonitorNotice.isEmpty() ? QString() : QStringLiteral("color: #b00000; font-weight: bold;"));
}

void TBottomArea::SetMonitorNotice(const QString& text) {
  FMonitorNotice = text;
  UpdateExpanderCaption();
}

void TBottomArea::SetExpanded(bool expanded) {
  // Visibility changes first, because the caption reads it back through IsExpanded, and a listener
  // of ExpandedChanged then finds the new state. The signal goes out even when the state was
  // already the requested one.
  FPages->setVisible(expanded);
  UpdateExpanderCaption();
  emit ExpandedChanged(expanded);
}

// Open or closed whether or not the window shows now.
bool TBottomArea::IsExpanded() const { return !FPages->isHidden(); }

// Caption and button bar follow through currentChanged, which Qt emits only when the index really
// changes. The expander is not opened by this.
void TBottomArea::ShowPage(TPage page) { FPages->setCurrentIndex(page); }

TBottomArea::TPage TBottomArea::Page() const { return TPage(FPages->currentIndex()); }

void TBottomArea::SetNotice(const TEqHistRec& rec) {
  const TEqNoticeText text = EqNoticeText(rec);
  FNoticeLines[0]->setText(text.Occurred);
  FNoticeLines[1]->setText(text.Position);
  FNoticeLines[2]->setText(text.Magnitude);
  static const char* const sources[] = {"", "Hi-net", "気象庁", "Real", "Rapid", "Hypo", "MT", "CMT"};
  // A source number above asAquaCmt falls back to entry 0 instead of indexing further into the
  // table. A new source needs an entry at its own number.
  FNoticeSource->setText(QString::fromUtf8(sources[rec.EqHistSite < asAquaCmt + 1 ? rec.EqHistSite : 0]));
}

// The wish is remembered even while the notice page is in front; the page-change handler then
// brings the bar up once the slider page returns.
void TBottomArea::SliderBtnOnOff(bool on) {
  FSliderActive = on;
  ShowSliderButtonBar(on && Page() == bpSlider);
}

void TBottomArea::ShowSliderButtonBar(bool show) {
  // Being hidden and being asked to show must agree for there to be work: hidden with show true
  // goes on, hidden with show false returns. HeightChanged is thus emitted only for a real change.
  // isHidden, unlike isVisible, also answers correctly before the window itself is shown.
  if (FSliderButtonBar->isHidden() != show) return;
  FSliderButtonBar->setVisible(show);
  emit HeightChanged();
}

// Call once: a page that already has a layout does not accept a second one. The layout makes the
// page the slider's parent, so the page owns it from then on.
void TBottomArea::SetSliderContent(QWidget* slider) {
  QWidget* page = FPages->widget(bpSlider);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(slider, 0, Qt::AlignHCenter | Qt::AlignTop);
  // The height only grows, since both pages share it: a slider wanting 90 raises 60 to 90, one
  // wanting 40 leaves 60 for the notice lines.
  FPages->setFixedHeight(std::max(FPages->height(), slider->sizeHint().height()));
}

// State 2 presses tag 0, state 1 tag 2 and state 3 tag 4; another value releases all three. A
// click toggles a checkable button by itself, so the owner calls this afterwards to show the true
// state. setChecked does not emit clicked, so no request loops back.
void TBottomArea::ShowPlayState(int playState) {
  for (int tag : {0, 2, 4})
    FSliderButtons[tag]->setChecked((tag == 0 && playState == 2) || (tag == 2 && playState == 1) ||
                                    (tag == 4 && playState == 3));
}

void TBottomArea::SetShiftedTime(TDateTime time, const QString& speed) {
  FShiftedTimeLabel->setText(time.ToString(QStringLiteral("hh:mm:ss")));
  // Replaces the constructor's tool tip, so the date, which the label leaves out, can still be
  // read.
  FShiftedTimeLabel->setToolTip(time.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
  FSpeedLabel->setText(speed);
}
