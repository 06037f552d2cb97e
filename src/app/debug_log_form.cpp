/*
 * Drains a hand-over queue of debug records into a read-only text box. The owner calls MoveLines;
 * the form does not fetch lines on its own. The text box itself limits the number of lines, and
 * the view is moved to the newest line after each batch and at each show.
 */
#include "app/debug_log_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/window_placement.h"

QString FormatDebugLine(const TDebugRec& rec) {
  // The second remainder keeps the result within 0 to 999 for times before the epoch too: -1 gives
  // -1, then 999. A plain remainder would print a minus sign.
  const int ms = int(((rec.DateTime.Ms() % 1000) + 1000) % 1000);
  return rec.DateTime.ToString(QStringLiteral("hh:mm:ss")) + QLatin1Char('.') + QString::number(ms) +
         QStringLiteral(": ") + rec.Text;
}

TDebugLogForm::TDebugLogForm() {
  setObjectName(QStringLiteral("DebugLogForm"));
  setWindowTitle(QStringLiteral("DebugLog"));
  resize(460, 309);
  auto* column = new QVBoxLayout(this);
  auto* panel = new QHBoxLayout;
  auto* clear = new QPushButton(QStringLiteral("Clear"), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  panel->addWidget(clear);
  panel->addWidget(close);
  panel->addStretch(1);
  column->addLayout(panel);
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("Memo1"));
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Past this count the text box drops its oldest lines by itself, so MoveLines needs no trimming.
  FMemo->setMaximumBlockCount(MaxLines);
  column->addWidget(FMemo, 1);
  connect(clear, &QPushButton::clicked, FMemo, &QPlainTextEdit::clear);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

int TDebugLogForm::MoveLines(THandOverList<TDebugRec>& queue) {
  int moved = 0;
  // Pop hands over ownership of one record, freed at the end of each round; a null pointer means
  // the queue is empty and ends the loop.
  while (std::unique_ptr<TDebugRec> rec = queue.Pop()) {
    FMemo->appendPlainText(FormatDebugLine(*rec));
    ++moved;
  }
  // Scrolls once per batch, and not at all for an empty queue, so a reader who scrolled back is
  // left alone until new lines arrive.
  if (moved) ScrollToEnd();
  return moved;
}

QString TDebugLogForm::Text() const { return FMemo->toPlainText(); }

void TDebugLogForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  KeepOnScreen(*this);
  ScrollToEnd();
}

void TDebugLogForm::ScrollToEnd() { FMemo->verticalScrollBar()->setValue(FMemo->verticalScrollBar()->maximum()); }
