// Windows are kept on a display: brought back from a display that is gone, and pulled inside the
// usable area where they stick out (a position saved at a smaller scale).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/window_placement.h"

TEST(WindowPlacement, AWindowIsKeptInsideItsDisplay) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GE(area.width(), 400);
  ASSERT_GE(area.height(), 400);
  const int right = area.right() + 1, bottom = area.bottom() + 1;
  struct TCase {
    const char* name;
    QRect at;
    QPoint expected;
  } cases[] = {
      {"inside: stays", QRect(area.left() + 10, area.top() + 20, 300, 200), QPoint(area.left() + 10, area.top() + 20)},
      {"past the bottom: moves up", QRect(area.left() + 10, bottom - 100, 300, 300), QPoint(area.left() + 10, bottom - 300)},
      {"past the right: moves left", QRect(right - 50, area.top() + 10, 300, 200), QPoint(right - 300, area.top() + 10)},
      {"above and left: moves in", QRect(area.left() - 40, area.top() - 30, 300, 200), area.topLeft()},
      {"taller than the display: top in view", QRect(area.left() + 5, area.top() + 50, 300, area.height() + 200),
       QPoint(area.left() + 5, area.top())},
      {"on no display: (100, 100)", QRect(right + 5000, bottom + 5000, 200, 200), QPoint(100, 100)},
  };
  for (const TCase& c : cases) {
    QWidget window;
    window.setGeometry(c.at);
    KeepOnScreen(window);
    EXPECT_EQ(window.pos(), c.expected) << c.name;
    EXPECT_EQ(window.size(), c.at.size()) << c.name;
  }
}
