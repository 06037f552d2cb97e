#pragma once
// TBBSForm: the board browser page. Tabs: the board tree, a board's thread list, a thread's
// posts (plain text), the favourites with unread counts, the post editor and the post log. All
// traffic goes through one THTTPThread (Shift-JIS); a 100 ms timer hands its answers back here.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "board/board_favorites.h"
#include "board/board_parse.h"
#include "board/board_post.h"
#include "board/http_thread.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class TOptions;
class TPostEditor;

// The connection settings of both board pages (the board browser's section).
TBoardConnection BoardConnection(TOptions& options);

class TBBSForm : public QWidget {
  Q_OBJECT
 public:
  enum TTab { tbBoards, tbThreads, tbPosts, tbFavorites, tbEditor, tbPostLog, tbCount };
  // The time after which a request still running is reported.
  static constexpr int BusyLimitMs = 30'000;

  // bbsFolder: where "BoardList.txt", "Favorite.txt" and "Log/" lie.
  TBBSForm(TOptions& options, QString bbsFolder, QWidget* parent = nullptr);
  ~TBBSForm() override;

  void RefreshBoardList();
  // thread title: rank the list for the next thread of that title (empty: no search).
  void OpenBoard(const QString& name, const QString& boardUrl, const QString& searchTitle = QString());
  void OpenThread(const TThreadEntry& thread);
  void AddFavorite();
  void RefreshFavorites();
  void ShowEditor(const QString& insert = QString());
  void SendPost();
  void Back();

  // For tests and the page's own status line.
  int CurrentTab() const;
  const std::vector<TBoardPost>& Posts() const { return FPosts; }
  const std::vector<TThreadEntry>& Threads() const { return FThreads; }
  const TBoardFavorites& Favorites() const { return FFavorites; }
  QString StatusText() const;
  QString EditorBody() const;
  void SetEditor(const QString& name, const QString& mail, const QString& body);
  QString PostLogText() const;
  bool Busy() const;
  QListWidget* PostList() const { return FPostList; }

 signals:
  // A post round ended (true: written).
  void PostFinished(bool written);
  // An answer was shown.
  void AnswerShown();

 private:
  void ShowTab(TTab tab, bool remember = true);
  void Get(const QString& url, std::function<void(const TBoardAnswer&)> done);
  void Post(const TPostStep& step, std::function<void(const TBoardAnswer&)> done);
  void SetStatus(const QString& text);
  void SetTitle(const QString& text);
  void ShowBoardTree(const std::vector<TBoardMenuEntry>& entries);
  void ShowThreads();
  void ShowPosts(const QString& datText);
  void ShowFavorites();
  void PostAnswer(const TBoardAnswer& answer);
  void PostMenu(const QPoint& at);
  void FavoriteMenu(const QPoint& at);
  void OpenFavorite(int index);
  void OpenLink(const QString& url);
  QString BoardUrlOf(const QString& alpha) const;
  QString BoardNameOf(const QString& alpha) const;
  void LoadFiles();
  void SaveFavorites() const;
  void RefreshCurrent();

  TOptions& FOptions;
  const QString FFolder;
  std::unique_ptr<THTTPThread> FHTTPAccess;
  QTimer* FResultTimer = nullptr;
  qint64 FBusySince = -1;
  std::vector<TTab> FBackList;
  std::vector<TBoardMenuEntry> FBoardList;
  TBoardFavorites FFavorites;
  TReadPositions FReadPositions;
  QString FBoardName, FBoardUrl, FSearchTitle;
  std::vector<TThreadEntry> FThreads;
  std::optional<TThreadEntry> FThread;
  std::vector<TBoardPost> FPosts;
  std::unique_ptr<TBoardPostRound> FPostRound;
  std::vector<QString> FRefreshQueue;  // boards of the favourites refresh still to fetch

  QLabel* FTitle = nullptr;
  QLabel* FStatus = nullptr;
  QStackedWidget* FTabs = nullptr;
  QTreeWidget* FBoardTree = nullptr;
  QListWidget* FThreadList = nullptr;
  QListWidget* FPostList = nullptr;
  QListWidget* FFavoriteList = nullptr;
  TPostEditor* FEditor = nullptr;
  QPlainTextEdit* FPostLog = nullptr;
};
