#pragma once
// What both board pages show the same way: the list of posts as plain text with its dividers, the
// post editor, and their buttons.

#include <QWidget>
#include <vector>

#include "board/board_parse.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// A word-wrapped list in a font with Japanese glyphs of its own (with a fallback font for them
// the list measures wrapped items by the first font and cuts their last line).
QListWidget* NewPostList(QWidget* parent);
// One item per post ("number: caption", then the body), the divider "---- 以上、既読 ----" after the
// post numbered readBefore when more follow, and "---- スレッドの終わり ----" at the end. The read
// divider, or null.
QListWidgetItem* FillPostList(QListWidget* list, const std::vector<TBoardPost>& posts, int readBefore);
// The post an item shows, as an index into the posts; -1 for a divider.
int PostIndexOf(const QListWidgetItem* item);
QPushButton* NewBarButton(const QString& text, QWidget* parent);

// Name, mail and body with send, clear and discard; clear and discard empty the body.
class TPostEditor : public QWidget {
 public:
  TPostEditor(const QString& mail, QWidget* parent);
  void SetText(const QString& name, const QString& mail, const QString& body);
  QLineEdit* Name = nullptr;
  QLineEdit* Mail = nullptr;
  QPlainTextEdit* Body = nullptr;
  QPushButton* Send = nullptr;
  QPushButton* Discard = nullptr;
};
