#pragma once
// TBottomArea: the foot of the main window: the time slider's buttons, and the expander whose two
// pages are the time slider and the earthquake notice.

#include <QWidget>

#include "common/date_time.h"

class QLabel;
class QStackedWidget;
class QToolButton;
struct TEqHistRec;

class TBottomArea : public QWidget {
  Q_OBJECT
 public:
  enum TPage { bpSlider, bpNotice };

  explicit TBottomArea(QWidget* parent);

  void SetExpanded(bool expanded);
  bool IsExpanded() const;
  void ShowPage(TPage page);
  TPage Page() const;
  // The three lines and the source of a history entry.
  void SetNotice(const TEqHistRec& rec);
  void SliderBtnOnOff(bool on);
  void SetShiftedTime(TDateTime time, const QString& speed);
  // The time slider on the slider page.
  void SetSliderContent(QWidget* slider);
  // The play or pause button of the play state (1 paused, 2 backward, 3 forward) shows pressed.
  void ShowPlayState(int playState);
  // The monitor reception notice takes the header line while it lasts; empty clears it.
  void SetMonitorNotice(const QString& text);

 signals:
  // The expander opened or closed (by its header or by SetExpanded): the window fits its height.
  void ExpandedChanged(bool expanded);
  // The slider button bar came or went: the window fits its height.
  void HeightChanged();
  // One of the six slider buttons, by its tag.
  void SliderButtonClicked(int tag);

 private:
  void UpdateExpanderCaption();
  void ShowSliderButtonBar(bool show);

  QWidget* FSliderButtonBar = nullptr;
  QToolButton* FSliderButtons[6] = {};
  bool FSliderActive = false;
  QLabel* FShiftedTimeLabel = nullptr;
  QLabel* FSpeedLabel = nullptr;
  QToolButton* FExpanderHeader = nullptr;
  QStackedWidget* FPages = nullptr;
  QLabel* FNoticeSource = nullptr;
  QLabel* FNoticeLines[3] = {};
  QString FMonitorNotice;
};
