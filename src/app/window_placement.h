#pragma once

class QWidget;

// A window whose rectangle meets no display (saved on a display that is gone) goes to (100, 100).
void KeepOnScreen(QWidget& window);
