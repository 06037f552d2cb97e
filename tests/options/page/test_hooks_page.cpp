/*
 * Checks the page on which the user sets up actions to run on events. Edits stay on the page until
 * Apply, which checks them and then gives the list to both the hook runner and the file, or to
 * neither if an action is incomplete. The test button works apart from this: it runs the action
 * shown without storing it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "common/globals.h"
#include "hooks/hook_runner.h"
#include "options/fake_credential_store.h"
#include "options/options.h"
#include "options/options_test_support.h"
#include "options/page/adv_options_form.h"
#include "options/page/hooks_page.h"

namespace {
class HooksPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    SetHookRunner(&FRunner);
    FOptions = std::make_unique<TOptions>(QString(), std::make_shared<TFakeCredentialStore>());
    FForm = std::make_unique<TAdvOptionsForm>(*FOptions);
    FForm->PageButton(TAdvOptionsForm::pgHooks)->click();
    FPage = FForm->HooksPage();
  }
  // The form goes while the runner is still registered. The global pointer is then cleared before
  // FRunner, a member of the fixture, is destroyed.
  void TearDown() override {
    FForm.reset();
    SetHookRunner(nullptr);
  }
  // QLineEdit sends textEdited only for typing, not for setText, so the signal is emitted by hand
  // to act as the user.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->textEdited(text);
  }

  QTemporaryDir FDir;
  // Declared after FDir because it takes its path from it, and so AppDir is restored before the
  // folder is removed.
  TScopedAppDir FAppDir{FDir.path()};
  THookRunner FRunner;
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TAdvOptionsForm> FForm;
  THooksPage* FPage = nullptr;
};
}  // namespace

// Off until the user adds an action; Apply stores the list in its file and hands it to the runner.
TEST_F(HooksPage, AddEditApplyStoresTheActionAndRemoveTurnsHooksOff) {
  ASSERT_EQ(FForm->CurrentPage(), TAdvOptionsForm::pgHooks);
  EXPECT_EQ(FPage->List()->count(), 0);
  EXPECT_FALSE(FPage->TestButton()->parentWidget()->isEnabled());
  FPage->AddButton()->click();
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  Type(FPage->NameEdit(), QStringLiteral("notice"));
  Type(FPage->ProgramEdit(), QStringLiteral("/usr/bin/notify-send"));
  // The quotes keep the space inside one argument, so this line splits into three.
  Type(FPage->ArgumentsEdit(), QStringLiteral("\"緊急 地震速報\" -u critical"));
  FPage->KindBox(hkTrainingStart)->setChecked(true);
  FForm->ApplyButton()->click();
  EXPECT_FALSE(FForm->ApplyButton()->isEnabled());

  THookAction expected;
  expected.Name = QStringLiteral("notice");
  expected.Path = QStringLiteral("/usr/bin/notify-send");
  expected.Arguments = QStringList{"緊急 地震速報", "-u", "critical"};
  // Only hkTrainingStart was ticked above; the other two are already on in a new action.
  for (THookKind k : {hkEEWFirst, hkEEWWarning, hkTrainingStart}) expected.SetWants(k, true);
  EXPECT_EQ(*FRunner.Actions(), THookActions{expected});
  EXPECT_EQ(LoadHookActions(HookFilePath()), THookActions{expected});

  // A page made later shows the stored list, arguments quoted as typed.
  THooksPage again;
  ASSERT_EQ(again.List()->count(), 1);
  EXPECT_EQ(again.ArgumentsEdit()->text(), "\"緊急 地震速報\" -u critical");

  FPage->RemoveButton()->click();
  FForm->ApplyButton()->click();
  EXPECT_TRUE(FRunner.Actions()->empty());
  EXPECT_TRUE(LoadHookActions(HookFilePath()).empty());
}

// An action that cannot run is named and nothing is stored; Cancel brings back the stored list.
TEST_F(HooksPage, ApplyRefusesAnIncompleteActionAndCancelRestores) {
  FPage->AddButton()->click();
  FPage->TypeBox()->setCurrentIndex(THookAction::Post);
  Type(FPage->UrlEdit(), QStringLiteral("file:///etc/passwd"));
  FForm->ApplyButton()->click();
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  EXPECT_TRUE(FPage->Message().contains("https://")) << FPage->Message().toStdString();
  // A refused Apply must leave both places untouched, the runner's list and the file.
  EXPECT_TRUE(FRunner.Actions()->empty());
  EXPECT_FALSE(QFile::exists(HookFilePath()));
  FForm->CancelButton()->click();
  EXPECT_EQ(FPage->List()->count(), 0);
}

// The test button runs the shown action once with a sample event and shows the outcome.
TEST_F(HooksPage, TestButtonRunsTheActionAndShowsTheResult) {
  FPage->AddButton()->click();
  Type(FPage->ProgramEdit(), QStringLiteral("/bin/sh"));
  Type(FPage->ArgumentsEdit(), QStringLiteral("-c \"exit 7\""));
  // The spy is made before the click so that it cannot miss the signal.
  QSignalSpy tested(FPage, &THooksPage::Tested);
  FPage->TestButton()->click();
  // The result arrives later through the event loop, hence the wait. A timeout ends the test here,
  // before tested[0] is read.
  ASSERT_TRUE(tested.wait(30000));
  // The first value tells success, so an exit code other than zero counts as a failure.
  EXPECT_FALSE(tested[0][0].toBool());
  EXPECT_EQ(tested[0][1].toString(), "exit code 7");
  EXPECT_TRUE(FPage->Message().contains("exit code 7")) << FPage->Message().toStdString();
  // Testing stores nothing.
  EXPECT_TRUE(FRunner.Actions()->empty());
}
