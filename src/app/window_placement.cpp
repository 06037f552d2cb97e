#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void KeepOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->geometry().intersects(frame)) return;
  window.move(100, 100);
}
