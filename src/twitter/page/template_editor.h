#pragma once
// TTemplateEditor: one post template on the "Twitter 設定" page: the kind's vocabulary
// ("基本情報") and the other items ("その他") on the left, each with "追加", the template
// ("選択された項目") on the right with "削除", move up and move down.

#include <QStringList>
#include <QWidget>

#include "twitter/tweet_template.h"

class QListWidget;
class QPushButton;

class TTemplateEditor : public QWidget {
  Q_OBJECT
 public:
  explicit TTemplateEditor(TPostKind kind, QWidget* parent = nullptr);

  QStringList Items() const;
  void SetItems(const QStringList& items);

  QListWidget* Vocabulary() const { return FVocabulary; }
  QListWidget* Others() const { return FOthers; }
  QListWidget* Template() const { return FTemplate; }
  QPushButton* AddButton() const { return FAdd; }
  QPushButton* AddOtherButton() const { return FAddOther; }
  QPushButton* DeleteButton() const { return FDelete; }
  QPushButton* UpButton() const { return FUp; }
  QPushButton* DownButton() const { return FDown; }
  // Asks for the free text of "文字列"; replaceable for tests. Empty or cancelled: nothing added.
  std::function<QString()> AskText;

 signals:
  void Changed();

 private:
  void Append(const QString& item);
  void Move(int step);

  QListWidget* FVocabulary;
  QListWidget* FOthers;
  QListWidget* FTemplate;
  QPushButton* FAdd;
  QPushButton* FAddOther;
  QPushButton* FDelete;
  QPushButton* FUp;
  QPushButton* FDown;
};
