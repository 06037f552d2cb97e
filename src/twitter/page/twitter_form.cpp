/*
 * Builds the Twitter settings page and carries its values between the controls, the options and
 * the posting client. The constructor makes all tabs first, then fills them from the options, and
 * creates the client only when the feature is on, so the step handlers begin by checking that it
 * exists. The authorisation steps run in order, each handler enabling the button of the next. The
 * other tabs share one cycle: a control's signal marks the page dirty, which locks the menu until
 * the shown tab is applied or cancelled. Tokens and consumer keys stay outside that cycle and are
 * stored by the steps and the destructor.
 */
#include "twitter/page/twitter_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/log.h"
#include "options/options.h"
#include "twitter/page/template_editor.h"
#include "twitter/twitter_poster.h"

namespace {
// Tells the user to enable the Twitter bot in the detailed settings and restart. It fills the log
// tab when the feature is off, because the constructor reads that switch once and the client is
// not created later.
const QString RestartText = QStringLiteral(
    "Twitterアドオンを利用するには、[詳細設定]タブ／[基本]で「Twitter Bot」を有効にし、Sorivaを再起動する必要があります。");

// Makes a password box with a button that shows its text while pressed in. The box and the layout
// go back through the reference parameters. The widgets belong to parent, but the layout has no
// owner until the caller adds it to another layout.
QLineEdit* Masked(QWidget* parent, QLineEdit*& edit, QHBoxLayout*& row) {
  edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  auto* reveal = new QPushButton(QStringLiteral("表示"), parent);
  reveal->setCheckable(true);
  reveal->setToolTip(QStringLiteral("入力した文字を表示する"));
  // The lambda copies the pointer out of the reference parameter, so it does not depend on the
  // caller's variable. With edit as the context object, the connection ends when the box is
  // destroyed.
  QObject::connect(reveal, &QPushButton::toggled, edit,
                   [edit](bool on) { edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  row = new QHBoxLayout;
  row->addWidget(edit, 1);
  row->addWidget(reveal);
  return edit;
}
}  // namespace

// The order matters here. The tab builders create controls that CreateBot, LoadTab and SetDirty
// use without null checks, and SetDirty also needs the bottom buttons. So no control may signal a
// change before those exist, and the stored values are loaded last.
TTwitterForm::TTwitterForm(TOptions& options, QWidget* parent) : QWidget(parent), FOptions(options) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  // The menu in two rows, so that it fits the narrow page.
  auto* menu = new QGridLayout;
  menu->setSpacing(2);
  const QString captions[TabCount] = {QStringLiteral("認証"), QStringLiteral("EEW"), QStringLiteral("強震モニタ"),
                                      QStringLiteral("EEW Gif"), QStringLiteral("火山カメラ"), QStringLiteral("ログ"),
                                      QStringLiteral("気象庁")};
  // Four buttons to a row: tab 5 lands in row 5 / 4 = 1, column 5 % 4 = 1. Auto-exclusive buttons
  // with the same parent uncheck each other, so one tab at a time is marked.
  for (int tab = 0; tab < TabCount; ++tab) {
    FMenu[size_t(tab)] = new QPushButton(captions[tab], this);
    FMenu[size_t(tab)]->setCheckable(true);
    FMenu[size_t(tab)]->setAutoExclusive(true);
    menu->addWidget(FMenu[size_t(tab)], tab / 4, tab % 4);
    connect(FMenu[size_t(tab)], &QPushButton::clicked, this, [this, tab] { SelectTab(tab); });
  }
  column->addLayout(menu);
  FTabs = new QStackedWidget(this);
  // The pages must be added in the order of the Tab enum, because SelectTab and CurrentTab use the
  // enum value directly as the stack index. A new tab needs the same position in the enum, in
  // captions and here.
  FTabs->addWidget(AuthTab());
  FTabs->addWidget(KindTab(pkEEW, QStringLiteral("緊急地震速報を投稿する")));
  FTabs->addWidget(KindTab(pkMonitor, QStringLiteral("強震モニタの微小地震検出を投稿する")));
  FTabs->addWidget(GifTab());
  FTabs->addWidget(KindTab(pkVolCam, QStringLiteral("気象庁火山カメラ映像を投稿する")));
  FTabs->addWidget(LogTab());
  FTabs->addWidget(KindTab(pkJMA, QStringLiteral("気象庁地震情報を投稿する")));
  FScroll = new QScrollArea(this);
  FScroll->setWidgetResizable(true);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setWidget(FTabs);
  column->addWidget(FScroll, 1);

  auto* bottom = new QHBoxLayout;
  auto* caption = new QLabel(QStringLiteral("Twitter 設定"), this);
  caption->setStyleSheet(QStringLiteral("font-weight: bold"));
  bottom->addWidget(caption);
  bottom->addStretch();
  FApply = new QPushButton(QStringLiteral("適用"), this);
  FApply->setToolTip(QStringLiteral("変更を適用する"));
  FCancel = new QPushButton(QStringLiteral("取消"), this);
  FCancel->setToolTip(QStringLiteral("変更を取り消す"));
  FDefault = new QPushButton(QStringLiteral("既定値"), this);
  FDefault->setToolTip(QStringLiteral("デフォルト値に設定する"));
  for (QPushButton* b : {FApply, FCancel, FDefault}) bottom->addWidget(b);
  column->addLayout(bottom);
  // Each bottom button works on the tab that is showing. That is enough, since the locked menu
  // keeps changes from building up on several tabs.
  connect(FApply, &QPushButton::clicked, this, [this] {
    ApplyTab(CurrentTab());
    SetDirty(false);
  });
  connect(FCancel, &QPushButton::clicked, this, [this] {
    LoadTab(CurrentTab());
    SetDirty(false);
  });
  // Marks the page dirty even if the defaults equal the values shown, since they are only in the
  // controls so far and the user must still apply or cancel them.
  connect(FDefault, &QPushButton::clicked, this, [this] {
    DefaultTab(CurrentTab());
    SetDirty(true);
  });

  TOptionsTwitter& t = FOptions.Twitter();
  FConsumerKey->setText(t.ConsumerKey());
  FConsumerSecret->setText(t.ConsumerSecret());
  // The token boxes are filled before CreateBot because it reads them. With the feature off they
  // stay empty, and the destructor leaves the stored tokens alone unless the user typed into a
  // box. SelectTab must run while the page is not dirty, or it would do nothing.
  if (FOptions.Basic().TwitterBotEnabled()) {
    FEdit1->setText(t.AccessToken());
    FEdit2->setText(t.AccessTokenSecret());
    CreateBot();
    SelectTab(TabAuth);
  } else {
    for (QPushButton* b : FSteps) b->setEnabled(false);
    FLog->setPlainText(RestartText);
    SelectTab(TabLog);
  }
  // On the first use the default templates go into the options before the loop below, so that the
  // editors already show them. Volcano camera and JMA posts start with empty templates.
  if (t.TheFirst()) {
    t.SetTheFirst(false);
    t.SetEEWItems(JoinTemplate(DefaultTemplate(pkEEW)));
    t.SetMonitorItems(JoinTemplate(DefaultTemplate(pkMonitor)));
    t.SetVolCamItems(QString());
    t.SetJMAItems(QString());
  }
  // The authorisation tab is left out, as its boxes were filled above. SetDirty(false) then drops
  // any mark left by an editor that signalled during loading, and gives the buttons their initial
  // state.
  for (int tab : {TabEEW, TabMonitor, TabEEWGif, TabVolCam, TabJMA, TabLog}) LoadTab(tab);
  SetDirty(false);
}

// The boxes can still be read here, because child widgets are deleted later, in the base class
// destructor. The options object must outlive the form.
TTwitterForm::~TTwitterForm() {
  // Only what the user typed is stored: boxes that were merely shown keep the stored values.
  if (FTokensEdited) {
    FOptions.Twitter().SetAccessToken(FEdit1->text().trimmed());
    FOptions.Twitter().SetAccessTokenSecret(FEdit2->text().trimmed());
  }
  StoreConsumer();
}

// Builds the account boxes and the four steps. The row variable serves two masked boxes in turn,
// which works because the first layout is already in the form when the second call replaces the
// pointer.
QWidget* TTwitterForm::AuthTab() {
  auto* tab = new QWidget(this);
  auto* column = new QVBoxLayout(tab);
  auto* user = new QGroupBox(QStringLiteral("Twitter 連携アプリ ユーザ情報"), tab);
  auto* form = new QFormLayout(user);
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  FConsumerKey = new QLineEdit(user);
  FConsumerKey->setPlaceholderText(QStringLiteral("登録したアプリの API Key"));
  QHBoxLayout* row = nullptr;
  form->addRow(QStringLiteral("Consumer Key"), FConsumerKey);
  Masked(user, FConsumerSecret, row);
  FConsumerSecret->setPlaceholderText(QStringLiteral("API Key Secret"));
  form->addRow(QStringLiteral("Consumer Secret"), row);
  FEdit1 = new QLineEdit(user);
  form->addRow(QStringLiteral("AccessToken"), FEdit1);
  Masked(user, FEdit2, row);
  form->addRow(QStringLiteral("AccessTokenSecret"), row);
  if (FOptions.CredentialsSessionOnly()) {
    auto* note = new QLabel(SessionOnlyCredentialNote(), user);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: gray"));
    form->addRow(note);
  }
  // textEdited comes only from the user's editing, not from setText. Filling the boxes in code
  // therefore does not set the edited flags, on which the rule about storing depends.
  connect(FConsumerKey, &QLineEdit::textEdited, this, [this] { FConsumerEdited = true; });
  connect(FConsumerSecret, &QLineEdit::textEdited, this, [this] { FConsumerEdited = true; });
  // Passes typed tokens to the client at once, so a test post can follow without the steps. There
  // is no client while the feature is off, and the test button then stays disabled.
  auto tokensEdited = [this] {
    FTokensEdited = true;
    if (FTwitterBot) FTwitterBot->SetAccessToken(FEdit1->text().trimmed(), FEdit2->text().trimmed());
    if (FSteps[3]) FSteps[3]->setEnabled(FTwitterBot && FTwitterBot->OAuthStep() == osAuthorized);
  };
  connect(FEdit1, &QLineEdit::textEdited, this, tokensEdited);
  connect(FEdit2, &QLineEdit::textEdited, this, tokensEdited);
  column->addWidget(user);

  auto* steps = new QGroupBox(QStringLiteral("Twitter 連携アプリ認証（ステップを順番に実行）"), tab);
  auto* grid = new QGridLayout(steps);
  const QString texts[4][3] = {
      {QStringLiteral("Step 1:"), QStringLiteral("連携アプリ認証を開始する"), QStringLiteral("(Request Token を取得します)")},
      {QStringLiteral("Step 2:"), QStringLiteral("ログインしてPINコードを取得する"), QStringLiteral("(既定のブラウザが開きます)")},
      {QStringLiteral("Step 3:"), QStringLiteral("PINコードを入力する"), QStringLiteral("(最終ステップ)")},
      {QStringLiteral("Step 4:"), QStringLiteral("認証が完了しました"), QString()}};
  // Each step on two lines: its caption and button, then its hint (or the PIN box).
  for (int i = 0; i < 4; ++i) {
    // Step i takes grid rows 2i and 2i + 1. The PIN box of the third step (i = 2) is therefore in
    // row 5, and the test text of the fourth (i = 3) in row 7.
    grid->addWidget(new QLabel(texts[i][0], steps), 2 * i, 0);
    auto* caption = new QLabel(texts[i][1], steps);
    caption->setWordWrap(true);
    grid->addWidget(caption, 2 * i, 1);
    FSteps[size_t(i)] = new QPushButton(i == 3 ? QStringLiteral("テスト投稿") : QStringLiteral("実行"), steps);
    grid->addWidget(FSteps[size_t(i)], 2 * i, 2);
  }
  for (int i = 0; i < 2; ++i) {
    auto* hint = new QLabel(texts[i][2], steps);
    hint->setStyleSheet(QStringLiteral("color: gray"));
    grid->addWidget(hint, 2 * i + 1, 1, 1, 2);
  }
  FEdit3 = new QLineEdit(steps);
  FEdit3->setPlaceholderText(QStringLiteral("PINコード"));
  FEdit3->setMaximumWidth(120);
  auto* pin = new QHBoxLayout;
  pin->addWidget(FEdit3);
  auto* last = new QLabel(texts[2][2], steps);
  last->setStyleSheet(QStringLiteral("color: gray"));
  pin->addWidget(last);
  pin->addStretch();
  grid->addLayout(pin, 5, 1, 1, 2);
  FMemo1 = new QPlainTextEdit(steps);
  FMemo1->setMaximumHeight(60);
  FMemo1->setPlainText(QStringLiteral("Soriva からのテスト投稿です。"));
  grid->addWidget(FMemo1, 7, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  column->addWidget(steps);
  column->addStretch();
  connect(FSteps[0], &QPushButton::clicked, this, &TTwitterForm::Step1Click);
  connect(FSteps[1], &QPushButton::clicked, this, &TTwitterForm::Step2Click);
  connect(FSteps[2], &QPushButton::clicked, this, &TTwitterForm::Step3Click);
  connect(FSteps[3], &QPushButton::clicked, this, &TTwitterForm::TestPostClick);
  return tab;
}

// Builds a tab with a switch and a template editor, and for the volcano camera also its picture,
// night and interval options. The controls are stored by kind, which is how LoadTab, ApplyTab and
// DefaultTab find them.
QWidget* TTwitterForm::KindTab(TPostKind kind, const QString& caption) {
  auto* tab = new QWidget(this);
  auto* column = new QVBoxLayout(tab);
  FEnabled[kind] = new QCheckBox(caption, tab);
  column->addWidget(FEnabled[kind]);
  FEditors[kind] = new TTemplateEditor(kind, tab);
  column->addWidget(FEditors[kind], 1);
  connect(FEnabled[kind], &QCheckBox::toggled, this, [this] { SetDirty(true); });
  connect(FEditors[kind], &TTemplateEditor::Changed, this, [this] { SetDirty(true); });
  if (kind == pkVolCam) {
    auto* row = new QHBoxLayout;
    FEnhancement = new QCheckBox(QStringLiteral("画質補正"), tab);
    FNight = new QCheckBox(QStringLiteral("夜間も投稿"), tab);
    FInterval = new QSpinBox(tab);
    // The range is set before valueChanged is connected. A new spin box holds 0, so the range
    // moves it to 1, and a connected handler would call SetDirty before the bottom buttons exist.
    FInterval->setRange(1, 24);
    row->addWidget(FEnhancement);
    row->addWidget(FNight);
    row->addStretch();
    row->addWidget(FInterval);
    row->addWidget(new QLabel(QStringLiteral("時間ごと"), tab));
    column->addLayout(row);
    connect(FEnhancement, &QCheckBox::toggled, this, [this] { SetDirty(true); });
    connect(FNight, &QCheckBox::toggled, this, [this] { SetDirty(true); });
    connect(FInterval, &QSpinBox::valueChanged, this, [this] { SetDirty(true); });
  }
  return tab;
}

// This kind has no template, so its entry in FEditors stays null. Code that handles all kinds
// alike must check for that, as LoadTab and DefaultTab do.
QWidget* TTwitterForm::GifTab() {
  auto* tab = new QWidget(this);
  auto* column = new QVBoxLayout(tab);
  FEnabled[pkEEWGif] = new QCheckBox(QStringLiteral("EEW Gif アニメの投稿を有効にする"), tab);
  column->addWidget(FEnabled[pkEEWGif]);
  column->addWidget(new QLabel(QStringLiteral("（現在、投稿フォーマットは指定できません）"), tab));
  column->addStretch();
  connect(FEnabled[pkEEWGif], &QCheckBox::toggled, this, [this] { SetDirty(true); });
  return tab;
}

QWidget* TTwitterForm::LogTab() {
  auto* tab = new QWidget(this);
  auto* column = new QVBoxLayout(tab);
  column->addWidget(new QLabel(QStringLiteral("Twitter 投稿ログ"), tab));
  FLog = new QPlainTextEdit(tab);
  FLog->setReadOnly(true);
  column->addWidget(FLog, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("自動投稿は1時間に"), tab));
  FPerHour = new QSpinBox(tab);
  // Set before the connection below for the same reason as the volcano interval: the value moves
  // from 0 to 1.
  FPerHour->setRange(1, 60);
  row->addWidget(FPerHour);
  row->addWidget(new QLabel(QStringLiteral("件まで"), tab));
  row->addStretch();
  column->addLayout(row);
  connect(FPerHour, &QSpinBox::valueChanged, this, [this] { SetDirty(true); });
  return tab;
}

// The function is kept as well as passed on, because step 1 replaces the client and CreateBot must
// hand it to the new one. An empty function leaves the client's own way of opening a page in
// place.
void TTwitterForm::SetOpenUrl(std::function<bool(const QString&)> open) {
  FOpenUrl = std::move(open);
  if (FTwitterBot && FOpenUrl) FTwitterBot->SetOpenUrl(FOpenUrl);
}

// Replaces the client, and with it any authorisation in progress. Each value comes from its box,
// trimmed, or from the stored credentials if the box is blank: " abc " gives "abc", and "  " gives
// the stored value. Steps 2 and 3 are closed because they need a request token from this client.
void TTwitterForm::CreateBot() {
  const TTwitterCredentials c = TwitterCredentials(*FOptions.Snapshot());
  const QString key = FConsumerKey->text().trimmed().isEmpty() ? c.ConsumerKey : FConsumerKey->text().trimmed();
  const QString secret = FConsumerSecret->text().trimmed().isEmpty() ? c.ConsumerSecret : FConsumerSecret->text().trimmed();
  FTwitterBot = std::make_unique<TTwitterBot>(key, secret, [this](const QString& a, const QString& b) { Message(a, b); },
                                              TwitterEndpoints(*FOptions.Snapshot()));
  if (FOpenUrl) FTwitterBot->SetOpenUrl(FOpenUrl);
  FTwitterBot->SetAccessToken(FEdit1->text().trimmed().isEmpty() ? c.AccessToken : FEdit1->text().trimmed(),
                              FEdit2->text().trimmed().isEmpty() ? c.AccessTokenSecret : FEdit2->text().trimmed());
  const bool authorized = FTwitterBot->OAuthStep() == osAuthorized;
  FSteps[0]->setEnabled(!authorized);
  FSteps[1]->setEnabled(false);
  FSteps[2]->setEnabled(false);
  FSteps[3]->setEnabled(authorized);
}

// Receives the client's messages and writes each to the program log and the log tab. A first text
// that starts with "Error" is logged as an error, anything else as information.
void TTwitterForm::Message(const QString& text1, const QString& text2) {
  WriteLog(text1.startsWith(QLatin1String("Error")) ? ltError : ltInfo, text1, text2);
  FLog->appendPlainText(text1 + QStringLiteral(": ") + text2);
}

int TTwitterForm::CurrentTab() const { return FTabs->currentIndex(); }

// Ignores a tab out of range, and any change while the page is dirty, so calls from code obey the
// same lock as the menu. All pages share one scroll area, which is why it goes back to the top.
void TTwitterForm::SelectTab(int tab) {
  if (tab < 0 || tab >= TabCount || FDirty) return;
  FTabs->setCurrentIndex(tab);
  FMenu[size_t(tab)]->setChecked(true);
  FScroll->ensureVisible(0, 0);
}

// Keeps the flag, the apply and cancel buttons and the menu lock in step, so FDirty should be
// changed only through here.
void TTwitterForm::SetDirty(bool dirty) {
  FDirty = dirty;
  FApply->setEnabled(dirty);
  FCancel->setEnabled(dirty);
  for (QPushButton* b : FMenu) b->setEnabled(!dirty);
}

// Shows the stored values of one tab. Blocking this form silences only its own signals, so the
// check boxes and spin boxes get blockers of their own. The template editors have none, which is
// why callers follow with SetDirty(false).
void TTwitterForm::LoadTab(int tab) {
  const QSignalBlocker block(this);
  TOptionsTwitter& t = FOptions.Twitter();
  auto load = [&](TPostKind kind, bool on, const QString& items) {
    const QSignalBlocker b1(FEnabled[kind]);
    FEnabled[kind]->setChecked(on);
    if (FEditors[kind]) FEditors[kind]->SetItems(SplitTemplate(items));
  };
  switch (tab) {
    case TabEEW: load(pkEEW, t.EEWEnabled(), t.EEWItems()); break;
    case TabMonitor: load(pkMonitor, t.MonitorEnabled(), t.MonitorItems()); break;
    case TabEEWGif: load(pkEEWGif, t.EEWGifEnabled(), QString()); break;
    case TabJMA: load(pkJMA, t.JMAEnabled(), t.JMAItems()); break;
    case TabVolCam: {
      load(pkVolCam, t.VolCamEnabled(), t.VolCamItems());
      const QSignalBlocker b1(FEnhancement), b2(FNight), b3(FInterval);
      FEnhancement->setChecked(t.VolCamImageEnhancement());
      FNight->setChecked(t.VolCam24Hours());
      FInterval->setValue(t.VolCamInterval());
      break;
    }
    case TabLog: {
      const QSignalBlocker b1(FPerHour);
      FPerHour->setValue(t.PostsPerHour());
      break;
    }
    default: break;
  }
}

// Copies the controls of one tab to the options and saves them. The authorisation tab returns
// before the save, as its values are stored elsewhere.
void TTwitterForm::ApplyTab(int tab) {
  TOptionsTwitter& t = FOptions.Twitter();
  switch (tab) {
    case TabEEW:
      t.SetEEWEnabled(FEnabled[pkEEW]->isChecked());
      t.SetEEWItems(JoinTemplate(FEditors[pkEEW]->Items()));
      break;
    case TabMonitor:
      t.SetMonitorEnabled(FEnabled[pkMonitor]->isChecked());
      t.SetMonitorItems(JoinTemplate(FEditors[pkMonitor]->Items()));
      break;
    case TabEEWGif: t.SetEEWGifEnabled(FEnabled[pkEEWGif]->isChecked()); break;
    case TabVolCam:
      t.SetVolCamEnabled(FEnabled[pkVolCam]->isChecked());
      t.SetVolCamItems(JoinTemplate(FEditors[pkVolCam]->Items()));
      t.SetVolCamImageEnhancement(FEnhancement->isChecked());
      t.SetVolCam24Hours(FNight->isChecked());
      t.SetVolCamInterval(FInterval->value());
      break;
    case TabJMA:
      t.SetJMAEnabled(FEnabled[pkJMA]->isChecked());
      t.SetJMAItems(JoinTemplate(FEditors[pkJMA]->Items()));
      break;
    case TabLog: t.SetPostsPerHour(FPerHour->value()); break;
    default: return;
  }
  FOptions.Save();
}

// Puts defaults into the controls only; the options do not change until ApplyTab. The signals may
// fire here, because the caller marks the page dirty anyway.
void TTwitterForm::DefaultTab(int tab) {
  TOptionsTwitter& t = FOptions.Twitter();
  auto show = [&](TPostKind kind, bool on) {
    FEnabled[kind]->setChecked(on);
    if (FEditors[kind]) FEditors[kind]->SetItems(DefaultTemplate(kind));
  };
  switch (tab) {
    case TabEEW: show(pkEEW, t.DefaultEEWEnabled()); break;
    case TabMonitor: show(pkMonitor, t.DefaultMonitorEnabled()); break;
    case TabEEWGif: show(pkEEWGif, t.DefaultEEWGifEnabled()); break;
    case TabVolCam:
      show(pkVolCam, t.DefaultVolCamEnabled());
      FNight->setChecked(t.VolCam24Hours());
      FInterval->setValue(t.DefaultVolCamInterval());
      break;
    case TabJMA: show(pkJMA, t.DefaultJMAEnabled()); break;
    case TabLog: FPerHour->setValue(t.DefaultPostsPerHour()); break;
    default: break;
  }
}

// Stores the consumer key and secret only if the user edited one of them. Clearing the flag keeps
// the destructor from writing them again after step 1.
void TTwitterForm::StoreConsumer() {
  if (!FConsumerEdited) return;
  FOptions.Twitter().SetConsumerKey(FConsumerKey->text().trimmed());
  FOptions.Twitter().SetConsumerSecret(FConsumerSecret->text().trimmed());
  FConsumerEdited = false;
}

void TTwitterForm::Step1Click() {
  if (!FTwitterBot) return;
  FSteps[0]->setEnabled(false);
  StoreConsumer();
  CreateBot();  // with the consumer key and secret as typed now
  // Needed again, because CreateBot enables this button when the new client is not authorised.
  // After the request, either step 2 opens or, on failure, step 1 can be tried again.
  FSteps[0]->setEnabled(false);
  FSteps[3]->setEnabled(false);
  const bool ok = FTwitterBot->GetRequestToken();
  FSteps[0]->setEnabled(!ok);
  FSteps[1]->setEnabled(ok);
}

void TTwitterForm::Step2Click() {
  if (!FTwitterBot || FTwitterBot->OAuthStep() != osRequestTokenReceived) return;
  FSteps[1]->setEnabled(false);
  // If the authorisation page could not be opened, its address goes to the log tab, where the user
  // can copy it.
  if (!FTwitterBot->RequestVerifier()) FLog->appendPlainText(FTwitterBot->AuthorizeUrl());
  FSteps[2]->setEnabled(true);
  FEdit3->setFocus();
}

void TTwitterForm::Step3Click() {
  if (!FTwitterBot || FTwitterBot->OAuthStep() != osRequestVerifier || FEdit3->text().trimmed().isEmpty()) return;
  FSteps[2]->setEnabled(false);
  if (!FTwitterBot->GetAccessToken(FEdit3->text())) {
    // Start again from step 1: the request token may be spent.
    FSteps[0]->setEnabled(true);
    return;
  }
  // setText does not raise textEdited, so the new tokens are not passed back to the client. They
  // are saved at once, and the edited flag is cleared so that the destructor does not store the
  // boxes again.
  FEdit1->setText(FTwitterBot->AccessToken());
  FEdit2->setText(FTwitterBot->AccessTokenSecret());
  FOptions.Twitter().SetAccessToken(FTwitterBot->AccessToken());
  FOptions.Twitter().SetAccessTokenSecret(FTwitterBot->AccessTokenSecret());
  FOptions.Save();
  FTokensEdited = false;
  FEdit3->clear();
  FSteps[3]->setEnabled(true);
}

// Posts only with an authorised client, and sends nothing when the text is blank after trimming.
void TTwitterForm::TestPostClick() {
  if (!FTwitterBot || FTwitterBot->OAuthStep() != osAuthorized) return;
  const QString text = FMemo1->toPlainText().trimmed();
  if (text.isEmpty()) return;
  FTwitterBot->PostTweet(text);
}
