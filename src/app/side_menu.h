#pragma once
// The drawer-style side menu of the main window: one row per page, glyph and caption.

#include <QWidget>
#include <functional>

class QLabel;

// One side-menu entry, highlighted while the mouse is over it.
class TMVItem : public QWidget {
  Q_OBJECT
 public:
  TMVItem(int tag, const QString& glyph, const QString& text, QWidget* parent);
  int Tag() const { return FTag; }
  QString Text() const { return FText; }

 signals:
  void Clicked(int tag, Qt::KeyboardModifiers modifiers);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int FTag;
  QString FGlyph;
  QString FText;
  bool FHover = false;
  Qt::KeyboardModifiers FPressModifiers;
};

class TSideMenu : public QWidget {
  Q_OBJECT
 public:
  explicit TSideMenu(QWidget* parent);
  static constexpr int Width = 180;

 signals:
  void ItemClicked(int tag, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
