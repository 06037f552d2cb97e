/*
 * Drives the Twitter page through its own widgets, by clicking buttons and setting fields, and
 * checks what reaches the options, the credential store and the simulated provider. The tests
 * share a fixture that opens options on a temporary ini file and a fake credential store, so
 * settings can be closed and opened again within a test. The authorisation test also runs the
 * simulator on loopback, and its steps must go in order because a later step uses what an earlier
 * one obtained.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/clock.h"
#include "options/options.h"
#include "../options/fake_credential_store.h"
#include "sim_provider.h"
#include "support/log_capture.h"
#include "twitter/page/template_editor.h"
#include "twitter/page/twitter_form.h"

namespace {
class TwitterFormTest : public ::testing::Test {
 protected:
  TScopedFakeClock FClock{TDateTime::Encode(2026, 3, 11, 14, 46, 0)};
  QTemporaryDir FDir;
  // Held by the fixture, so it outlives the options objects and can still be searched after they
  // are destroyed.
  std::shared_ptr<TFakeCredentialStore> FStore = std::make_shared<TFakeCredentialStore>();
  QString IniPath() const { return FDir.filePath("Soriva.ini"); }
  // A second call reads the same ini path and the same store, which stands for a restart of the
  // program.
  std::unique_ptr<TOptions> Open() { return std::make_unique<TOptions>(IniPath(), FStore); }

  // The array order must match the item order, since the index alone pairs them: i = 3 puts the
  // Post address in item 30.
  static void PointAt(TOptions& options, const TTwitterEndpoints& e) {
    const QString urls[] = {e.RequestToken, e.Authorize, e.AccessToken, e.Post, e.MediaUpload, e.Timeline, e.Configuration};
    for (int i = 0; i < 7; ++i) options.Twitter().Item(27 + i).SetValue(urls[i]);
    options.Publish();
  }
};
}  // namespace

// With the feature off the page shows the restart message and leaves the stored tokens alone.
TEST_F(TwitterFormTest, FeatureOffKeepsStoredTokens) {
  {
    // The block destroys these options before the next ones open, so the tokens have to come back
    // from storage.
    auto options = Open();
    options->Twitter().SetAccessToken("stored-token");
    options->Twitter().SetAccessTokenSecret("stored-secret");
  }
  {
    auto options = Open();
    ASSERT_FALSE(options->Basic().TwitterBotEnabled());
    {
      TTwitterForm form(*options);
      EXPECT_EQ(form.Bot(), nullptr);
      EXPECT_EQ(form.CurrentTab(), TTwitterForm::TabLog);
      EXPECT_TRUE(form.LogText()->toPlainText().contains(QStringLiteral("Sorivaを再起動する必要があります")));
      for (int step = 1; step <= 4; ++step) EXPECT_FALSE(form.StepButton(step)->isEnabled());
      form.StepButton(1)->click();  // nothing happens
    }
    // Checked after the form is gone, so a form that cleared the tokens while closing would fail
    // here too.
    EXPECT_EQ(options->Twitter().AccessToken(), "stored-token");
  }
  // By now the options are destroyed as well, which covers anything written at their end.
  EXPECT_EQ(FStore->Find("Twitter/AccessToken"), "stored-token");
  EXPECT_EQ(FStore->Find("Twitter/AccessTokenSecret"), "stored-secret");
}

// Without a keyring the authorisation tab says that the tokens last the session only.
TEST_F(TwitterFormTest, AuthTabTellsWhenTokensLastTheSessionOnly) {
  TLogCapture log;
  for (const bool keyring : {true, false}) {
    // Set before the options and the form are built, so both see this state of the keyring from
    // the start.
    FStore->Available = keyring;
    auto options = Open();
    TTwitterForm form(*options);
    int notes = 0;
    for (const QLabel* label : form.findChildren<QLabel*>()) notes += label->text() == SessionOnlyCredentialNote() ? 1 : 0;
    EXPECT_EQ(notes, keyring ? 0 : 1) << keyring;
  }
}

// The four steps against the simulator's provider: a failure reports and offers step 1 again;
// success stores the tokens at once and the test post reaches the provider.
TEST_F(TwitterFormTest, AuthoriseAndTestPost) {
  TSimProvider sim(FClock->NowJst());
  auto options = Open();
  // The switch has to be on before the form is built: with it off, the form has no bot and its
  // step buttons stay disabled.
  options->Basic().SetTwitterBotEnabled(true);
  PointAt(*options, sim.Endpoints());
  TTwitterForm form(*options);
  QString opened;
  // Takes the place of a browser: it keeps the address for reading the PIN later and reports
  // success.
  form.SetOpenUrl([&](const QString& url) {
    opened = url;
    return true;
  });
  ASSERT_NE(form.Bot(), nullptr);
  EXPECT_EQ(form.CurrentTab(), TTwitterForm::TabAuth);
  EXPECT_TRUE(form.StepButton(1)->isEnabled());
  EXPECT_FALSE(form.StepButton(4)->isEnabled());

  // No consumer key yet: the provider refuses, the message says so and step 1 stays offered.
  form.StepButton(1)->click();
  EXPECT_TRUE(form.LogText()->toPlainText().contains("Error: GetRequestToken: HTTP 401: unknown consumer key"));
  EXPECT_TRUE(form.StepButton(1)->isEnabled());
  EXPECT_FALSE(form.StepButton(2)->isEnabled());

  form.ConsumerKeyEdit()->setText(TSimOAuth::DefaultConsumerKey);
  form.ConsumerSecretEdit()->setText(TSimOAuth::DefaultConsumerSecret);
  // QLineEdit sends textEdited for typing but not for setText, so it is emitted by hand, once both
  // fields are filled.
  emit form.ConsumerKeyEdit()->textEdited(form.ConsumerKeyEdit()->text());
  // Makes the provider leave the token secret out of its answer; until the clear below, step 1
  // would keep failing.
  sim.Get("/_sim/x?set=missing-token");
  form.StepButton(1)->click();
  EXPECT_TRUE(form.LogText()->toPlainText().contains("Error: GetRequestToken: no oauth_token_secret in the answer"));
  EXPECT_TRUE(form.StepButton(1)->isEnabled());
  sim.Get("/_sim/x?clear");

  form.StepButton(1)->click();
  EXPECT_FALSE(form.StepButton(1)->isEnabled());
  // A click on a disabled button does nothing, so going on without this would only blur the later
  // failures.
  ASSERT_TRUE(form.StepButton(2)->isEnabled());
  form.StepButton(2)->click();
  ASSERT_TRUE(form.StepButton(3)->isEnabled());
  form.StepButton(3)->click();  // empty PIN: nothing
  EXPECT_TRUE(form.StepButton(3)->isEnabled());
  // A wrong PIN fails, with step 1 offered again.
  form.PinEdit()->setText("1");
  form.StepButton(3)->click();
  EXPECT_TRUE(form.LogText()->toPlainText().contains("Error: GetAccessToken: HTTP 401: wrong PIN"));
  EXPECT_TRUE(form.StepButton(1)->isEnabled());

  // The failed PIN ended that attempt. Step 2 runs again to replace the kept address, so the PIN
  // is read from the new request's page.
  form.StepButton(1)->click();
  form.StepButton(2)->click();
  form.PinEdit()->setText(sim.PinOnPage(opened));
  form.StepButton(3)->click();
  EXPECT_TRUE(form.AccessTokenEdit()->text().startsWith("acc-"));
  EXPECT_EQ(options->Twitter().AccessToken(), form.AccessTokenEdit()->text());
  // The token is already in the store although Apply was never clicked.
  EXPECT_EQ(FStore->Find("Twitter/AccessToken"), form.AccessTokenEdit()->text());
  EXPECT_EQ(FStore->Find("Twitter/ConsumerKey"), TSimOAuth::DefaultConsumerKey);
  ASSERT_TRUE(form.StepButton(4)->isEnabled());
  form.TestText()->setPlainText(QStringLiteral("テスト投稿です"));
  form.StepButton(4)->click();
  // Must hold before front() is called, which is undefined on an empty container; it also shows
  // that one click posts once.
  ASSERT_EQ(sim.OAuth().Posts().size(), 1u);
  EXPECT_TRUE(QString::fromUtf8(sim.OAuth().Posts().front()).contains(QStringLiteral("テスト投稿です")));
  EXPECT_TRUE(form.LogText()->toPlainText().contains("Info: PostTweet: OK"));
}

// A change locks the menu row until Apply or Cancel; Apply stores the tab's switch and template.
TEST_F(TwitterFormTest, ChangesLockTheMenuUntilAppliedOrCancelled) {
  auto options = Open();
  options->Basic().SetTwitterBotEnabled(true);
  TTwitterForm form(*options);
  EXPECT_EQ(options->Twitter().EEWItems(), JoinTemplate(DefaultTemplate(pkEEW)));  // first run
  EXPECT_FALSE(options->Twitter().TheFirst());
  form.SelectTab(TTwitterForm::TabEEW);
  const QString loaded = options->Twitter().EEWItems();
  // Applying an untouched tab must give back the same text, so loading the template into the
  // editor and joining it again loses nothing.
  form.ApplyButton()->click();
  EXPECT_EQ(options->Twitter().EEWItems(), loaded);

  form.EnableBox(pkEEW)->setChecked(true);
  EXPECT_TRUE(form.Dirty());
  EXPECT_FALSE(form.MenuButton(TTwitterForm::TabAuth)->isEnabled());
  // Selecting by code is refused as well, not just through the disabled menu button.
  form.SelectTab(TTwitterForm::TabAuth);
  EXPECT_EQ(form.CurrentTab(), TTwitterForm::TabEEW);
  TTemplateEditor* editor = form.Editor(pkEEW);
  // Moving row 0 down swaps the first two entries, so the heading that was first is expected
  // second below.
  editor->Template()->setCurrentRow(0);
  editor->DownButton()->click();
  editor->Others()->setCurrentRow(0);
  // Answers the text prompt without a dialog. The text is four characters, a, backslash, t, b, and
  // holds no real tab.
  editor->AskText = [] { return QStringLiteral("a\\tb"); };
  editor->AddOtherButton()->click();
  form.ApplyButton()->click();
  EXPECT_FALSE(form.Dirty());
  EXPECT_TRUE(form.MenuButton(TTwitterForm::TabAuth)->isEnabled());
  EXPECT_TRUE(options->Twitter().EEWEnabled());
  const QStringList stored = SplitTemplate(options->Twitter().EEWItems());
  EXPECT_EQ(stored.mid(0, 2), QStringList({"現在時間", "[[緊急地震速報]]"}));
  // The added text is stored last, in single brackets, with the backslash and the t still two
  // characters.
  EXPECT_EQ(stored.last(), "[a\\tb]");

  form.EnableBox(pkEEW)->setChecked(false);
  form.CancelButton()->click();
  // Cancel returns to the last applied state, where the box was checked, not to the unchecked
  // state the form opened with.
  EXPECT_TRUE(form.EnableBox(pkEEW)->isChecked());
  EXPECT_FALSE(form.Dirty());
}
