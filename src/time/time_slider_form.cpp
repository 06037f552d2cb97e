/*
 * A widget that lends TTimeSlider its timers, mouse and callout. Timer 1 feeds queued items to the
 * slider and timer 2 steps its playing; painting only copies the finished strip image. A left
 * press in the scale band opens a marker's callout, while dragging and double-clicking below it
 * move the time shift. FSlider reaches FKyoshinOnce through a raw pointer, so FKyoshinOnce is
 * built before it and destroyed after it.
 */
#include "time/time_slider_form.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/globals.h"
#include "common/log.h"

namespace ss = SliderStrip;

TTimeSliderForm::TTimeSliderForm(TMonitorQueues& queues, TTimeSliderFormHooks hooks,
                                 std::function<TSliderSettings()> settings, QWidget* parent)
    : QWidget(parent), FHooks(std::move(hooks)) {
  setObjectName(QStringLiteral("TimeSliderForm"));
  // Fixed to the strip's size, so a mouse x is a strip column without conversion.
  setFixedSize(ss::Width, ss::Height);
  setMouseTracking(false);
  FKyoshinOnce = std::make_unique<TKyoshinOnce>(queues);
  TSliderHooks h;
  h.SliderBtnOnOff = FHooks.SliderBtnOnOff;
  h.SetShiftedTime = FHooks.SetShiftedTime;
  h.PlayStateChanged = FHooks.PlayStateChanged;
  h.TimeShiftChanged = FHooks.TimeShiftChanged;
  h.View = FHooks.View;
  h.EEWSettings = FHooks.EEWSettings;
  h.FetchPast = [once = FKyoshinOnce.get()](TDateTime t) { once->SetKyoshinTime(t); };
  // Starting a running QTimer restarts it with the new interval, so a change of speed takes effect
  // at once.
  h.PlayTimer = [this](int ms) {
    if (ms > 0)
      FTimer2.start(ms);
    else
      FTimer2.stop();
  };
  FSlider = std::make_unique<TTimeSlider>(std::move(h), std::move(settings));
  FKyoshinOnce->Start();

  // The trace is taken from the start, shown or not, so that nothing piles up in the lists.
  FTimer1.setInterval(Timer1Interval);
  connect(&FTimer1, &QTimer::timeout, this, &TTimeSliderForm::Timer1Timer);
  FTimer1.start();
  connect(&FTimer2, &QTimer::timeout, this, [this] {
    FSlider->PlayStep();
    update();
  });
  FCalloutTimer.setSingleShot(true);
  FCalloutTimer.setInterval(CalloutCloseMs);
  connect(&FCalloutTimer, &QTimer::timeout, this, [this] {
    if (FCallout) FCallout->hide();
  });
}

TTimeSliderForm::~TTimeSliderForm() {
  // The timer handlers use FSlider, so the timers stop before it goes.
  FTimer1.stop();
  FTimer2.stop();
  Guarded("TTimeSliderForm.FormDestroy", [&] {
    if (FHooks.StoreBaseTime) FHooks.StoreBaseTime(FSlider->BaseTime());
  });
  // Its parent is the window, not this form, so deleting the form alone would leave it behind.
  if (FCallout) delete FCallout;
  FSlider.reset();
  FKyoshinOnce.reset();
}

void TTimeSliderForm::Timer1Timer() {
  // Stopped during the work, so that the interval counts from its end. Once the application is
  // closing, the timer is not started again.
  FTimer1.stop();
  if (FSlider->Tick()) update();
  if (!AppClosing.load()) FTimer1.start();
}

// Takes one queued item, as a timer shot does; with nothing queued, nothing is repainted.
void TTimeSliderForm::Redraw() {
  if (FSlider->Tick()) update();
}

void TTimeSliderForm::SliderButtonClick(int tag) {
  Guarded("TTimeSliderForm.SliderButtonClick", [&] { FSlider->SliderButtonClick(tag); });
  update();
}

void TTimeSliderForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), FSlider->Strip());
}

void TTimeSliderForm::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  FDragging = false;
  if (event->button() != Qt::LeftButton) return;
  if (pos.y() < ss::ScaleHeight)
    OpenCalloutAt(pos.x());
  else
    FDragging = true;
}

void TTimeSliderForm::mouseMoveEvent(QMouseEvent* event) {
  // No release handler clears FDragging, so the button test is what ends a drag.
  if (!FDragging || !(event->buttons() & Qt::LeftButton)) return;
  Guarded("TTimeSliderForm.PaintBox1MouseMove", [&] { FSlider->ChartDragged(event->position().toPoint().x()); });
  update();
}

void TTimeSliderForm::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (pos.y() < ss::ScaleHeight) return;
  Guarded("TTimeSliderForm.PaintBox1DblClick", [&] { FSlider->ChartDoubleClicked(pos.x()); });
  update();
}

void TTimeSliderForm::BuildCallout() {
  // A child of the window, so that it can stand above the strip, outside this form's own area.
  FCallout = new QFrame(window());
  FCallout->setObjectName(QStringLiteral("SliderCallout"));
  FCallout->setFrameShape(QFrame::Box);
  FCallout->setAutoFillBackground(true);
  FCallout->setStyleSheet(QStringLiteral("#SliderCallout { background: #fffff0; border: 1px solid #606060; }"));
  auto* column = new QVBoxLayout(FCallout);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(0);
  for (QLabel*& line : FCalloutLines) {
    line = new QLabel(FCallout);
    // Keeps Qt from reading an earthquake's text as rich text.
    line->setTextFormat(Qt::PlainText);
    column->addWidget(line);
  }
  FReplayButton = new QToolButton(FCallout);
  FReplayButton->setObjectName(QStringLiteral("ReplayButton"));
  FReplayButton->setText(QStringLiteral("▶ 再生"));
  column->addWidget(FReplayButton, 0, Qt::AlignRight);
  connect(FReplayButton, &QToolButton::clicked, this, &TTimeSliderForm::ReplayClicked);
  FCallout->hide();
}

bool TTimeSliderForm::CalloutVisible() const { return FCallout && FCallout->isVisible(); }

void TTimeSliderForm::OpenCalloutAt(int x) {
  try {
    const TSliderHistRec* marker = FSlider->MarkerAtColumn(x);
    // With no marker near x, a callout already open stays as it is.
    if (!marker) return;
    if (!FCallout) BuildCallout();
    const TTimeSlider::TCallout c = FSlider->CalloutFor(*marker);
    for (int i = 0; i < 3; ++i) FCalloutLines[i]->setText(i < c.Lines.size() ? c.Lines[i] : QString());
    FReplayButton->setVisible(c.Replay);
    // A copy, because the slider may free the marker while the callout is open. Null makes
    // ReplayClicked do nothing.
    FCurrentTipRec = c.Replay ? std::make_unique<TSliderHistRec>(*marker) : nullptr;
    // The width is fixed first, so that adjustSize settles the height that the placing below
    // subtracts.
    FCallout->setFixedWidth(c.Width);
    FCallout->adjustSize();
    // Above the strip, centred on the marker's column, inside the window.
    const int column = FSlider->ColumnOf(marker->DateTime);
    QPoint at = mapTo(window(), QPoint(column - c.Width / 2, 0));
    at.ry() -= FCallout->height();
    // In a window 300 wide, a callout of 160 gets an x from 0 to 140. The inner max keeps the
    // upper limit from falling below 0, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), 0, std::max(0, window()->width() - c.Width)));
    at.setY(std::max(0, at.y()));
    FCallout->move(at);
    FCallout->show();
    FCallout->raise();
    // Opening another callout starts the closing time afresh.
    FCalloutTimer.start();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.SetToolTipPos"), ExceptionText(std::current_exception()));
  }
}

void TTimeSliderForm::ReplayClicked() {
  if (!FCurrentTipRec) return;
  if (FCallout) FCallout->hide();
  Guarded("TTimeSliderForm.ReplayClick", [&] { FSlider->Replay(*FCurrentTipRec); });
  update();
}
