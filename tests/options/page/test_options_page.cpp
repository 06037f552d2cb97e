/*
 * Drives the settings page and its controls with simulated clicks and wheel turns. The ClickGated
 * tests take one control each and show that a change is undone until the user has clicked the
 * control. The OptionsPageTest ones run a whole page on an ini file in a temporary folder: an edit
 * stays in the control until Apply carries it into the options and the file, or Cancel drops it.
 * While an edit is pending, the category bar is locked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "options/fake_credential_store.h"
#include "options/options.h"
#include "options/options_test_support.h"
#include "options/page/click_gated.h"
#include "options/page/options_page.h"

namespace {
// Turns the wheel over the middle of w; 120 is one notch, and a negative delta turns towards the
// user. sendEvent delivers the event before it returns, so the result can be checked on the next
// line.
void Wheel(QWidget* w, int delta) {
  const QPointF pos(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &event);
}

// The position among Categories(), which is the number ShowCategory takes; -1 for an unknown
// title.
int ClassIndexOf(TOptions& options, const QString& title) {
  const auto categories = options.Categories();
  for (size_t i = 0; i < categories.size(); ++i)
    if (categories[i]->OptionsClassName() == title) return int(i);
  return -1;
}

// The row of the first item with this key, or -1. Tests that hand the result straight to Item
// depend on the key being in the list.
int ItemIndexOf(const TOptionsItemList& list, const QString& key) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i).KeyName() == key) return i;
  return -1;
}

// A file that can't be opened reads as empty, so the checks on its content fail instead of the
// helper.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(ClickGated, NumberBoxTakesChangesOnlyAfterAClick) {
  TNumberBoxEx box;
  box.setRange(0, 100);
  box.setDecimals(0);
  box.InitValue(40);
  box.show();
  QSignalSpy changes(&box, &TNumberBoxEx::OnValueChange);
  Wheel(&box, 120);
  box.setValue(55);  // what a stray wheel step or a programmatic change would do
  EXPECT_EQ(box.value(), 40);
  EXPECT_EQ(box.Value(), 40);
  EXPECT_EQ(changes.count(), 0);

  // The click is all that differs between the two halves: the same setValue(55) was undone before
  // it and is kept after it.
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_TRUE(box.FocusedByClick());
  box.setValue(55);
  EXPECT_EQ(box.Value(), 55);
  ASSERT_EQ(changes.count(), 1);
  // The signal carries the new value as its first argument.
  EXPECT_EQ(changes[0][0].toDouble(), 55);
}

TEST(ClickGated, DropDownPutsBackAnUnclickedChange) {
  TComboBoxEx combo;
  combo.addItems({"小", "中", "大"});
  // InitValue sets the value without a click and makes it the one that refused changes fall back
  // to.
  combo.InitValue(1);
  combo.show();
  QSignalSpy changes(&combo, &TComboBoxEx::OnValueChange);
  Wheel(&combo, -120);
  combo.setCurrentIndex(2);
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(changes.count(), 0);

  QTest::mouseClick(&combo, Qt::LeftButton);  // opens the list
  combo.setCurrentIndex(2);
  combo.hidePopup();
  EXPECT_EQ(combo.Value(), 2);
  EXPECT_EQ(changes.count(), 1);
  combo.InitValue(0);  // no notification for a value set by code
  EXPECT_EQ(changes.count(), 1);
}

TEST(ClickGated, FontComboKeepsItsTextUntilClicked) {
  TComboEditEx combo;
  combo.addItems({"Arial", "メイリオ"});
  combo.InitValue("Arial");
  combo.show();
  QSignalSpy changes(&combo, &TComboEditEx::OnValueChange);
  combo.setEditText("Other");
  EXPECT_EQ(combo.currentText(), "Arial");
  // The click goes to the line edit, the child widget that receives the mouse over the text of an
  // editable combo box.
  QTest::mouseClick(combo.lineEdit(), Qt::LeftButton);
  combo.setEditText("Other");
  EXPECT_EQ(combo.Value(), "Other");
  EXPECT_EQ(changes.count(), 1);
}

// A page shown on options of its own for each test. The temporary folder starts without an ini
// file, so the values checked before any edit are the defaults.
class OptionsPageTest : public testing::Test {
 protected:
  // The page is built on a reference to the options, so they have to exist first.
  void SetUp() override {
    FOptions = std::make_unique<TOptions>(FDir.filePath("Soriva.ini"), std::make_shared<TFakeCredentialStore>());
    FPage = std::make_unique<TOptionsPage>(*FOptions);
    FPage->resize(400, 600);
    FPage->show();
  }
  // Opens a page by its title. A failed ASSERT leaves only this helper, not the test that called
  // it.
  void ShowPage(const QString& title) {
    const int index = ClassIndexOf(*FOptions, title);
    ASSERT_GE(index, 0);
    FPage->ShowCategory(index);
    ASSERT_EQ(FPage->CurrentItemList()->OptionsClassName(), title);
  }
  // Looks only at the page now open, so ShowPage comes first. A key that isn't on that page gives
  // nullptr, as does a row without a control.
  QWidget* ControlOf(const QString& key) {
    const int i = ItemIndexOf(*FPage->CurrentItemList(), key);
    return i < 0 ? nullptr : FPage->Control(i);
  }

  // The order of these members matters. The folder comes first because AppDir and the ini file lie
  // in it. Destruction runs backwards: the page goes before the options it refers to, then AppDir
  // is restored, and the folder is removed last.
  QTemporaryDir FDir;
  TScopedAppDir FAppDir{FDir.path()};
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TOptionsPage> FPage;
};

TEST_F(OptionsPageTest, ButtonsFollowTheCategoriesWithPages) {
  QStringList titles;
  for (QAbstractButton* b : FPage->CategoryButtons()) titles << b->text();
  EXPECT_EQ(titles, QStringList({"基本", "現在地", "EEW", "モニタ接続", "モニタ基本", "モニタ監視", "モニタ感度",
                                 "EEWパネル", "震度表示", "ネットワーク", "長周期地震", "地図", "スライダ", "地震履歴",
                                 "火山カメラ", "ScreenShot"}));
  EXPECT_EQ(FPage->CurrentItemList(), &FOptions->Basic()) << "the page opens on its first category";
  EXPECT_TRUE(FPage->CategoryButtons()[0]->isChecked());
  EXPECT_FALSE(FPage->ApplyButton()->isEnabled());
  EXPECT_FALSE(FPage->CancelButton()->isEnabled());
  // Button 4 is the fifth title above, モニタ基本, whose items are KyoshinBasic.
  FPage->CategoryButtons()[4]->click();
  EXPECT_EQ(FPage->CurrentItemList(), &FOptions->KyoshinBasic());
}

TEST_F(OptionsPageTest, RowsShowEveryKindOfControl) {
  ShowPage("モニタ基本");
  const TOptionsItemList& list = *FPage->CurrentItemList();
  EXPECT_EQ(FPage->Control(0), nullptr);  // header
  EXPECT_NE(qobject_cast<TComboEditEx*>(ControlOf("IndexFontName")), nullptr);
  EXPECT_NE(qobject_cast<TColorComboBox*>(ControlOf("IndexFontColor")), nullptr);
  auto* spotSize = qobject_cast<TComboBoxEx*>(ControlOf("SpotSize"));
  ASSERT_NE(spotSize, nullptr);
  EXPECT_EQ(spotSize->count(), 3);
  EXPECT_EQ(spotSize->currentIndex(), 1);
  auto* fontSize = qobject_cast<TNumberBoxEx*>(ControlOf("IndexFontSize"));
  ASSERT_NE(fontSize, nullptr);
  EXPECT_EQ(fontSize->decimals(), 1);
  EXPECT_EQ(fontSize->minimum(), 8);
  EXPECT_EQ(fontSize->maximum(), 32);
  auto* bold = qobject_cast<QCheckBox*>(ControlOf("IsIndexFontBold"));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->text(), "はい");
  EXPECT_EQ(list.Count(), 24);

  ShowPage("長周期地震");
  auto* password = qobject_cast<QLineEdit*>(ControlOf("Password"));
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // ASSERT, since the next line takes the first action without looking. That action switches
  // between hidden and readable text.
  ASSERT_EQ(password->actions().size(), 1);
  password->actions()[0]->trigger();
  EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

  ShowPage("ScreenShot");
  auto* folder = qobject_cast<QLineEdit*>(ControlOf("CaptureFolder"));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->actions().size(), 1);  // the folder button
  // The default folder is made from AppDir, which FAppDir has already pointed at the temporary
  // folder when SetUp creates the options.
  EXPECT_EQ(folder->text(), FDir.path() + "/ScreenShot");
}

// Without a keyring the password box says that what is typed lasts the session only.
TEST_F(OptionsPageTest, PasswordBoxTellsWhenItLastsTheSessionOnly) {
  TLogCapture log;
  for (const bool keyring : {true, false}) {
    // The page goes first: assigning FOptions destroys the old options, and a page still alive
    // would be left with a dangling reference.
    FPage.reset();
    FOptions = std::make_unique<TOptions>(FDir.filePath("Soriva.ini"), std::make_shared<TFakeCredentialStore>(keyring));
    FPage = std::make_unique<TOptionsPage>(*FOptions);
    ShowPage("長周期地震");
    auto* password = qobject_cast<QLineEdit*>(ControlOf("Password"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->placeholderText(), keyring ? QString() : SessionOnlyCredentialNote()) << keyring;
  }
}

// One control of each gated kind with a fixed set of values or a range gets a notch. Besides the
// values, the buttons are checked: a notch taken as an edit would enable Apply and lock the bar.
TEST_F(OptionsPageTest, WheelOverUnclickedControlsChangesNothing) {
  ShowPage("モニタ基本");
  Wheel(ControlOf("SafetyDelay"), -120);
  Wheel(ControlOf("SpotSize"), -120);
  Wheel(ControlOf("IndexFontColor"), -120);
  EXPECT_EQ(static_cast<TNumberBoxEx*>(ControlOf("SafetyDelay"))->value(), 100);
  EXPECT_EQ(static_cast<TComboBoxEx*>(ControlOf("SpotSize"))->currentIndex(), 1);
  EXPECT_EQ(static_cast<TColorComboBox*>(ControlOf("IndexFontColor"))->Color(), 0xFFFFFFFFu);
  EXPECT_FALSE(FPage->ApplyButton()->isEnabled());
  EXPECT_TRUE(FPage->MenuBar()->isEnabled());
}

TEST_F(OptionsPageTest, EditDisablesTheBarUntilCancel) {
  ShowPage("モニタ監視");
  auto* check = static_cast<QCheckBox*>(ControlOf("IsPrefReacted"));
  check->click();  // as a user click: emits clicked
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(check->text(), "はい");
  EXPECT_TRUE(FPage->ApplyButton()->isEnabled());
  EXPECT_TRUE(FPage->CancelButton()->isEnabled());
  EXPECT_FALSE(FPage->MenuBar()->isEnabled());
  FPage->ShowCategory(ClassIndexOf(*FOptions, "地図"));  // refused while edits are pending
  EXPECT_EQ(FPage->CurrentItemList(), &FOptions->KyoshinAdvanced());

  FPage->CancelButton()->click();
  // The same pointer is used after Cancel: the old value is put back into the existing control,
  // and its label follows from はい to いいえ.
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(check->text(), "いいえ");
  EXPECT_FALSE(FOptions->KyoshinAdvanced().IsPrefReacted());
  EXPECT_TRUE(FPage->MenuBar()->isEnabled());
  EXPECT_FALSE(FPage->ApplyButton()->isEnabled());
}

TEST_F(OptionsPageTest, ApplyTakesOnlyEditedRowsAndWritesTheFile) {
  // -0.123 has more decimals than the box's two: the box shows -0.12, the value stays -0.123.
  FOptions->KyoshinAdvanced().Item(ItemIndexOf(FOptions->KyoshinAdvanced(), "ReactedBlendRate")).SetValue(-0.123f);
  // Opened only after SetValue, so that the row is filled from -0.123.
  ShowPage("モニタ監視");
  EXPECT_DOUBLE_EQ(static_cast<TNumberBoxEx*>(ControlOf("ReactedBlendRate"))->value(), -0.12);
  auto* box = static_cast<TNumberBoxEx*>(ControlOf("SpotIncThreshold"));
  // Without this click the box would undo setValue(12), and there would be nothing to apply.
  QTest::mouseClick(box, Qt::LeftButton);
  box->setValue(12);
  FPage->ApplyButton()->click();

  EXPECT_EQ(FOptions->KyoshinAdvanced().SpotIncThreshold(), 12);
  // The snapshot has to carry the applied value too, not just the live options.
  EXPECT_EQ(FOptions->Snapshot()->KyoshinAdvanced.SpotIncThreshold(), 12);
  EXPECT_EQ(FOptions->KyoshinAdvanced().MinSpotsInReactedPref(), 3);
  // The row wasn't edited, so Apply must not read its box back: that would turn -0.123 into the
  // rounded -0.12.
  EXPECT_FLOAT_EQ(FOptions->KyoshinAdvanced().ReactedBlendRate(), -0.123f);
  EXPECT_FALSE(FPage->ApplyButton()->isEnabled());
  EXPECT_TRUE(FPage->MenuBar()->isEnabled());
  const QByteArray text = ReadAll(FOptions->IniFilePath());
  // The line breaks on both sides make the match a whole line; SpotIncThreshold=120 or a longer
  // key with the same ending wouldn't pass. The two lines after it show that unedited rows are
  // written as well, with their own values.
  EXPECT_TRUE(text.contains("\nSpotIncThreshold=12\n"));
  EXPECT_TRUE(text.contains("\nMinSpotsInReactedPref=3\n"));
  EXPECT_TRUE(text.contains("\nReactedBlendRate=-0.123000\n"));

  // A restart reads the applied value back.
  FPage.reset();
  FOptions.reset();
  TOptions again(FDir.filePath("Soriva.ini"), std::make_shared<TFakeCredentialStore>());
  EXPECT_EQ(again.KyoshinAdvanced().SpotIncThreshold(), 12);
}

TEST_F(OptionsPageTest, DefaultShowsDefaultsAndChangesValuesOnlyOnApply) {
  // Both values are moved away from their defaults, 3 and 0.3, so that showing the defaults and
  // applying them can be told apart.
  FOptions->KyoshinAdvanced().Item(ItemIndexOf(FOptions->KyoshinAdvanced(), "MinSpotsInReactedPref")).SetValue(20);
  FOptions->KyoshinAdvanced().Item(ItemIndexOf(FOptions->KyoshinAdvanced(), "ReactedBlendRate")).SetValue(-0.5f);
  ShowPage("モニタ監視");
  FPage->DefaultButton()->click();
  EXPECT_TRUE(FPage->ApplyButton()->isEnabled());
  EXPECT_TRUE(FPage->CancelButton()->isEnabled());
  // An exact comparison works here because the box rounds to its two decimals: the float 0.3f,
  // about 0.30000001, becomes the double 0.3.
  EXPECT_EQ(static_cast<TNumberBoxEx*>(ControlOf("ReactedBlendRate"))->value(), 0.3);
  // Only the controls show the defaults so far; the options keep 20 and -0.5 until Apply.
  EXPECT_EQ(FOptions->KyoshinAdvanced().MinSpotsInReactedPref(), 20);
  EXPECT_FLOAT_EQ(FOptions->KyoshinAdvanced().ReactedBlendRate(), -0.5f);

  FPage->ApplyButton()->click();
  EXPECT_EQ(FOptions->KyoshinAdvanced().MinSpotsInReactedPref(), 3);  // the default itself, not the box's 4
  EXPECT_FLOAT_EQ(FOptions->KyoshinAdvanced().ReactedBlendRate(), 0.3f);
}

TEST_F(OptionsPageTest, ApplyingTheMapPageAsksForARedraw) {
  QSignalSpy redraws(FPage.get(), &TOptionsPage::MapRedrawRequested);
  ShowPage("モニタ基本");
  FPage->ApplyButton()->click();
  EXPECT_EQ(redraws.count(), 0);
  ShowPage("地図");
  auto* check = static_cast<QCheckBox*>(ControlOf("IsSeaMono"));
  check->click();  // as a user click: emits clicked
  FPage->ApplyButton()->click();
  EXPECT_EQ(redraws.count(), 1);
  // The box starts checked, so the one click switches the option off.
  EXPECT_FALSE(FOptions->JapanMap().IsSeaMono());
}
