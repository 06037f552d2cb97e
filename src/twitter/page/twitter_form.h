#pragma once
// TTwitterForm: the "Twitter 設定" page. Tab 0 authorises the account in four steps against the
// provider (request token, the authorisation page with its PIN, the access token, a test post);
// tabs 1 to 4 and 6 hold the switches and templates of the five post kinds and the volcano
// options; tab 5 shows the client's messages. Changes of a tab are applied, cancelled or reset
// with the bottom buttons; while a tab has changes that are not applied, the menu row is locked.
//
// Tokens are stored when step 3 obtains them or when the user edits their boxes, never from
// boxes that were only shown (so a start with the feature off leaves the stored tokens alone).

#include <QWidget>
#include <array>
#include <memory>

#include "twitter/tweet_template.h"
#include "twitter/twitter_bot.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class TOptions;
class TTemplateEditor;

class TTwitterForm : public QWidget {
  Q_OBJECT
 public:
  enum { TabAuth, TabEEW, TabMonitor, TabEEWGif, TabVolCam, TabLog, TabJMA, TabCount };

  explicit TTwitterForm(TOptions& options, QWidget* parent = nullptr);
  ~TTwitterForm() override;

  TTwitterBot* Bot() const { return FTwitterBot.get(); }
  bool Dirty() const { return FDirty; }
  int CurrentTab() const;
  void SelectTab(int tab);

  // Controls, for tests and the screenshot.
  QLineEdit* ConsumerKeyEdit() const { return FConsumerKey; }
  QLineEdit* ConsumerSecretEdit() const { return FConsumerSecret; }
  QLineEdit* AccessTokenEdit() const { return FEdit1; }
  QLineEdit* AccessTokenSecretEdit() const { return FEdit2; }
  QLineEdit* PinEdit() const { return FEdit3; }
  QPlainTextEdit* TestText() const { return FMemo1; }
  QPushButton* StepButton(int step) const { return FSteps[size_t(step - 1)]; }  // 1 to 4
  QPushButton* MenuButton(int tab) const { return FMenu[size_t(tab)]; }
  QPushButton* ApplyButton() const { return FApply; }
  QPushButton* CancelButton() const { return FCancel; }
  QPushButton* DefaultButton() const { return FDefault; }
  QCheckBox* EnableBox(TPostKind kind) const { return FEnabled[kind]; }
  TTemplateEditor* Editor(TPostKind kind) const { return FEditors[kind]; }
  QPlainTextEdit* LogText() const { return FLog; }
  // Tests: a replacement for the default browser of step 2.
  void SetOpenUrl(std::function<bool(const QString&)> open);

 private:
  QWidget* AuthTab();
  QWidget* KindTab(TPostKind kind, const QString& caption);
  QWidget* GifTab();
  QWidget* LogTab();
  void CreateBot();
  void Message(const QString& text1, const QString& text2);
  void SetDirty(bool dirty);
  void LoadTab(int tab);
  void ApplyTab(int tab);
  void DefaultTab(int tab);
  void StoreConsumer();
  void Step1Click();
  void Step2Click();
  void Step3Click();
  void TestPostClick();

  TOptions& FOptions;
  std::unique_ptr<TTwitterBot> FTwitterBot;
  std::function<bool(const QString&)> FOpenUrl;
  bool FDirty = false;
  bool FTokensEdited = false;
  bool FConsumerEdited = false;
  QStackedWidget* FTabs = nullptr;
  QScrollArea* FScroll = nullptr;
  std::array<QPushButton*, TabCount> FMenu{};
  QPushButton* FApply = nullptr;
  QPushButton* FCancel = nullptr;
  QPushButton* FDefault = nullptr;
  QLineEdit* FConsumerKey = nullptr;
  QLineEdit* FConsumerSecret = nullptr;
  QLineEdit* FEdit1 = nullptr;
  QLineEdit* FEdit2 = nullptr;
  QLineEdit* FEdit3 = nullptr;
  QPlainTextEdit* FMemo1 = nullptr;
  std::array<QPushButton*, 4> FSteps{};
  std::array<QCheckBox*, PostKindCount> FEnabled{};
  std::array<TTemplateEditor*, PostKindCount> FEditors{};
  QCheckBox* FEnhancement = nullptr;
  QCheckBox* FNight = nullptr;
  QSpinBox* FInterval = nullptr;
  QSpinBox* FPerHour = nullptr;
  QPlainTextEdit* FLog = nullptr;
};
