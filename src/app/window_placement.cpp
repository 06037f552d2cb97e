#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void KeepOnScreen(QWidget& window) {
  QRect frame = window.frameGeometry();
  // The display that holds most of the window.
  QScreen* home = nullptr;
  int most = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(frame);
    const int area = common.width() * common.height();
    if (area > most) {
      most = area;
      home = screen;
    }
  }
  if (!home) {
    window.move(100, 100);
    frame = window.frameGeometry();
    home = QGuiApplication::primaryScreen();
    if (!home) return;
  }
  // Whatever sticks out past the usable area comes back in; a window larger than the area keeps
  // its title bar (top-left corner) in view.
  const QRect area = home->availableGeometry();
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) window.move(window.pos() + QPoint(x - frame.left(), y - frame.top()));
}
