/*
 * Shows the monitor picture in a small frameless window and turns mouse input on it into requests.
 * It draws through the Paint function set from outside and does not change the main window itself:
 * it emits signals that the main form connects to its window states. Size and position come from
 * the options; the position is written back on destruction, so the options must outlive this
 * window.
 */
#include "app/mini_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

#include "app/window_placement.h"
#include "app/window_state.h"
#include "options/options.h"

QSize MiniWindowSize(int factor) {
  // Ties go to the even number in the default rounding mode: a factor of 35 gives 350 * 0.35 =
  // 122.5, which becomes 122.
  const auto scaled = [factor](int full) { return int(std::nearbyint(factor * full / 100.0)); };
  return {scaled(300), scaled(350)};
}

TMiniWindowForm::TMiniWindowForm(TOptions& options)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FOptions(options) {
  setObjectName(QStringLiteral("MiniWindowForm"));
  setWindowTitle(QStringLiteral("Soriva"));
  // The stored position may lie outside today's screens; showEvent corrects it.
  move(FOptions.NonUI().MiniWinLeft(), FOptions.NonUI().MiniWinTop());
  ApplyFactor();

  FMenu = new QMenu(this);
  connect(FMenu->addAction(QStringLiteral("メインウィンドウへ")), &QAction::triggered, this,
          &TMiniWindowForm::MainWindowRequested);
  FMenu->addSeparator();
  QMenu* pages = FMenu->addMenu(QStringLiteral("メインウィンドウのページを開く"));
  const struct {
    const char* text;
    int tab;
  } entries[] = {{"地震履歴ページ", tpHistory},   {"VolComページ", tpVolCam}, {"基本的な設定ページ", tpOptions},
                 {"詳細な設定ページ", tpAdvOptions}, {"訓練ページ", tpTraining}, {"サポートページ", tpBBS}};
  for (const auto& e : entries)
    connect(pages->addAction(QString::fromUtf8(e.text)), &QAction::triggered, this,
            [this, tab = e.tab] { emit PageRequested(tab); });
  connect(FMenu->addAction(QStringLiteral("アプリを終了")), &QAction::triggered, this,
          &TMiniWindowForm::CloseAppRequested);
}

TMiniWindowForm::~TMiniWindowForm() {
  FOptions.NonUI().SetMiniWinLeft(x());
  FOptions.NonUI().SetMiniWinTop(y());
}

void TMiniWindowForm::ApplyFactor() {
  const int factor = FOptions.Basic().MiniWinFactor();
  // FMiniWinFactor starts at 0, so the constructor's call sets the size; later calls with the same
  // factor do nothing.
  if (factor == FMiniWinFactor) return;
  FMiniWinFactor = factor;
  setFixedSize(MiniWindowSize(factor));
}

void TMiniWindowForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (Paint) Paint(p, rect());
}

void TMiniWindowForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  KeepOnScreen(*this);
}

void TMiniWindowForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
}

// A double click goes through to the main window.
void TMiniWindowForm::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit MainWindowRequested();
}

void TMiniWindowForm::contextMenuEvent(QContextMenuEvent* event) { FMenu->popup(event->globalPos()); }

// The window manager's close leaves the program running: the main window takes over.
void TMiniWindowForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window object alive, and the state change decides whether it is
  // hidden.
  event->ignore();
  emit MainWindowRequested();
}
