/*
 * Shows one support thread and posts to it, with all network work passed to a THTTPThread.
 * Refresh() and Send() queue requests whose callbacks run on the GUI thread when the result timer
 * calls DeliverOne(). A read ends in ShowPosts(); a post is a TBoardPostRound that PostAnswer()
 * keeps feeding with answers until it has no further step. Both start with Ready(), which checks
 * the stored options and not the input fields, so edits must go through ApplyAddress() first.
 */
#include "support_bbs_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "board/bbs_form.h"
#include "board/board_url.h"
#include "board/post_view.h"
#include "common/log.h"
#include "options/options.h"

TSupportBBSForm::TSupportBBSForm(TOptions& options, QWidget* parent)
    : QWidget(parent), FOptions(options), FHTTPAccess(std::make_unique<THTTPThread>(THtmlEncoding::heEUCJP)) {
  setObjectName(QStringLiteral("ShitarabaBBSBase"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("サポート掲示板"), this);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  column->addWidget(title);

  auto* addressRow = new QHBoxLayout;
  FAddress = new QLineEdit(FOptions.SupportBBS().BaseURL(), this);
  FAddress->setPlaceholderText(QStringLiteral("http(s)://…/bbs/rawmode.cgi/カテゴリ/番号/スレッド/"));
  FAddress->setToolTip(QStringLiteral("読むスレッドの rawmode.cgi のアドレス"));
  FEnabled = new QCheckBox(QStringLiteral("有効"), this);
  FEnabled->setChecked(FOptions.SupportBBS().Enabled());
  // Connected after setChecked(), because ApplyAddress() ends in SetStatus() and the status label
  // does not exist yet at this point.
  connect(FEnabled, &QCheckBox::toggled, this, &TSupportBBSForm::ApplyAddress);
  connect(FAddress, &QLineEdit::editingFinished, this, &TSupportBBSForm::ApplyAddress);
  addressRow->addWidget(FAddress, 1);
  addressRow->addWidget(FEnabled);
  column->addLayout(addressRow);

  FTabs = new QStackedWidget(this);
  FList = NewPostList(FTabs);
  connect(FList, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* item = FList->itemAt(at);
    const int i = PostIndexOf(item);
    // Dividers and empty spots give -1 and get no menu.
    if (i < 0 || size_t(i) >= FPosts.size()) return;
    // A copy, because the menu runs its own event loop: the timer can deliver an answer meanwhile
    // and replace FPosts.
    const TBoardPost post = FPosts[size_t(i)];
    QMenu menu(this);
    menu.addAction(QStringLiteral("選択コピー"), this, [post] {
      QApplication::clipboard()->setText(post.Number + QStringLiteral(": ") + post.Caption() + QLatin1Char('\n') + post.BodyText());
    });
    menu.addAction(QStringLiteral("このレスに返信"), this, [this, post] {
      FEditor->Body->insertPlainText(QStringLiteral(">>") + post.Number + QLatin1Char('\n'));
      FTabs->setCurrentIndex(tsEditor);
    });
    QMenu* links = menu.addMenu(QStringLiteral("リンク"));
    links->setEnabled(!post.Links.isEmpty());
    for (const QString& url : post.Links)
      links->addAction(url, this, [url] {
        // The addresses come from post texts, so anything but http or https is not handed to the
        // desktop.
        if (IsWebLink(url)) QDesktopServices::openUrl(QUrl(url));
      });
    menu.exec(FList->viewport()->mapToGlobal(at));
  });

  FEditor = new TPostEditor(QString(), FTabs);
  connect(FEditor->Send, &QPushButton::clicked, this, &TSupportBBSForm::SendPost);
  connect(FEditor->Discard, &QPushButton::clicked, this, [this] { FTabs->setCurrentIndex(tsPosts); });
  FAnswer = new QPlainTextEdit(FTabs);
  FAnswer->setReadOnly(true);
  // The pages are added in the order of TTab, whose values are used as page indexes.
  FTabs->addWidget(FList);
  FTabs->addWidget(FEditor);
  FTabs->addWidget(FAnswer);
  column->addWidget(FTabs, 1);

  FStatus = new QLabel(this);
  FStatus->setWordWrap(true);
  column->addWidget(FStatus);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(2);
  const std::pair<QString, std::function<void()>> buttons[] = {
      {QStringLiteral("戻る"), [this] { emit BackRequested(); }},
      {QStringLiteral("更新"), [this] { Refresh(); }},
      {QStringLiteral("最初"), [this] {
         FTabs->setCurrentIndex(tsPosts);
         FList->scrollToTop();
       }},
      {QStringLiteral("最後"), [this] {
         FTabs->setCurrentIndex(tsPosts);
         FList->scrollToBottom();
       }},
      {QStringLiteral("投稿"), [this] {
         // Without a usable address the editor is not opened, and the status line says why.
         if (!Ready()) return;
         FTabs->setCurrentIndex(tsEditor);
         FEditor->Body->setFocus();
       }},
  };
  for (const auto& [text, action] : buttons) {
    auto* b = NewBarButton(text, this);
    connect(b, &QPushButton::clicked, this, action);
    bottom->addWidget(b);
  }
  column->addLayout(bottom);

  FResultTimer = new QTimer(this);
  FResultTimer->setInterval(200);
  // One answer at most is delivered per tick, so an answer can wait 200 ms or more after it has
  // arrived.
  connect(FResultTimer, &QTimer::timeout, this, [this] { FHTTPAccess->DeliverOne(); });
  FResultTimer->start();
  // Called for its side effect: the status line shows from the start what is missing.
  Ready();
}

TSupportBBSForm::~TSupportBBSForm() {
  // The queued callbacks hold this page's pointer, so delivery ends and the worker goes while the
  // labels and lists they use still exist.
  FResultTimer->stop();
  FHTTPAccess.reset();
}

void TSupportBBSForm::SetStatus(const QString& text) { FStatus->setText(text); }
QString TSupportBBSForm::StatusText() const { return FStatus->text(); }
int TSupportBBSForm::CurrentTab() const { return FTabs->currentIndex(); }
QString TSupportBBSForm::EditorBody() const { return FEditor->Body->toPlainText(); }
QString TSupportBBSForm::AnswerText() const { return FAnswer->toPlainText(); }
bool TSupportBBSForm::Busy() const { return FHTTPAccess->Outstanding() > 0; }

void TSupportBBSForm::SetEditor(const QString& name, const QString& mail, const QString& body) {
  FEditor->SetText(name, mail, body);
}

// The address is set first, because changing the switch already triggers ApplyAddress() through
// toggled. The call at the end covers an unchanged switch, as setText() does not emit
// editingFinished.
void TSupportBBSForm::SetAddress(const QString& url, bool enabled) {
  FAddress->setText(url);
  FEnabled->setChecked(enabled);
  ApplyAddress();
}

void TSupportBBSForm::ApplyAddress() {
  FOptions.SupportBBS().SetBaseURL(FAddress->text().trimmed());
  FOptions.SupportBBS().SetEnabled(FEnabled->isChecked());
  Ready();
}

// The page works only when switched on with a raw-mode address; otherwise it says what is missing.
bool TSupportBBSForm::Ready() {
  const TOptionsSupportBBS& o = FOptions.SupportBBS();
  if (!o.Enabled()) {
    SetStatus(QStringLiteral("サポート掲示板は無効です。スレッドの rawmode.cgi のアドレスを入れて「有効」にしてください。"));
    return false;
  }
  if (!ParseRawModeAddress(o.BaseURL()).Valid()) {
    SetStatus(QStringLiteral("アドレスが rawmode.cgi/カテゴリ/番号/スレッド/ の形ではありません。"));
    return false;
  }
  // Success empties the status line, so callers set their own message after Ready().
  SetStatus(QString());
  return true;
}

void TSupportBBSForm::Refresh() {
  if (!Ready()) return;
  // The posts and the list are emptied together, since the items hold indexes into FPosts.
  FPosts.clear();
  FList->clear();
  FTabs->setCurrentIndex(tsPosts);
  auto r = std::make_unique<TBoardRequest>();
  r->Url = FOptions.SupportBBS().BaseURL();
  r->Connection = BoardConnection(FOptions);
  r->OnResult = [this](const TBoardAnswer& a) {
    if (!a.Ok) {
      SetStatus(QStringLiteral("読めませんでした (%1)").arg(a.Error));
    } else {
      ShowPosts(a.Text);
    }
    // Emitted after a failed read too, once the status tells the outcome.
    emit AnswerShown();
  };
  SetStatus(QStringLiteral("読み込み中…"));
  FHTTPAccess->Request(std::move(r));
}

void TSupportBBSForm::ShowPosts(const QString& text) {
  FPosts = ParseRawMode(text);
  // Read before SetLastResNo() overwrites it below. When posts 1 to 40 were shown last time, 40 is
  // stored, and a later read of 45 posts puts the divider after post 40. A stored 0 gives no
  // divider.
  const int readBefore = FOptions.SupportBBS().LastResNo();
  QListWidgetItem* divider = FillPostList(FList, FPosts, readBefore);
  FOptions.SupportBBS().SetLastResNo(int(FPosts.size()));
  SetStatus(QStringLiteral("%1 レス").arg(FPosts.size()));
  if (divider) QTimer::singleShot(200, FList, [list = FList, divider] { list->scrollToItem(divider, QAbstractItemView::PositionAtTop); });
}

void TSupportBBSForm::SendPost() {
  // A round in progress blocks a second one, also for callers that do not come through the
  // disabled button.
  if (FPostRound || !Ready()) return;
  if (FEditor->Body->toPlainText().trimmed().isEmpty()) {
    SetStatus(QStringLiteral("本文がありません"));
    return;
  }
  // Ready() has just parsed the same address, so it is valid here.
  const TRawModeAddress a = ParseRawModeAddress(FOptions.SupportBBS().BaseURL());
  FPostRound = std::make_unique<TBoardPostRound>(
      a.PostUrl, a.Referer, SupportPostFields(FEditor->Name->text(), FEditor->Mail->text(), FEditor->Body->toPlainText(), a.Dir, a.Bbs, a.Key),
      THtmlEncoding::heEUCJP);
  FEditor->Send->setEnabled(false);
  SetStatus(QStringLiteral("送信中…"));
  Send(FPostRound->First());
}

// Used for the first step and for each follow-up step; every answer goes to PostAnswer(), which
// decides whether the round continues.
void TSupportBBSForm::Send(const TPostStep& step) {
  auto r = std::make_unique<TBoardRequest>();
  r->Post = true;
  r->Url = step.Url;
  r->Fields = step.Fields;
  r->Referer = step.Referer;
  r->Connection = BoardConnection(FOptions);
  r->OnResult = [this](const TBoardAnswer& answer) { PostAnswer(answer); };
  FHTTPAccess->Request(std::move(r));
}

void TSupportBBSForm::PostAnswer(const TBoardAnswer& answer) {
  if (!FPostRound) return;
  // A further step keeps the round and the disabled send button as they are.
  if (const auto next = FPostRound->Next(answer)) {
    Send(*next);
    return;
  }
  // Moved out first, so that FPostRound is already null when PostFinished is emitted and a
  // receiver can start a new post. The local keeps the log and the result until the end.
  const std::unique_ptr<TBoardPostRound> round = std::move(FPostRound);
  FEditor->Send->setEnabled(true);
  FAnswer->setPlainText(round->Log().join(QLatin1Char('\n')));
  if (round->Succeeded()) {
    FEditor->Body->clear();
    Refresh();
    // Set after Refresh(), which writes its own loading message; the post count replaces this text
    // once the new read arrives.
    SetStatus(QStringLiteral("書きこみました"));
  } else {
    // The text stays in the editor; the answer tab shows the log.
    WriteLog(ltError, QStringLiteral("TSupportBBSForm.PostMessage"), round->Failure());
    FTabs->setCurrentIndex(tsAnswer);
    SetStatus(QStringLiteral("投稿できませんでした: ") + round->Failure() + QStringLiteral("（本文は投稿タブに残っています）"));
  }
  emit PostFinished(round->Succeeded());
}
