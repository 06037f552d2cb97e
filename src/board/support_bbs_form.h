#pragma once
// TSupportBBSForm: the support board page. One thread of a board read in raw mode (EUC-JP), its
// posts as plain text, a post editor and the server's answer. The user enters the thread's
// raw-mode address and switches the page on; nothing is fetched before that.

#include <QWidget>
#include <memory>
#include <vector>

#include "board/board_parse.h"
#include "board/board_post.h"
#include "board/http_thread.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class TOptions;
class TPostEditor;

class TSupportBBSForm : public QWidget {
  Q_OBJECT
 public:
  enum TTab { tsPosts, tsEditor, tsAnswer };

  explicit TSupportBBSForm(TOptions& options, QWidget* parent = nullptr);
  ~TSupportBBSForm() override;

  // Stores the address and the switch from the page's fields.
  void ApplyAddress();
  void Refresh();
  void SendPost();

  int CurrentTab() const;
  const std::vector<TBoardPost>& Posts() const { return FPosts; }
  QString StatusText() const;
  QString EditorBody() const;
  QString AnswerText() const;
  void SetEditor(const QString& name, const QString& mail, const QString& body);
  void SetAddress(const QString& url, bool enabled);
  bool Busy() const;
  QListWidget* PostList() const { return FList; }

 signals:
  void PostFinished(bool written);
  void AnswerShown();
  // The back button: the main window returns to its previous page.
  void BackRequested();

 private:
  void ShowPosts(const QString& text);
  void Send(const TPostStep& step);
  void PostAnswer(const TBoardAnswer& answer);
  void SetStatus(const QString& text);
  bool Ready();

  TOptions& FOptions;
  std::unique_ptr<THTTPThread> FHTTPAccess;
  QTimer* FResultTimer = nullptr;
  std::vector<TBoardPost> FPosts;
  std::unique_ptr<TBoardPostRound> FPostRound;

  QLineEdit* FAddress = nullptr;
  QCheckBox* FEnabled = nullptr;
  QLabel* FStatus = nullptr;
  QStackedWidget* FTabs = nullptr;
  QListWidget* FList = nullptr;
  TPostEditor* FEditor = nullptr;
  QPlainTextEdit* FAnswer = nullptr;
};
