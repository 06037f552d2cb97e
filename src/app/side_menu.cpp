/*
 * Draws a fixed-width column of clickable rows. Each row paints itself and emits its tag with the
 * modifier keys, and the menu forwards this signal to signal, so its owner connects only to
 * ItemClicked.
 */
#include "app/side_menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
const QColor MenuBlue(0x00, 0x72, 0xE7);
}

TMVItem::TMVItem(int tag, const QString& glyph, const QString& text, QWidget* parent)
    : QWidget(parent), FTag(tag), FGlyph(glyph), FText(text) {
  setFixedHeight(42);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(text);
}

void TMVItem::enterEvent(QEnterEvent*) { FHover = true; update(); }
void TMVItem::leaveEvent(QEvent*) { FHover = false; update(); }
// Modifiers are kept from the press, so a key let go before the mouse button still counts.
void TMVItem::mousePressEvent(QMouseEvent* event) { FPressModifiers = event->modifiers(); }

void TMVItem::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the pressed row even when the pointer has left it, so dragging off
  // cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked(FTag, FPressModifiers);
}

void TMVItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (FHover) p.fillRect(rect(), MenuBlue);
  p.setPen(Qt::white);
  QFont glyphFont = font();
  glyphFont.setPixelSize(16);
  p.setFont(glyphFont);
  p.drawText(QRect(8, 0, 24, height()), Qt::AlignVCenter | Qt::AlignLeft, FGlyph);
  QFont textFont = font();
  textFont.setPointSize(12);
  p.setFont(textFont);
  p.drawText(QRect(48, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, FText);
}

TSideMenu::TSideMenu(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(0);
  const struct {
    const char* glyph;
    const char* text;
  } entries[] = {{"⌂", "メインページ"}, {"≡", "地震履歴"}, {"▲", "火山カメラ"}, {"⚙", "基本的な設定"},
                 {"⚒", "詳細な設定"},   {"◎", "訓練"},     {"ℹ", "サポート"},   {"✕", "終了"}};
  // Tags follow the order of entries: the first row is 0 and the last is 7. Reordering rows
  // therefore changes what ItemClicked reports.
  int tag = 0;
  for (const auto& e : entries) {
    auto* item = new TMVItem(tag++, QString::fromUtf8(e.glyph), QString::fromUtf8(e.text), this);
    connect(item, &TMVItem::Clicked, this, &TSideMenu::ItemClicked);
    layout->addWidget(item);
  }
  // The stretch takes the spare height, keeping the rows together at the top.
  layout->addStretch();
  setFixedWidth(Width);
}

void TSideMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x20, 0x28, 0x38));
}
