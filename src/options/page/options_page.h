#pragma once
// TOptionsPage: the generic settings page ("詳細な設定"). A bar of category buttons (one per
// category that has a page title), the rows of the chosen category built from its items (edit,
// number, check, drop-down, colour, folder and file pickers, font names, password with reveal,
// header rows), and Apply / Cancel / Default.
//
// Edits stay in the controls until Apply; while there are any, the category bar is disabled.
// Apply takes into the model only the rows the user changed (or that Default reset), so a value
// that a control cannot show exactly (more decimals than the box has) is never changed by an
// unrelated Apply. Apply then publishes a new snapshot and saves the INI file.

#include <QWidget>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TOptions;
class TOptionsItem;
class TOptionsItemList;

class TOptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit TOptionsPage(TOptions& options, QWidget* parent = nullptr);
  ~TOptionsPage() override;

  QAbstractButton* ApplyButton() const;
  QAbstractButton* CancelButton() const;
  QAbstractButton* DefaultButton() const;
  QWidget* MenuBar() const { return FMenuBase; }
  const std::vector<QAbstractButton*>& CategoryButtons() const { return FButtonList; }

  // The category whose rows are shown; nullptr before the first choice.
  TOptionsItemList* CurrentItemList() const { return FCurrentItemList; }
  // Shows the category at this position of the model's category list, as its button does.
  void ShowCategory(int classIndex);
  // The control of row itemIndex of the shown category (nullptr for headers and unknown types).
  QWidget* Control(int itemIndex) const;
  QScrollArea* RowArea() const { return FScrollArea; }

 signals:
  // Applying the map page ("地図") asks for the map to be drawn again.
  void MapRedrawRequested();
  // Values were applied and saved.
  void Applied();

 private:
  enum TRowState { rsClean, rsEdited, rsShowsDefault };
  struct TRow {
    TOptionsItem* Item = nullptr;
    QWidget* Panel = nullptr;
    QLabel* Caption = nullptr;
    QWidget* Control = nullptr;
    TRowState State = rsClean;
  };

  void CreateControls();
  void FreeControls();
  void CreateRow(TOptionsItem& item);
  void CreateHeader(TOptionsItem& item);
  QWidget* CreateTextControl(TRow& row, QWidget* panel);
  void SetToControl(TRow& row, const QVariant& value);
  QVariant ControlValue(const TRow& row) const;
  void RowChanged(int rowIndex);
  void SetModified(bool pending);
  void ApplyClick();
  void CancelClick();
  void DefaultClick();
  bool eventFilter(QObject* watched, QEvent* event) override;

  TOptions& FOptions;
  std::vector<TOptionsItemList*> FClassList;
  TOptionsItemList* FCurrentItemList = nullptr;
  std::vector<TRow> FRows;

  QWidget* FMenuBase = nullptr;
  QScrollArea* FMenuScroll = nullptr;
  QButtonGroup* FMenuGroup = nullptr;
  std::vector<QAbstractButton*> FButtonList;
  QScrollArea* FScrollArea = nullptr;
  QWidget* FControlParent = nullptr;
  QVBoxLayout* FRowLayout = nullptr;
  QToolButton* FApplyButton = nullptr;
  QToolButton* FCancelButton = nullptr;
  QToolButton* FDefaultButton = nullptr;
};

// The page over the process-wide settings (Options()).
TOptionsPage* CreateOptionsPage(QWidget* parent = nullptr);
