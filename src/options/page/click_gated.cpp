/*
 * Puts a gate, the flag FFocusedByClick, between Qt's change signals and the controls' own. A
 * mouse press, focus by mouse or tab, or opening a drop-down sets the flag; losing the focus or
 * closing the drop-down clears it. When Qt reports a change while the flag is set, the new value
 * goes into FValue and OnValueChange is emitted; otherwise the display is put back to FValue with
 * signals blocked. The colour box builds on the index box and rebuilds its list around each newly
 * accepted colour.
 */
#include "options/page/click_gated.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

namespace {
// Focus reached on purpose: by the mouse, or by the keyboard's tab order.
bool DeliberateFocus(const QFocusEvent* event) {
  // Focus set by code or returned by window activation carries another reason and does not open
  // the gate.
  return event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason ||
         event->reason() == Qt::BacktabFocusReason;
}

// Leaving the control, except for its own pop-up taking the focus.
bool LeavesControl(const QFocusEvent* event) { return event->reason() != Qt::PopupFocusReason; }
}  // namespace

// ---- TComboEditEx

TComboEditEx::TComboEditEx(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // StrongFocus takes in click and tab but not the wheel, so turning the wheel cannot bring the
  // focus here.
  setFocusPolicy(Qt::StrongFocus);
  // A click into the text goes to the child line edit and never reaches mousePressEvent below,
  // hence the filter.
  lineEdit()->installEventFilter(this);
  connect(this, &QComboBox::editTextChanged, this, &TComboEditEx::TextChanged);
}

void TComboEditEx::InitValue(const QString& value) {
  FValue = value;
  QSignalBlocker block(this);
  setEditText(value);
}

void TComboEditEx::TextChanged(const QString& text) {
  // With FValue "A" and no click, a change to "B" is set back to "A" silently; after a click "B"
  // is stored and emitted. The blocker keeps the reset from calling this handler again.
  if (FFocusedByClick) {
    if (text == FValue) return;
    FValue = text;
    emit OnValueChange(text);
  } else if (text != FValue) {
    QSignalBlocker block(this);
    setEditText(FValue);
  }
}

bool TComboEditEx::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    if (event->type() == QEvent::MouseButtonPress) FFocusedByClick = true;
    if (event->type() == QEvent::FocusIn && DeliberateFocus(static_cast<QFocusEvent*>(event))) FFocusedByClick = true;
    if (event->type() == QEvent::FocusOut && LeavesControl(static_cast<QFocusEvent*>(event))) FFocusedByClick = false;
  }
  return QComboBox::eventFilter(watched, event);
}

void TComboEditEx::mousePressEvent(QMouseEvent* event) {
  FFocusedByClick = true;
  QComboBox::mousePressEvent(event);
}

void TComboEditEx::focusInEvent(QFocusEvent* event) {
  if (DeliberateFocus(event)) FFocusedByClick = true;
  QComboBox::focusInEvent(event);
}

void TComboEditEx::focusOutEvent(QFocusEvent* event) {
  if (LeavesControl(event)) FFocusedByClick = false;
  QComboBox::focusOutEvent(event);
}

void TComboEditEx::wheelEvent(QWheelEvent* event) {
  // An ignored wheel event passes on to the parent widget; without ignore() it would end here.
  if (FFocusedByClick)
    QComboBox::wheelEvent(event);
  else
    event->ignore();
}

void TComboEditEx::showPopup() {
  FFocusedByClick = true;
  QComboBox::showPopup();
}

void TComboEditEx::hidePopup() {
  QComboBox::hidePopup();
  // The choice that closes the list arrives with the closing; clear the flag after it.
  QTimer::singleShot(0, this, [this] { FFocusedByClick = false; });
}

// ---- TComboBoxEx

TComboBoxEx::TComboBoxEx(QWidget* parent) : QComboBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // IndexChanged is virtual, so in a TColorComboBox this reaches the override.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { IndexChanged(index); });
}

// The items must be in the list first: for an index outside it the box shows no selection while
// FValue keeps the number.
void TComboBoxEx::InitValue(int index) {
  FValue = index;
  QSignalBlocker block(this);
  setCurrentIndex(index);
}

// Code that calls setCurrentIndex on an unclicked box is undone here: with FValue 2, a move to 4
// goes back to 2. Filling an empty box selects entry 0, which is likewise put back to -1 until
// InitValue is called.
void TComboBoxEx::IndexChanged(int index) {
  if (FFocusedByClick) {
    if (index == FValue) return;
    FValue = index;
    emit OnValueChange(index);
  } else if (index != FValue) {
    QSignalBlocker block(this);
    setCurrentIndex(FValue);
  }
}

void TComboBoxEx::mousePressEvent(QMouseEvent* event) {
  FFocusedByClick = true;
  QComboBox::mousePressEvent(event);
}

void TComboBoxEx::focusInEvent(QFocusEvent* event) {
  if (DeliberateFocus(event)) FFocusedByClick = true;
  QComboBox::focusInEvent(event);
}

void TComboBoxEx::focusOutEvent(QFocusEvent* event) {
  if (LeavesControl(event)) FFocusedByClick = false;
  QComboBox::focusOutEvent(event);
}

void TComboBoxEx::wheelEvent(QWheelEvent* event) {
  if (FFocusedByClick)
    QComboBox::wheelEvent(event);
  else
    event->ignore();
}

void TComboBoxEx::showPopup() {
  FFocusedByClick = true;
  QComboBox::showPopup();
}

void TComboBoxEx::hidePopup() {
  QComboBox::hidePopup();
  // Deferred so that IndexChanged still finds the flag set for the choice just made. Afterwards
  // the wheel stays ignored until the next click or tab, even if the box keeps the focus.
  QTimer::singleShot(0, this, [this] { FFocusedByClick = false; });
}

// ---- TNumberBoxEx

namespace {
// Sees presses on the spin box's inner line edit and lets them through. It is a child of the box
// that holds the flag, so the two go together.
class TClickWatcher : public QObject {
 public:
  TClickWatcher(QObject* parent, bool* flag) : QObject(parent), FFlag(flag) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) *FFlag = true;
    return QObject::eventFilter(watched, event);
  }

 private:
  bool* FFlag;
};
}  // namespace

TNumberBoxEx::TNumberBoxEx(QWidget* parent) : QDoubleSpinBox(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Each keystroke counts as a change: typing 12 can report 1 and then 12.
  setKeyboardTracking(true);
  lineEdit()->installEventFilter(new TClickWatcher(this, &FFocusedByClick));
  connect(this, &QDoubleSpinBox::valueChanged, this, &TNumberBoxEx::Changed);
}

// Set range and decimals first, since setValue clamps and rounds but FValue does not: with Qt's
// default range, 150 shows as 99.99 while Value() returns 150.
void TNumberBoxEx::InitValue(double value) {
  FValue = value;
  QSignalBlocker block(this);
  setValue(value);
}

void TNumberBoxEx::Changed(double value) {
  if (FFocusedByClick) {
    FValue = value;
    emit OnValueChange(value);
  } else if (value != FValue) {
    QSignalBlocker block(this);
    setValue(FValue);
  }
}

void TNumberBoxEx::mousePressEvent(QMouseEvent* event) {
  FFocusedByClick = true;
  QDoubleSpinBox::mousePressEvent(event);
}

void TNumberBoxEx::focusInEvent(QFocusEvent* event) {
  if (DeliberateFocus(event)) FFocusedByClick = true;
  QDoubleSpinBox::focusInEvent(event);
}

void TNumberBoxEx::focusOutEvent(QFocusEvent* event) {
  if (LeavesControl(event)) FFocusedByClick = false;
  QDoubleSpinBox::focusOutEvent(event);
}

void TNumberBoxEx::wheelEvent(QWheelEvent* event) {
  if (FFocusedByClick)
    QDoubleSpinBox::wheelEvent(event);
  else
    event->ignore();
}

// ---- TColorComboBox

namespace {
// The grey and white squares lie under the colour and show through when its alpha is below 255.
QIcon Swatch(TAlphaColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.fillRect(0, 0, 8, 8, Qt::lightGray);
  painter.fillRect(8, 8, 8, 8, Qt::lightGray);
  painter.fillRect(pixmap.rect(), QColor::fromRgba(color));
  painter.setPen(Qt::darkGray);
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

// Eight hex digits, alpha first: 0x80FF0000 gives "#80FF0000".
QString ColorText(TAlphaColor color) {
  return QLatin1Char('#') + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

struct TNamedColor {
  QString Name;
  TAlphaColor Color;
  QIcon Icon;
};

// Built once, on the first call, and shared by all colour boxes; the swatches are pixmaps, so the
// application object must exist by then.
const std::vector<TNamedColor>& NamedColors() {
  static const std::vector<TNamedColor> colors = [] {
    std::vector<TNamedColor> out;
    for (const QString& name : QColor::colorNames()) {
      const TAlphaColor c = QColor::fromString(name).rgba();
      out.push_back({name, c, Swatch(c)});
    }
    return out;
  }();
  return colors;
}
}  // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : TComboBoxEx(parent) {
  setMaxVisibleItems(16);
  Rebuild();
}

void TColorComboBox::SetColor(TAlphaColor color) {
  FColor = color;
  Rebuild();
}

// Entry 0 is the current colour, the named ones follow, and the dialog entry must stay last
// because IndexChanged knows it by position. Nothing is emitted, so SetColor is silent too.
void TColorComboBox::Rebuild() {
  FRebuilding = true;
  {
    QSignalBlocker block(this);
    clear();
    addItem(Swatch(FColor), ColorText(FColor), uint(FColor));
    for (const TNamedColor& named : NamedColors()) addItem(named.Icon, named.Name, uint(named.Color));
    addItem(tr("その他..."));
  }
  InitValue(0);
  FRebuilding = false;
}

void TColorComboBox::IndexChanged(int index) {
  if (FRebuilding) return;
  if (!FFocusedByClick) {
    TComboBoxEx::IndexChanged(index);  // puts the selection back
    return;
  }
  // FValue is 0 after a rebuild, so choosing the current colour again does nothing.
  if (index == FValue || index < 0) return;
  TAlphaColor chosen;
  if (index == count() - 1) {
    // The dialog runs its own event loop, in which hidePopup's timer can clear the flag; the flag
    // has been tested by then. Cancelling gives an invalid colour, and the old selection returns.
    const QColor picked = QColorDialog::getColor(QColor::fromRgba(FColor), this, QString(),
                                                 QColorDialog::ShowAlphaChannel);
    if (!picked.isValid()) {
      InitValue(FValue);
      return;
    }
    chosen = picked.rgba();
  } else {
    chosen = itemData(index).toUInt();
  }
  FColor = chosen;
  // The chosen colour becomes the first entry, so that the box always shows its value there.
  QTimer::singleShot(0, this, [this] { Rebuild(); });
  // FColor is already new when the signals go out. The index holds only until the deferred Rebuild
  // resets it to 0, so listeners should take the colour from OnColorChange or Color().
  FValue = index;
  emit OnValueChange(index);
  emit OnColorChange(chosen);
}
