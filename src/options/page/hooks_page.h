#pragma once
// THooksPage: the hook actions on the settings page "基本的な設定" ("フック"): a list of actions,
// the editor of the chosen one (name, run a program or POST to an address, time-out, the events
// it acts on) and a "テスト" button that runs it once with a sample event. Edits stay on the
// page until Apply, which writes the list file and hands the list to the process-wide runner.

#include <QWidget>

#include "hooks/hook_action.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QToolButton;

class THooksPage : public QWidget {
  Q_OBJECT
 public:
  explicit THooksPage(QWidget* parent = nullptr);

  // Shows the stored list (the runner's, or the file's when there is no runner).
  void Load();
  // Shows no action at all (hooks off).
  void Clear();
  // Stores the shown list; false when an action cannot run (the message line names it).
  bool Apply();
  const THookActions& Actions() const { return FActions; }

  QListWidget* List() const { return FList; }
  QToolButton* AddButton() const { return FAdd; }
  QToolButton* RemoveButton() const { return FRemove; }
  QToolButton* TestButton() const { return FTest; }
  QLineEdit* NameEdit() const { return FName; }
  QComboBox* TypeBox() const { return FType; }
  QLineEdit* ProgramEdit() const { return FProgram; }
  QLineEdit* ArgumentsEdit() const { return FArguments; }
  QLineEdit* UrlEdit() const { return FUrl; }
  QSpinBox* TimeoutBox() const { return FTimeout; }
  QCheckBox* KindBox(THookKind kind) const { return FKinds[kind]; }
  QString Message() const;

 signals:
  // The user changed the list or an action.
  void Changed();
  // A test run ended; detail as logged ("exit code 0", "HTTP 200" …).
  void Tested(bool ok, const QString& detail);

 private:
  void ShowList(THookActions actions);
  void ShowAction(int row);
  // The program fields for a program, the address for a POST.
  void EnableTypeFields(THookAction::TType type);
  void EditorChanged();
  void AddClick();
  void RemoveClick();
  void TestClick();

  THookActions FActions;
  bool FLoading = false;
  QListWidget* FList = nullptr;
  QToolButton* FAdd = nullptr;
  QToolButton* FRemove = nullptr;
  QWidget* FEditor = nullptr;
  QLineEdit* FName = nullptr;
  QComboBox* FType = nullptr;
  QLineEdit* FProgram = nullptr;
  QLineEdit* FArguments = nullptr;
  QLineEdit* FUrl = nullptr;
  QSpinBox* FTimeout = nullptr;
  QCheckBox* FKinds[HookKindCount] = {};
  QToolButton* FTest = nullptr;
  QLabel* FMessage = nullptr;
};
