/*
 * Drives the board browser from the list of boards down to single posts, and sends posts back.
 * Opening a board or thread clears its old data and queues a request through Get; the result timer
 * later runs the callback on the form's thread, where the text is parsed and the lists are filled.
 * FBoardUrl and FThread are the shared context from which thread addresses, read positions and
 * post fields are built, so the board must be set before a thread is opened. Rows of the thread
 * and favourites lists carry an index into their data, so they must be rebuilt when entries are
 * added, removed or reordered.
 */
#include "bbs_form.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "board/board_url.h"
#include "board/post_view.h"
#include "board/next_thread.h"
#include "common/log.h"
#include "options/options.h"

namespace {

const char* const TabNames[] = {"板一覧", "スレッド一覧", "レス一覧", "お気に入り", "投稿", "投稿結果"};
constexpr int EntryRole = Qt::UserRole + 1;  // index into the threads or favourites

// A file that can't be opened reads as an empty string, so a first start without saved files
// simply yields empty lists.
QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// QSaveFile replaces the target only on commit, so a failed write leaves the former file in place.
// The folder is created first, because QSaveFile doesn't create it.
bool WriteText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.commit();
}


}  // namespace

TBBSForm::TBBSForm(TOptions& options, QString bbsFolder, QWidget* parent)
    : QWidget(parent),
      FOptions(options),
      FFolder(std::move(bbsFolder)),
      FHTTPAccess(std::make_unique<THTTPThread>(THtmlEncoding::heShiftJIS)),
      FReadPositions(QDir(FFolder).filePath(QStringLiteral("Log"))) {
  setObjectName(QStringLiteral("FormBaseLayout"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);

  auto* top = new QHBoxLayout;
  auto* back = new QToolButton(this);
  back->setText(QStringLiteral("◀"));
  back->setToolTip(QStringLiteral("戻る"));
  connect(back, &QToolButton::clicked, this, &TBBSForm::Back);
  FTitle = new QLabel(this);
  FTitle->setTextInteractionFlags(Qt::NoTextInteraction);
  top->addWidget(back);
  top->addWidget(FTitle, 1);
  column->addLayout(top);

  FTabs = new QStackedWidget(this);
  FBoardTree = new QTreeWidget(FTabs);
  FBoardTree->setHeaderHidden(true);
  connect(FBoardTree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const QString url = item->data(0, Qt::UserRole).toString();
    if (!url.isEmpty()) OpenBoard(item->text(0), url);
  });
  FThreadList = new QListWidget(FTabs);
  connect(FThreadList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    const int i = item->data(EntryRole).toInt();
    if (i >= 0 && size_t(i) < FThreads.size()) OpenThread(FThreads[size_t(i)]);
  });
  FPostList = NewPostList(FTabs);
  connect(FPostList, &QListWidget::customContextMenuRequested, this, &TBBSForm::PostMenu);
  FFavoriteList = new QListWidget(FTabs);
  FFavoriteList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FFavoriteList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OpenFavorite(item->data(EntryRole).toInt()); });
  connect(FFavoriteList, &QListWidget::customContextMenuRequested, this, &TBBSForm::FavoriteMenu);

  FEditor = new TPostEditor(QStringLiteral("sage"), FTabs);
  connect(FEditor->Send, &QPushButton::clicked, this, &TBBSForm::SendPost);
  connect(FEditor->Discard, &QPushButton::clicked, this, &TBBSForm::Back);
  FPostLog = new QPlainTextEdit(FTabs);
  FPostLog->setReadOnly(true);
  // The order must match TTab: ShowTab passes the enum value as the page index, and CurrentTab
  // hands that index back. A new page needs the same position in both.
  for (QWidget* w : {static_cast<QWidget*>(FBoardTree), static_cast<QWidget*>(FThreadList),
                     static_cast<QWidget*>(FPostList), static_cast<QWidget*>(FFavoriteList), static_cast<QWidget*>(FEditor),
                     static_cast<QWidget*>(FPostLog)})
    FTabs->addWidget(w);
  column->addWidget(FTabs, 1);

  FStatus = new QLabel(this);
  FStatus->setWordWrap(true);
  column->addWidget(FStatus);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(2);
  // Short captions for the narrow window; the tool tips give the full names.
  const struct {
    QString text, tip;
    std::function<void()> action;
  } buttons[] = {
      {QStringLiteral("更新"), QStringLiteral("更新"), [this] { RefreshCurrent(); }},
      {QStringLiteral("投稿"), QStringLiteral("投稿"), [this] { ShowEditor(); }},
      {QStringLiteral("★登録"), QStringLiteral("お気に入りに登録"), [this] { AddFavorite(); }},
      {QStringLiteral("★一覧"), QStringLiteral("お気に入り"), [this] { ShowTab(tbFavorites); }},
      {QStringLiteral("板一覧"), QStringLiteral("板リストへ"), [this] { ShowTab(tbBoards); }},
  };
  for (const auto& [text, tip, action] : buttons) {
    auto* b = NewBarButton(text, this);
    b->setToolTip(tip);
    connect(b, &QPushButton::clicked, this, action);
    bottom->addWidget(b);
  }
  column->addLayout(bottom);

  FResultTimer = new QTimer(this);
  FResultTimer->setInterval(100);
  // Each tick delivers at most one answer. The time limit only changes the status text and doesn't
  // cancel the request; clearing FBusySince keeps the message from being repeated on the next
  // tick.
  connect(FResultTimer, &QTimer::timeout, this, [this] {
    FHTTPAccess->DeliverOne();
    if (FHTTPAccess->Outstanding() == 0) {
      FBusySince = -1;
    } else if (FBusySince >= 0 && QDateTime::currentMSecsSinceEpoch() - FBusySince > BusyLimitMs) {
      FBusySince = -1;
      SetStatus(QStringLiteral("接続がタイムアウトしました。"));
    }
  });
  FResultTimer->start();

  // Loading comes before the first page is shown. That page is opened without being remembered, so
  // the back list starts empty.
  LoadFiles();
  ShowTab(tbFavorites, false);
}

// The timer stops first so that no further answer is delivered, then the worker goes while the
// form's members still exist. The favourites are saved last, with the counts from the answers
// already handled.
TBBSForm::~TBBSForm() {
  FResultTimer->stop();
  FHTTPAccess.reset();  // stops the worker; its queued callbacks go unanswered
  SaveFavorites();
}

// Each line of the board list is "name=address", split at the first equals sign, so an address
// with a query such as "?a=b" stays whole. Lines without a name are skipped, and an address must
// be either empty or a web link.
void TBBSForm::LoadFiles() {
  std::vector<TBoardMenuEntry> list;
  for (const QString& line : ReadText(QDir(FFolder).filePath(QStringLiteral("BoardList.txt"))).split(QLatin1Char('\n'))) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) continue;
    const QString url = line.mid(eq + 1).trimmed();
    if (url.isEmpty() || IsWebLink(url)) list.push_back({line.left(eq), url});
  }
  ShowBoardTree(list);
  FFavorites.Load(ReadText(QDir(FFolder).filePath(QStringLiteral("Favorite.txt"))));
  // The read counts come from the stored read positions, which ShowPosts updates each time a
  // thread with posts is shown.
  for (const TFavoriteEntry& e : FFavorites.Entries())
    if (e.IsThread) FFavorites.MarkRead(e.Alpha, e.Key, FReadPositions.Lookup(e.Alpha, e.Key));
  ShowFavorites();
}

void TBBSForm::SaveFavorites() const {
  if (!WriteText(QDir(FFolder).filePath(QStringLiteral("Favorite.txt")), FFavorites.Save()))
    WriteLog(ltError, QStringLiteral("TBBSForm.SaveFavorites"), FFolder);
}

// Get and Post call this for each request, so a request is sent with the options as they stand at
// that moment.
TBoardConnection BoardConnection(TOptions& options) {
  const TOptionsBBSBrowser& o = options.BBSBrowser();
  TBoardConnection c;
  c.ReadTimeoutMs = o.ReadTimeout();
  c.ConnectTimeoutMs = o.ConnectTimeout();
  c.UserAgent = o.UserAgent().toUtf8();
  c.Accept = o.RequestAccept().toUtf8();
  return c;
}

// Queues a download and returns at once; done runs later with the answer. An address that is no
// web link ends here with a status text, and done is not called.
void TBBSForm::Get(const QString& url, std::function<void(const TBoardAnswer&)> done) {
  if (!IsWebLink(url)) {
    SetStatus(QStringLiteral("アドレスが正しくありません: ") + url);
    return;
  }
  auto r = std::make_unique<TBoardRequest>();
  r->Url = url;
  r->Connection = BoardConnection(FOptions);
  r->OnResult = std::move(done);
  // The clock starts with the first of several overlapping requests and is not reset by later
  // ones. With requests at 0 s and 20 s still outstanding, the time-out text appears after 30 s,
  // not 50 s.
  if (FBusySince < 0) FBusySince = QDateTime::currentMSecsSinceEpoch();
  SetStatus(QStringLiteral("読み込み中…"));
  FHTTPAccess->Request(std::move(r));
}

// Sends one step of a post round. The round supplies the address, fields and referer, while the
// connection settings and the busy clock are shared with Get.
void TBBSForm::Post(const TPostStep& step, std::function<void(const TBoardAnswer&)> done) {
  auto r = std::make_unique<TBoardRequest>();
  r->Post = true;
  r->Url = step.Url;
  r->Fields = step.Fields;
  r->Referer = step.Referer;
  r->Connection = BoardConnection(FOptions);
  r->OnResult = std::move(done);
  if (FBusySince < 0) FBusySince = QDateTime::currentMSecsSinceEpoch();
  SetStatus(QStringLiteral("送信中…"));
  FHTTPAccess->Request(std::move(r));
}

void TBBSForm::SetStatus(const QString& text) { FStatus->setText(text); }
void TBBSForm::SetTitle(const QString& text) { FTitle->setText(text); }
QString TBBSForm::StatusText() const { return FStatus->text(); }
int TBBSForm::CurrentTab() const { return FTabs->currentIndex(); }
QString TBBSForm::EditorBody() const { return FEditor->Body->toPlainText(); }
QString TBBSForm::PostLogText() const { return FPostLog->toPlainText(); }
bool TBBSForm::Busy() const { return FHTTPAccess->Outstanding() > 0; }

void TBBSForm::SetEditor(const QString& name, const QString& mail, const QString& body) {
  FEditor->SetText(name, mail, body);
}

// Remembers the page being left unless it is also the target, so refreshing a page adds no step to
// the back list. The titles of the thread list and the post list are left to the callers, which
// set them after this call.
void TBBSForm::ShowTab(TTab tab, bool remember) {
  const TTab current = TTab(FTabs->currentIndex());
  if (remember && current != tab) FBackList.push_back(current);
  FTabs->setCurrentIndex(tab);
  if (tab == tbBoards) SetTitle(QStringLiteral("板一覧"));
  if (tab == tbFavorites) SetTitle(QStringLiteral("お気に入り"));
  if (tab == tbEditor) SetTitle(QStringLiteral("投稿: ") + (FThread ? FThread->Title : QString()));
  if (tab == tbPostLog) SetTitle(QString::fromUtf8(TabNames[tbPostLog]));
}

// Going from favourites to threads to posts leaves favourites and threads on the back list, so two
// calls return through them in reverse order. The page being left is not remembered, or Back would
// swing between two pages. Nothing is downloaded again; the page shows what it last held.
void TBBSForm::Back() {
  if (FBackList.empty()) return;
  const TTab tab = FBackList.back();
  FBackList.pop_back();
  ShowTab(tab, false);
  if (tab == tbThreads) SetTitle(QStringLiteral("スレ一覧: ") + FBoardName);
  if (tab == tbPosts && FThread) SetTitle(QStringLiteral("レス一覧: ") + FThread->Title);
}

void TBBSForm::RefreshCurrent() {
  switch (FTabs->currentIndex()) {
    case tbBoards: RefreshBoardList(); break;
    // No search title is passed, so refreshing a list that was ranked for a next thread shows it
    // in the board's own order again.
    case tbThreads: OpenBoard(FBoardName, FBoardUrl); break;
    case tbPosts:
      if (FThread) OpenThread(*FThread);
      break;
    case tbFavorites: RefreshFavorites(); break;
    default: break;
  }
}

// The present tree and the saved file are replaced only after an answer yields at least one entry.
// A failed download or an unreadable page therefore leaves the last usable list in place.
void TBBSForm::RefreshBoardList() {
  SetTitle(QStringLiteral("板一覧"));
  Get(FOptions.BBSBrowser().BoardListURL(), [this](const TBoardAnswer& a) {
    if (!a.Ok) {
      SetStatus(QStringLiteral("板一覧を読めませんでした (%1)").arg(a.Error));
      return;
    }
    const auto entries = ParseBoardMenu(a.Text);
    if (entries.empty()) {
      WriteLog(ltError, QStringLiteral("TBBSForm.ParseBoardList"), QStringLiteral("no boards"));
      SetStatus(QStringLiteral("板一覧に板がありません"));
      return;
    }
    ShowBoardTree(entries);
    QString text;
    // Written in the format LoadFiles reads, with categories included, because the order of the
    // lines is what places a board under its category.
    for (const TBoardMenuEntry& e : entries) text += e.Name + QLatin1Char('=') + e.Url + QLatin1Char('\n');
    WriteText(QDir(FFolder).filePath(QStringLiteral("BoardList.txt")), text);
    SetStatus(QStringLiteral("%1 板").arg(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.IsCategory(); })));
    emit AnswerShown();
  });
}

// The entries are flat and their order matters: a category takes in the boards that follow it
// until the next category, and boards ahead of the first one hang from the root. The copy in
// FBoardList is what BoardUrlOf searches later. Category rows get no address, so activating one
// opens nothing.
void TBBSForm::ShowBoardTree(const std::vector<TBoardMenuEntry>& entries) {
  FBoardList = entries;
  FBoardTree->clear();
  auto* root = new QTreeWidgetItem(FBoardTree, {QStringLiteral("板一覧")});
  QTreeWidgetItem* category = root;
  for (const TBoardMenuEntry& e : entries) {
    if (e.IsCategory()) {
      category = new QTreeWidgetItem(root, {e.Name});
    } else {
      auto* item = new QTreeWidgetItem(category, {e.Name});
      item->setData(0, Qt::UserRole, e.Url);
      item->setToolTip(0, e.Url);
    }
  }
  FBoardTree->expandAll();
}

void TBBSForm::OpenBoard(const QString& name, const QString& boardUrl, const QString& searchTitle) {
  FBoardName = name;
  FBoardUrl = boardUrl;
  FSearchTitle = searchTitle;
  // Cleared before the request, so that a failed download leaves an empty list and not the threads
  // of the board opened before.
  FThreads.clear();
  FThreadList->clear();
  ShowTab(tbThreads);
  SetTitle(QStringLiteral("スレ一覧: ") + name);
  Get(ThreadListUrl(boardUrl, FOptions.BBSBrowser().ThreadListURL()), [this](const TBoardAnswer& a) {
    if (!a.Ok) {
      SetStatus(QStringLiteral("スレ一覧を読めませんでした (%1)").arg(a.Error));
      return;
    }
    FThreads = ParseSubject(a.Text, FOptions.BBSBrowser().TitleMarkDomain());
    // Ranking has to happen before ShowThreads, which stores each thread's position in its row.
    // The title is used up here.
    if (!FSearchTitle.isEmpty()) {
      WriteDebug(PatternsText(SearchPatterns(FSearchTitle)));
      FThreads = RankThreads(std::move(FThreads), FSearchTitle);
      FSearchTitle.clear();
    }
    FFavorites.ApplyThreadList(BoardAlpha(FBoardUrl), FThreads);
    ShowThreads();
    SetStatus(QStringLiteral("%1 スレッド").arg(FThreads.size()));
    emit AnswerShown();
  });
}

// Also marks the threads that are among the favourites. The row index is what the activation
// handler uses to find the entry in FThreads.
void TBBSForm::ShowThreads() {
  FThreadList->clear();
  const QString alpha = BoardAlpha(FBoardUrl);
  for (size_t i = 0; i < FThreads.size(); ++i) {
    const TThreadEntry& t = FThreads[i];
    const bool favourite = FFavorites.FindThread(alpha, t.Key) >= 0;
    auto* item = new QListWidgetItem((favourite ? QStringLiteral("★ ") : QString()) + t.Title +
                                         QStringLiteral(" (%1)").arg(t.Count),
                                     FThreadList);
    item->setData(EntryRole, int(i));
  }
  FThreadList->scrollToTop();
}

// FBoardUrl must already name the thread's board, since the entry holds only the key within it;
// OpenFavorite sets it just before calling. RefreshCurrent and PostAnswer pass FThread's own
// value, so the argument may be the very object assigned to here.
void TBBSForm::OpenThread(const TThreadEntry& thread) {
  FThread = thread;
  FPosts.clear();
  FPostList->clear();
  ShowTab(tbPosts);
  SetTitle(QStringLiteral("レス一覧: ") + thread.Title);
  Get(DatUrl(FBoardUrl, thread.Key), [this](const TBoardAnswer& a) {
    if (!a.Ok) {
      SetStatus(QStringLiteral("スレッドを読めませんでした (%1)").arg(a.Error));
      emit AnswerShown();
      return;
    }
    ShowPosts(a.Text);
    emit AnswerShown();
  });
}

void TBBSForm::ShowPosts(const QString& datText) {
  FPosts = ParseDat(datText, FOptions.BBSBrowser().JumpURL());
  const QString alpha = BoardAlpha(FBoardUrl);
  // Looked up before Store overwrites it. With 120 posts read before and 150 now, the list is
  // filled with 120 as the old position, and 150 is stored for the next visit.
  const int readBefore = FReadPositions.Lookup(alpha, FThread->Key);
  QListWidgetItem* divider = FillPostList(FPostList, FPosts, readBefore);
  const int count = int(FPosts.size());
  // An empty result is not stored, so an answer without posts doesn't wipe the saved position.
  if (count > 0 && !FReadPositions.Store(alpha, FThread->Key, count))
    WriteLog(ltError, QStringLiteral("TBBSForm.SaveReadPosition"), FReadPositions.FileOf(alpha));
  FFavorites.MarkRead(alpha, FThread->Key, count);
  FThread->Count = count;
  SetStatus(QStringLiteral("%1 レス").arg(count));
  if (divider) QTimer::singleShot(500, FPostList, [list = FPostList, divider] { list->scrollToItem(divider, QAbstractItemView::PositionAtTop); });
}

void TBBSForm::OpenLink(const QString& url) {
  // Only web addresses go to the desktop's handler; nothing else from a post is opened.
  if (IsWebLink(url)) QDesktopServices::openUrl(QUrl(url));
}

void TBBSForm::PostMenu(const QPoint& at) {
  QListWidgetItem* item = FPostList->itemAt(at);
  if (!item) return;
  const int i = PostIndexOf(item);
  if (i < 0 || size_t(i) >= FPosts.size()) return;
  // A copy, because the menu runs its own event loop: the result timer can deliver an answer that
  // replaces FPosts while the menu is open.
  const TBoardPost post = FPosts[size_t(i)];
  QMenu menu(this);
  menu.addAction(QStringLiteral("IDをコピー"), this, [post] {
    // Takes the text after "ID:" up to the next space, so "x ID:Ab12 y" gives "Ab12". Without an
    // ID the clipboard is set to an empty text.
    const int id = post.Date.indexOf(QStringLiteral("ID:"));
    QApplication::clipboard()->setText(id < 0 ? QString() : post.Date.mid(id + 3).section(QLatin1Char(' '), 0, 0));
  });
  menu.addAction(QStringLiteral("本文をコピー"), this, [post] { QApplication::clipboard()->setText(post.BodyText()); });
  // Replying to post 15 inserts ">>15" and a line break into the editor.
  menu.addAction(QStringLiteral("返信"), this, [this, post] { ShowEditor(QStringLiteral(">>") + post.Number + QLatin1Char('\n')); });
  menu.addAction(QStringLiteral("投稿"), this, [this] { ShowEditor(); });
  menu.addAction(QStringLiteral("レスのURLをコピー"), this, [this, post] {
    QApplication::clipboard()->setText(ThreadPageUrl(FBoardUrl, FOptions.BBSBrowser().ResListURL(), FThread->Key) + post.Number);
  });
  QMenu* links = menu.addMenu(QStringLiteral("リンク(%1)").arg(i + 1));
  links->setEnabled(!post.Links.isEmpty());
  for (const QString& url : post.Links) links->addAction(url, this, [this, url] { OpenLink(url); });
  menu.exec(FPostList->viewport()->mapToGlobal(at));
}

// The insert goes in at the cursor and doesn't replace the draft, so references to several posts
// can be gathered in one text. A thread must be open, as SendPost takes the destination from it.
void TBBSForm::ShowEditor(const QString& insert) {
  if (!FThread) {
    SetStatus(QStringLiteral("スレッドを開いてから投稿してください"));
    return;
  }
  if (!insert.isEmpty()) FEditor->Body->insertPlainText(insert);
  ShowTab(tbEditor);
  FEditor->Body->setFocus();
}

void TBBSForm::SendPost() {
  // A round that exists is a round under way, so a second post can't start until PostAnswer has
  // released it.
  if (!FThread || FPostRound) return;
  if (FEditor->Body->toPlainText().trimmed().isEmpty()) {
    SetStatus(QStringLiteral("本文がありません"));
    return;
  }
  const QString url = BoardPostUrl(FBoardUrl, FOptions.BBSBrowser().PostURL());
  if (url.isEmpty()) {
    SetStatus(QStringLiteral("投稿先のアドレスがありません"));
    return;
  }
  // Created only after the checks above, because from here on the button stays disabled until
  // PostAnswer ends the round. It is a member since it has to outlive this call and keep its state
  // from one answer to the next.
  FPostRound = std::make_unique<TBoardPostRound>(
      url, BoardDir(FBoardUrl),
      BoardPostFields(FEditor->Name->text(), FEditor->Mail->text(), FEditor->Body->toPlainText(), BoardAlpha(FBoardUrl), FThread->Key),
      THtmlEncoding::heShiftJIS);
  FEditor->Send->setEnabled(false);
  Post(FPostRound->First(), [this](const TBoardAnswer& a) { PostAnswer(a); });
}

// Each answer goes to the round, which either returns a further step to send, whose answer comes
// back here, or nothing when the round is over.
void TBBSForm::PostAnswer(const TBoardAnswer& answer) {
  if (!FPostRound) return;
  if (const auto next = FPostRound->Next(answer)) {
    Post(*next, [this](const TBoardAnswer& a) { PostAnswer(a); });
    return;
  }
  // Moving the round out empties FPostRound, which lets SendPost run again, while the local
  // pointer keeps the log and the outcome readable until the signal is emitted.
  const std::unique_ptr<TBoardPostRound> round = std::move(FPostRound);
  FEditor->Send->setEnabled(true);
  FPostLog->setPlainText(round->Log().join(QLatin1Char('\n')));
  if (round->Succeeded()) {
    FEditor->Body->clear();
    SetStatus(QStringLiteral("書きこみました"));
    // The way back to the pages before the post is dropped; OpenThread then loads the thread
    // again, so that the new post can appear in it.
    FBackList.clear();
    OpenThread(*FThread);
  } else {
    // The text stays in the editor; the log shows what was sent and answered.
    WriteLog(ltError, QStringLiteral("TBBSForm.PostMessage"), round->Failure());
    ShowTab(tbPostLog);
    SetStatus(QStringLiteral("投稿できませんでした: ") + round->Failure() + QStringLiteral("（本文は投稿タブに残っています）"));
  }
  emit PostFinished(round->Succeeded());
}

// Favourites hold only the board's short key, so the address is looked up in the current board
// list. The result is empty when the list has no such board.
QString TBBSForm::BoardUrlOf(const QString& alpha) const {
  for (const TBoardMenuEntry& e : FBoardList)
    if (!e.IsCategory() && BoardAlpha(e.Url) == alpha) return e.Url;
  return {};
}

// Falls back to the short key when the board itself is not among the favourites, as can happen
// when only one of its threads was added.
QString TBBSForm::BoardNameOf(const QString& alpha) const {
  const int at = FFavorites.FindBoard(alpha);
  return at < 0 ? alpha : FFavorites.Entries()[size_t(at)].Name;
}

// What is added depends on the visible page: the board from the thread list, the thread from the
// post list. FPosts.size() passes on how many posts are loaded.
void TBBSForm::AddFavorite() {
  const QString alpha = BoardAlpha(FBoardUrl);
  if (FTabs->currentIndex() == tbThreads && !alpha.isEmpty()) {
    FFavorites.AddBoard(FBoardName, alpha);
  } else if (FTabs->currentIndex() == tbPosts && FThread && !alpha.isEmpty()) {
    FFavorites.AddThread(FBoardName, alpha, *FThread, int(FPosts.size()));
  } else {
    SetStatus(QStringLiteral("板かスレッドを開いてから登録してください"));
    return;
  }
  SaveFavorites();
  ShowFavorites();
  ShowTab(tbFavorites);
}

// Must run after each change to the order or number of entries, because the rows refer to them by
// index. A thread with 120 read and 5 unread posts shows "(120)" followed by the unread count of
// 5; zero counts are left out.
void TBBSForm::ShowFavorites() {
  FFavoriteList->clear();
  const auto& entries = FFavorites.Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const TFavoriteEntry& e = entries[i];
    QString text = e.IsThread ? QStringLiteral("    ") + e.Name : QStringLiteral("■ ") + e.Name;
    if (e.IsThread && e.ReadCount > 0) text += QStringLiteral(" (%1)").arg(e.ReadCount);
    if (e.IsThread && e.Unread > 0) text += QStringLiteral("  未読: %1").arg(e.Unread);
    auto* item = new QListWidgetItem(text, FFavoriteList);
    item->setData(EntryRole, int(i));
    if (e.Unread > 0) item->setForeground(QColor(0xC0, 0x30, 0x30));
  }
}

void TBBSForm::OpenFavorite(int index) {
  const auto& entries = FFavorites.Entries();
  if (index < 0 || size_t(index) >= entries.size()) return;
  const TFavoriteEntry e = entries[size_t(index)];
  const QString url = BoardUrlOf(e.Alpha);
  if (url.isEmpty()) {
    SetStatus(QStringLiteral("板一覧に %1 がありません（板一覧を更新してください）").arg(e.Alpha));
    return;
  }
  if (!e.IsThread) {
    OpenBoard(e.Name, url);
    return;
  }
  // OpenThread takes no board, so the board's name and address have to be in place before it is
  // called.
  FBoardName = BoardNameOf(e.Alpha);
  FBoardUrl = url;
  // The read count only stands in as the thread's post count until ShowPosts sets the number
  // really loaded.
  OpenThread({e.Key, e.Name, e.ReadCount});
}

void TBBSForm::FavoriteMenu(const QPoint& at) {
  QListWidgetItem* item = FFavoriteList->itemAt(at);
  if (!item) return;
  const int index = item->data(EntryRole).toInt();
  const TFavoriteEntry e = FFavorites.Entries()[size_t(index)];
  QMenu menu(this);
  if (e.IsThread) {
    menu.addAction(QStringLiteral("Webブラウザで開く"), this, [this, e] {
      OpenLink(ThreadPageUrl(BoardUrlOf(e.Alpha), FOptions.BBSBrowser().ResListURL(), e.Key));
    });
    menu.addAction(QStringLiteral("レス一覧を表示する"), this, [this, index] { OpenFavorite(index); });
    menu.addAction(QStringLiteral("次スレを検索する"), this, [this, e] {
      const QString url = BoardUrlOf(e.Alpha);
      // The favourite's own title becomes the search title, by which OpenBoard ranks the board's
      // threads.
      if (!url.isEmpty()) OpenBoard(BoardNameOf(e.Alpha), url, e.Name);
    });
  }
  menu.addAction(QStringLiteral("削除する"), this, [this, index] {
    if (QMessageBox::question(this, QStringLiteral("お気に入り"), QStringLiteral("削除しますか")) != QMessageBox::Yes) return;
    FFavorites.Remove(index);
    SaveFavorites();
    ShowFavorites();
  });
  menu.exec(FFavoriteList->viewport()->mapToGlobal(at));
}

// FRefreshQueue holds the boards whose answers are still awaited, and also serves as the guard
// against a second refresh. Boards without a known address are left out, since no request could be
// made for them.
void TBBSForm::RefreshFavorites() {
  if (!FRefreshQueue.empty()) return;  // a refresh is under way
  for (const QString& alpha : FFavorites.Boards())
    if (!BoardUrlOf(alpha).isEmpty()) FRefreshQueue.push_back(alpha);
  if (FRefreshQueue.empty()) {
    SetStatus(QStringLiteral("更新する板がありません"));
    return;
  }
  // One board after the other, each with its own request.
  for (const QString& alpha : FRefreshQueue) {
    Get(ThreadListUrl(BoardUrlOf(alpha), FOptions.BBSBrowser().ThreadListURL()), [this, alpha](const TBoardAnswer& a) {
      if (a.Ok) FFavorites.ApplyThreadList(alpha, ParseSubject(a.Text, FOptions.BBSBrowser().TitleMarkDomain()));
      // Done for failed answers too: a board left in the queue would block later refreshes. A
      // failed board keeps its former counts, and the last answer, whichever board it is for,
      // reports the end.
      FRefreshQueue.erase(std::find(FRefreshQueue.begin(), FRefreshQueue.end(), alpha));
      ShowFavorites();
      if (FRefreshQueue.empty()) {
        SetStatus(QStringLiteral("お気に入りを更新しました"));
        emit AnswerShown();
      }
    });
  }
}
