#pragma once
// Controls that take a change only from a user who clicked them (or tabbed into them): a mouse
// wheel turning over an unclicked control while the page scrolls leaves its value alone, and the
// wheel scrolls the page instead. Each keeps its own copy of the value; InitValue sets value and
// display without firing OnValueChange.

#include <QComboBox>
#include <QDoubleSpinBox>

#include "common/records.h"

// An editable combo (font names): the text follows the user only after a click.
class TComboEditEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboEditEx(QWidget* parent = nullptr);
  void InitValue(const QString& value);
  const QString& Value() const { return FValue; }
  bool FocusedByClick() const { return FFocusedByClick; }
  void showPopup() override;
  void hidePopup() override;

 signals:
  void OnValueChange(const QString& value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TextChanged(const QString& text);
  QString FValue;
  bool FFocusedByClick = false;
};

// A drop-down list whose value is the chosen index.
class TComboBoxEx : public QComboBox {
  Q_OBJECT
 public:
  explicit TComboBoxEx(QWidget* parent = nullptr);
  void InitValue(int index);
  int Value() const { return FValue; }
  bool FocusedByClick() const { return FFocusedByClick; }
  void showPopup() override;
  void hidePopup() override;

 signals:
  void OnValueChange(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  virtual void IndexChanged(int index);
  int FValue = -1;
  bool FFocusedByClick = false;
};

// A number box; integer boxes show no decimals.
class TNumberBoxEx : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit TNumberBoxEx(QWidget* parent = nullptr);
  void InitValue(double value);
  double Value() const { return FValue; }
  bool FocusedByClick() const { return FFocusedByClick; }

 signals:
  void OnValueChange(double value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Changed(double value);
  double FValue = 0;
  bool FFocusedByClick = false;
};

// A colour drop-down: named colours with swatches, the current colour first, and a last entry
// that opens the colour dialog (with alpha).
class TColorComboBox : public TComboBoxEx {
  Q_OBJECT
 public:
  explicit TColorComboBox(QWidget* parent = nullptr);
  void SetColor(TAlphaColor color);
  TAlphaColor Color() const { return FColor; }

 signals:
  void OnColorChange(TAlphaColor color);

 protected:
  void IndexChanged(int index) override;

 private:
  void Rebuild();
  TAlphaColor FColor = 0;
  bool FRebuilding = false;
};
