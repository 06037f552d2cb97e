#pragma once
// TMiniWindowForm: the borderless, always-on-top window that shows only the monitor picture, at
// Basic.MiniWinFactor per cent of the 300 x 350 frame, for the states "mini only" and "both".

#include <QWidget>
#include <functional>

class QMenu;
class TOptions;

class TMiniWindowForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMiniWindowForm(TOptions& options);
  ~TMiniWindowForm() override;

  // Draws the composed frame into the given box.
  std::function<void(QPainter&, const QRect&)> Paint;
  // Takes a changed Basic.MiniWinFactor (after the settings are applied; never while painting).
  void ApplyFactor();
  int Factor() const { return FMiniWinFactor; }

 signals:
  void MainWindowRequested();
  void PageRequested(int tab);
  void CloseAppRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TOptions& FOptions;
  int FMiniWinFactor = 0;
  QMenu* FMenu = nullptr;
};

// The mini window's size at a factor in per cent, halves rounded to even (45 gives 135 x 158).
QSize MiniWindowSize(int factor);
