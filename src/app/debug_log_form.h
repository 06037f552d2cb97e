#pragma once
// TDebugLogForm: the "DebugLog" window that shows the lines queued by WriteDebug while DebugMode is
// on. It collects them also while it is not shown, and keeps only the newest MaxLines.

#include <QWidget>

#include "common/handover.h"
#include "common/records.h"

class QPlainTextEdit;

class TDebugLogForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MaxLines = 5000;

  TDebugLogForm();
  // Moves every queued line into the window; returns how many were moved.
  int MoveLines(THandOverList<TDebugRec>& queue);
  QString Text() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ScrollToEnd();
  QPlainTextEdit* FMemo = nullptr;
};

// "hh:nn:ss.z: " + text, the milliseconds without leading zeros.
QString FormatDebugLine(const TDebugRec& rec);
