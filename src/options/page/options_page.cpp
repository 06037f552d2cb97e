/*
 * Builds the detailed settings page and carries values between the model's items and the controls.
 * ShowCategory deletes the old rows and lets CreateControls make one row per item; SetToControl
 * loads the value, and a user's change comes back through RowChanged, which marks that row and
 * enables Apply and Cancel. ApplyClick reads marked rows with ControlValue and writes them to the
 * items, while CancelClick reloads the controls from the items. The item's type picks the widget
 * class in CreateRow, and SetToControl and ControlValue cast by that same type, so the three
 * switches have to agree.
 */
#include "options/page/options_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "common/globals.h"
#include "common/log.h"
#include "options/page/click_gated.h"
#include "options/options.h"

namespace {
constexpr int RowHeight = 32;
constexpr int HeaderHeight = 20;
constexpr int MenuButtonWidth = 72;
// In pixels: one arrow press moves the bar a little over three buttons (3 x 72 = 216).
constexpr int MenuScrollStep = 225;
// Compared with the category's title in ApplyClick, so it has to match that title exactly or the
// map is not redrawn.
const QString MapPageTitle = QStringLiteral("地図");

QString YesNo(bool checked) { return checked ? QStringLiteral("はい") : QStringLiteral("いいえ"); }

// Finds the word anywhere in the key, ignoring case; CreateTextControl uses it to pick a special
// editor where the item type alone does not tell.
bool KeyHas(const TOptionsItem& item, const char* word) {
  return item.KeyName().contains(QLatin1String(word), Qt::CaseInsensitive);
}
}  // namespace

// Keeps a reference to the options and raw pointers to their categories, so the options must
// outlive the page.
TOptionsPage::TOptionsPage(TOptions& options, QWidget* parent)
    : QWidget(parent), FOptions(options), FClassList(options.Categories()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Category bar: the buttons scroll sideways (wheel or the two arrow buttons).
  auto* bar = new QWidget(this);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  auto* left = new QToolButton(bar);
  left->setArrowType(Qt::LeftArrow);
  auto* right = new QToolButton(bar);
  right->setArrowType(Qt::RightArrow);
  FMenuScroll = new QScrollArea(bar);
  FMenuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMenuScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMenuScroll->setFrameShape(QFrame::NoFrame);
  FMenuScroll->setWidgetResizable(true);
  FMenuScroll->viewport()->installEventFilter(this);
  FMenuBase = new QWidget;
  auto* menuLayout = new QHBoxLayout(FMenuBase);
  menuLayout->setContentsMargins(0, 0, 0, 0);
  menuLayout->setSpacing(0);
  FMenuGroup = new QButtonGroup(this);
  FMenuGroup->setExclusive(true);
  for (size_t i = 0; i < FClassList.size(); ++i) {
    const QString& title = FClassList[i]->OptionsClassName();
    // Untitled categories get no button, so a button's position can differ from its category's
    // index. With titles "A", "", "B" the second button carries classIndex 2.
    if (title.isEmpty()) continue;
    auto* button = new QToolButton(FMenuBase);
    button->setText(title);
    button->setCheckable(true);
    button->setFixedWidth(MenuButtonWidth);
    button->setToolTip(QStringLiteral("マウスホイールで左右にスクロール"));
    button->setProperty("classIndex", int(i));
    button->setObjectName(QStringLiteral("BtnUnderlineStyle1"));
    // The wheel over a button goes to the button first, so the filter on the viewport alone would
    // not be enough.
    button->installEventFilter(this);
    FMenuGroup->addButton(button);
    menuLayout->addWidget(button);
    FButtonList.push_back(button);
    connect(button, &QToolButton::clicked, this, [this, i] { ShowCategory(int(i)); });
  }
  menuLayout->addStretch(1);
  FMenuScroll->setWidget(FMenuBase);
  // Taken after the buttons are in the layout, since the size hint depends on them.
  FMenuScroll->setFixedHeight(FMenuBase->sizeHint().height());
  connect(left, &QToolButton::clicked, this, [this] {
    // The scroll bar clamps the value to its range, so neither arrow needs a check at the ends.
    FMenuScroll->horizontalScrollBar()->setValue(FMenuScroll->horizontalScrollBar()->value() - MenuScrollStep);
  });
  connect(right, &QToolButton::clicked, this, [this] {
    FMenuScroll->horizontalScrollBar()->setValue(FMenuScroll->horizontalScrollBar()->value() + MenuScrollStep);
  });
  barLayout->addWidget(left);
  barLayout->addWidget(FMenuScroll, 1);
  barLayout->addWidget(right);
  outer->addWidget(bar);

  // Rows.
  FScrollArea = new QScrollArea(this);
  FScrollArea->setWidgetResizable(true);
  FScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FControlParent = new QWidget;
  FRowLayout = new QVBoxLayout(FControlParent);
  FRowLayout->setContentsMargins(0, 0, 0, 0);
  FRowLayout->setSpacing(0);
  // This stretch stays the last layout entry and pushes the rows to the top; new rows are inserted
  // before it.
  FRowLayout->addStretch(1);
  FScrollArea->setWidget(FControlParent);
  outer->addWidget(FScrollArea, 1);

  // Bottom bar.
  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(8, 2, 8, 2);
  auto* title = new QLabel(QStringLiteral("詳細な設定"), bottom);
  bottomLayout->addWidget(title, 1);
  auto makeButton = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(bottom);
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bottomLayout->addWidget(b);
    return b;
  };
  FApplyButton = makeButton(QStringLiteral("適用"), QStringLiteral("変更を適用する"), QStyle::SP_DialogApplyButton);
  FCancelButton = makeButton(QStringLiteral("取消"), QStringLiteral("変更を取り消す"), QStyle::SP_DialogCancelButton);
  FDefaultButton =
      makeButton(QStringLiteral("デフォルト"), QStringLiteral("デフォルト値に設定する"), QStyle::SP_DialogResetButton);
  connect(FApplyButton, &QToolButton::clicked, this, &TOptionsPage::ApplyClick);
  connect(FCancelButton, &QToolButton::clicked, this, &TOptionsPage::CancelClick);
  connect(FDefaultButton, &QToolButton::clicked, this, &TOptionsPage::DefaultClick);
  outer->addWidget(bottom);

  // Without a titled category the buttons stay disabled; otherwise ShowCategory enables Default.
  FApplyButton->setEnabled(false);
  FCancelButton->setEnabled(false);
  FDefaultButton->setEnabled(false);
  // The page opens on its first category rather than empty.
  if (!FButtonList.empty()) ShowCategory(FButtonList.front()->property("classIndex").toInt());
}

TOptionsPage::~TOptionsPage() = default;

bool TOptionsPage::eventFilter(QObject* watched, QEvent* event) {
  // The wheel over the category bar scrolls it sideways.
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
    QScrollBar* bar = FMenuScroll->horizontalScrollBar();
    // One ordinary wheel notch is 120, which moves the bar 60 pixels; turning the wheel up scrolls
    // left. The event is then consumed, so it goes no further.
    bar->setValue(bar->value() - delta / 2);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TOptionsPage::ShowCategory(int classIndex) {
  if (classIndex < 0 || classIndex >= int(FClassList.size())) return;
  if (!FMenuBase->isEnabled()) return;  // pending edits: apply or cancel first
  // An exception must not escape into Qt's event loop or out of the constructor, which calls this
  // too. After a failure the rows built so far remain.
  try {
    FreeControls();
    FCurrentItemList = FClassList[size_t(classIndex)];
    for (QAbstractButton* button : FButtonList)
      if (button->property("classIndex").toInt() == classIndex) {
        // Needed for calls that do not come from a button press. setChecked does not emit clicked,
        // so this does not call ShowCategory again.
        button->setChecked(true);
        FMenuScroll->ensureWidgetVisible(button, 0, 0);
      }
    CreateControls();
    SetModified(false);
    FDefaultButton->setEnabled(true);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TOptionsItemList.CreateControls"), QString::fromUtf8(e.what()));
  }
}

QWidget* TOptionsPage::Control(int itemIndex) const {
  if (itemIndex < 0 || itemIndex >= int(FRows.size())) return nullptr;
  return FRows[size_t(itemIndex)].Control;
}

void TOptionsPage::FreeControls() {
  // The panel is the parent of the caption and the control, so deleting it frees the whole row and
  // takes it out of the layout. The row's other pointers dangle until the list is cleared.
  for (TRow& row : FRows) delete row.Panel;
  FRows.clear();
}

void TOptionsPage::CreateControls() {
  if (!FCurrentItemList) return;
  FRows.reserve(size_t(FCurrentItemList->Count()));
  // Headers and unknown types get a row as well, which keeps row numbers equal to item numbers;
  // Control(itemIndex) relies on that.
  for (int i = 0; i < FCurrentItemList->Count(); ++i) {
    TOptionsItem& item = FCurrentItemList->Item(i);
    if (item.ItemType() == itHeader && item.HasKnownType())
      CreateHeader(item);
    else
      CreateRow(item);
  }
  // Lay the new rows out now, so that the scroll area takes their full height at once.
  FRowLayout->activate();
  FControlParent->adjustSize();
  // The scroll area is reused, so the position from the previous category would otherwise remain.
  FScrollArea->verticalScrollBar()->setValue(0);
}

void TOptionsPage::CreateHeader(TOptionsItem& item) {
  TRow row;
  row.Item = &item;
  row.Panel = new QWidget(FControlParent);
  row.Panel->setObjectName(QStringLiteral("OptionsHeader"));
  row.Panel->setAttribute(Qt::WA_StyledBackground);
  // The name selector limits the background to the panel; a bare rule would also reach its child
  // widgets.
  row.Panel->setStyleSheet(QStringLiteral("#OptionsHeader { background: #C0C0C0; }"));
  row.Panel->setFixedHeight(HeaderHeight);
  auto* layout = new QHBoxLayout(row.Panel);
  layout->setContentsMargins(8, 0, 8, 0);
  row.Caption = new QLabel(item.Caption(), row.Panel);
  row.Caption->setTextFormat(Qt::PlainText);
  layout->addWidget(row.Caption);
  // Inserts before the closing stretch: with no rows the count is 1 and the index 0, with one row
  // they are 2 and 1.
  FRowLayout->insertWidget(FRowLayout->count() - 1, row.Panel);
  FRows.push_back(row);
}

void TOptionsPage::CreateRow(TOptionsItem& item) {
  // The index this row will have once it is pushed. The handlers capture it rather than a pointer
  // to the row, which the vector does not keep stable.
  const int rowIndex = int(FRows.size());
  TRow row;
  row.Item = &item;
  row.Panel = new QWidget(FControlParent);
  row.Panel->setObjectName(QStringLiteral("OptionsRow"));
  row.Panel->setAttribute(Qt::WA_StyledBackground);
  row.Panel->setStyleSheet(QStringLiteral("#OptionsRow { background: #FFFFFF; border-bottom: 1px solid #D3D3D3; }"));
  row.Panel->setFixedHeight(RowHeight);
  auto* layout = new QHBoxLayout(row.Panel);
  layout->setContentsMargins(8, 0, 8, 1);
  layout->setSpacing(16);
  row.Caption = new QLabel(item.Caption(), row.Panel);
  row.Caption->setTextFormat(Qt::PlainText);
  row.Caption->setToolTip(item.Hint());
  // An explicit minimum of 1 lets a long caption shrink below its text width. Caption and control
  // can then share the width equally, which matters because the rows have no horizontal scroll
  // bar.
  row.Caption->setMinimumWidth(1);
  layout->addWidget(row.Caption, 1);

  auto changed = [this, rowIndex] { RowChanged(rowIndex); };
  const QStringList& range = item.ArrayList();
  // An unknown type is treated as a header here: it is logged and gets a caption without a
  // control.
  switch (item.HasKnownType() ? item.ItemType() : itHeader) {
    case itInteger:
    case itSingle: {
      auto* box = new TNumberBoxEx(row.Panel);
      if (item.ItemType() == itInteger) {
        box->setDecimals(0);
        if (range.size() >= 2) {
          box->setRange(std::trunc(range[0].toDouble()), std::trunc(range[1].toDouble()));
          // A range without a third entry gives step 0, so stepping does not change the number,
          // though it can still be typed.
          box->setSingleStep(range.size() >= 3 ? std::trunc(range[2].toDouble()) : 0);
        } else {
          box->setRange(-2147483648.0, 2147483647.0);
          box->setSingleStep(1);
        }
      } else if (range.size() >= 2) {
        // Decimals come before the range because the box rounds its limits to them: at Qt's
        // default of 2, a minimum of 0.004 would become 0.
        box->setDecimals(range.size() >= 4 ? range[3].toInt() : 0);
        box->setRange(range[0].toDouble(), range[1].toDouble());
        box->setSingleStep(range.size() >= 3 ? range[2].toDouble() : 0);
      } else {
        box->setDecimals(4);
        box->setRange(-1e9, 1e9);
        box->setSingleStep(0.05);
      }
      connect(box, &TNumberBoxEx::OnValueChange, this, changed);
      row.Control = box;
      break;
    }
    case itBoolean: {
      auto* check = new QCheckBox(row.Panel);
      // clicked reports only user action, not setChecked, so loading a value does not mark the
      // row. SetToControl therefore sets the text itself.
      connect(check, &QCheckBox::clicked, this, [check, changed](bool on) {
        check->setText(YesNo(on));
        changed();
      });
      row.Control = check;
      break;
    }
    case itStrList: {
      auto* combo = new TComboBoxEx(row.Panel);
      combo->addItems(range);
      connect(combo, &TComboBoxEx::OnValueChange, this, changed);
      row.Control = combo;
      break;
    }
    case itColor: {
      auto* combo = new TColorComboBox(row.Panel);
      connect(combo, &TColorComboBox::OnColorChange, this, changed);
      row.Control = combo;
      break;
    }
    case itString:
    case itFolder:
    case itFile: row.Control = CreateTextControl(row, row.Panel); break;
    case itHeader: WriteDebug(QStringLiteral("TOptionsItem.CreateControl")); break;
  }
  if (row.Control) {
    row.Control->setToolTip(item.Hint());
    row.Control->setMinimumWidth(1);
    layout->addWidget(row.Control, 1);
  } else {
    layout->addStretch(1);
  }
  FRowLayout->insertWidget(FRowLayout->count() - 1, row.Panel);
  FRows.push_back(row);
  // Loaded after the push, through the stored row, since the local one was copied.
  SetToControl(FRows.back(), item.Value());
}

// Must run before the row is pushed, as it takes FRows.size() for the row's index. The key is
// tested before the type: a font name key gives a combo and a password key a masked field, even
// for a folder or file item.
QWidget* TOptionsPage::CreateTextControl(TRow& row, QWidget* panel) {
  const TOptionsItem& item = *row.Item;
  const int rowIndex = int(FRows.size());
  auto changed = [this, rowIndex] { RowChanged(rowIndex); };
  if (KeyHas(item, "FontName")) {
    auto* combo = new TComboEditEx(panel);
    combo->addItems(FontList());
    connect(combo, &TComboEditEx::OnValueChange, this, changed);
    return combo;
  }
  auto* edit = new QLineEdit(panel);
  // textEdited fires when the user types but not on setText, so loading a value leaves the row
  // clean.
  connect(edit, &QLineEdit::textEdited, this, changed);
  if (KeyHas(item, "Password")) {
    edit->setEchoMode(QLineEdit::Password);
    QAction* reveal = edit->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    reveal->setCheckable(true);
    reveal->setToolTip(QStringLiteral("パスワードを表示"));
    connect(reveal, &QAction::toggled, edit, [edit](bool shown) {
      edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    if (FOptions.CredentialsSessionOnly()) edit->setPlaceholderText(SessionOnlyCredentialNote());
  } else if (item.ItemType() == itFolder || item.ItemType() == itFile) {
    const bool folder = item.ItemType() == itFolder;
    QAction* pick = edit->addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::TrailingPosition);
    connect(pick, &QAction::triggered, this, [this, edit, folder, changed] {
      const QString chosen = folder ? QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを選択"), AppDir)
                                    : QFileDialog::getOpenFileName(this, QString(), AppDir);
      // Empty when the user cancelled the dialog; the old path stays.
      if (chosen.isEmpty()) return;
      edit->setText(chosen);
      // setText does not emit textEdited, so the change is reported by hand.
      changed();
    });
  }
  return edit;
}

// Loads a value into the control without touching the row's state; callers set that themselves.
// Rows without a control are skipped, so CancelClick can pass any row.
void TOptionsPage::SetToControl(TRow& row, const QVariant& value) {
  if (!row.Control) return;
  switch (row.Item->ItemType()) {
    case itInteger:
    case itSingle: static_cast<TNumberBoxEx*>(row.Control)->InitValue(value.toDouble()); break;
    case itBoolean: {
      auto* check = static_cast<QCheckBox*>(row.Control);
      check->setChecked(value.toBool());
      check->setText(YesNo(value.toBool()));
      break;
    }
    case itStrList: static_cast<TComboBoxEx*>(row.Control)->InitValue(value.toInt()); break;
    case itColor: static_cast<TColorComboBox*>(row.Control)->SetColor(value.toUInt()); break;
    case itString:
    case itFolder:
    case itFile:
      // Text items have either a font combo or a line edit, so the widget's class is checked at
      // run time.
      if (auto* combo = qobject_cast<TComboEditEx*>(row.Control))
        combo->InitValue(value.toString());
      else
        static_cast<QLineEdit*>(row.Control)->setText(value.toString());
      break;
    case itHeader: break;
  }
}

// Reads the control back in the variant type that suits the item: int, float, bool, list index,
// uint colour or string. The row must have a control; ApplyClick checks that first.
QVariant TOptionsPage::ControlValue(const TRow& row) const {
  switch (row.Item->ItemType()) {
    case itInteger: return int(std::lround(static_cast<TNumberBoxEx*>(row.Control)->value()));
    case itSingle: return float(static_cast<TNumberBoxEx*>(row.Control)->value());
    case itBoolean: return static_cast<QCheckBox*>(row.Control)->isChecked();
    case itStrList: return static_cast<TComboBoxEx*>(row.Control)->Value();
    case itColor: return uint(static_cast<TColorComboBox*>(row.Control)->Color());
    case itString:
    case itFolder:
    case itFile:
      if (auto* combo = qobject_cast<TComboEditEx*>(row.Control)) return combo->currentText();
      return static_cast<QLineEdit*>(row.Control)->text();
    case itHeader: break;
  }
  return QVariant();
}

void TOptionsPage::RowChanged(int rowIndex) {
  // Also drops a signal from a control still being built: while row 3 is under construction FRows
  // has 3 entries, so index 3 is out of range.
  if (rowIndex < 0 || rowIndex >= int(FRows.size())) return;
  FRows[size_t(rowIndex)].State = rsEdited;
  SetModified(true);
}

// Disabling the category bar also makes ShowCategory return early, so pending edits cannot be lost
// by switching category.
void TOptionsPage::SetModified(bool pending) {
  FApplyButton->setEnabled(pending);
  FCancelButton->setEnabled(pending);
  FMenuBase->setEnabled(!pending);
}

void TOptionsPage::ApplyClick() {
  if (!FCurrentItemList) return;
  for (TRow& row : FRows) {
    if (!row.Control) continue;
    // A default is taken from the item, not from the control, which may round it: 0.00012 in a box
    // with 4 decimals would come back as 0.0001.
    if (row.State == rsEdited)
      row.Item->SetValue(ControlValue(row));
    else if (row.State == rsShowsDefault)
      row.Item->SetValue(row.Item->DefaultValue());
    row.State = rsClean;
  }
  // Publishing and saving follow the loop so that they cover all changed rows together, and the
  // signals come last so that listeners run after both.
  FOptions.Publish();
  FOptions.Save();
  SetModified(false);
  if (FCurrentItemList->OptionsClassName() == MapPageTitle) emit MapRedrawRequested();
  emit Applied();
}

// Reloads every row, not just edited ones, so it also takes back defaults shown by DefaultClick.
void TOptionsPage::CancelClick() {
  for (TRow& row : FRows) {
    SetToControl(row, row.Item->Value());
    row.State = rsClean;
  }
  SetModified(false);
}

// Only shows the defaults; the model changes on Apply. A row edited afterwards becomes rsEdited,
// and its control's value is then stored instead.
void TOptionsPage::DefaultClick() {
  for (TRow& row : FRows) {
    if (!row.Control) continue;
    SetToControl(row, row.Item->DefaultValue());
    row.State = rsShowsDefault;
  }
  // Set one by one because SetModified(true) would disable the category bar. Choosing another
  // category at this point frees the rows and leaves the model as it was.
  FApplyButton->setEnabled(true);
  FCancelButton->setEnabled(true);
  FMenuBase->setEnabled(true);
}

TOptionsPage* CreateOptionsPage(QWidget* parent) { return new TOptionsPage(Options(), parent); }

// Defined here because the header only forward-declares QToolButton; converting to QAbstractButton
// needs the full class.
QAbstractButton* TOptionsPage::ApplyButton() const { return FApplyButton; }
QAbstractButton* TOptionsPage::CancelButton() const { return FCancelButton; }
QAbstractButton* TOptionsPage::DefaultButton() const { return FDefaultButton; }
