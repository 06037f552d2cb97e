#pragma once
// TTimeSliderForm: the 300 x 66 time slider under the map. It paints the strip of TTimeSlider,
// takes the trace records and markers on a 250 ms timer, opens a marker's callout on a click in
// the scale band (with a replay button for Hi-net and JMA earthquakes), scrubs the past while the
// chart is dragged, goes to a moment on a double click, and plays the moment back and forth. It
// owns the past-image fetcher, which feeds the monitor display while the slider shows the past.

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "monitor/kyoshin_once.h"
#include "monitor/monitor_queues.h"
#include "time/time_slider.h"

class QFrame;
class QLabel;
class QToolButton;

struct TTimeSliderFormHooks {
  std::function<void(bool on)> SliderBtnOnOff;
  std::function<void(TDateTime time, const QString& speed)> SetShiftedTime;
  std::function<void(int playState)> PlayStateChanged;
  std::function<void(bool shifted)> TimeShiftChanged;
  std::function<TCircleView()> View;
  std::function<TEEWSettingsPtr()> EEWSettings;
  // At destruction: the time of the newest column, for NonUI.SliderLastTime.
  std::function<void(TDateTime baseTime)> StoreBaseTime;
};

class TTimeSliderForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int Timer1Interval = 250;
  static constexpr int CalloutCloseMs = 10'000;

  // queues: the monitor pipeline's, which outlive the form.
  TTimeSliderForm(TMonitorQueues& queues, TTimeSliderFormHooks hooks, std::function<TSliderSettings()> settings,
                  QWidget* parent = nullptr);
  ~TTimeSliderForm() override;

  // The main window's six slider buttons, by tag.
  void SliderButtonClick(int tag);
  // Processes the next queued item now (as one tick of timer 1).
  void Redraw();

  TTimeSlider& Slider() { return *FSlider; }
  const TKyoshinOnce& PastImages() const { return *FKyoshinOnce; }
  // The callout of the last click, while it is open.
  QFrame* Callout() const { return FCallout; }
  bool CalloutVisible() const;
  // Opens the callout of the marker at column x of the scale band (nothing when none is there).
  void OpenCalloutAt(int x);
  // The callout's replay button.
  void ReplayClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Timer1Timer();
  void BuildCallout();

  TTimeSliderFormHooks FHooks;
  std::unique_ptr<TKyoshinOnce> FKyoshinOnce;
  std::unique_ptr<TTimeSlider> FSlider;
  QTimer FTimer1;
  QTimer FTimer2;
  QTimer FCalloutTimer;
  QFrame* FCallout = nullptr;
  QLabel* FCalloutLines[3] = {};
  QToolButton* FReplayButton = nullptr;
  // The marker whose callout offers a replay (a copy: the list may drop it meanwhile).
  std::unique_ptr<TSliderHistRec> FCurrentTipRec;
  bool FDragging = false;
};
