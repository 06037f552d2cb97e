#pragma once

class QWidget;

// A window whose rectangle meets no display (saved on a display that is gone) goes to (100, 100);
// one that sticks out past the usable area of its display (a position saved at a smaller scale)
// moves back inside it.
void KeepOnScreen(QWidget& window);
