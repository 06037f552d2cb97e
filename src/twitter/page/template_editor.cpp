/*
 * Edits a post template as an ordered list of text items. Items come from two source lists, the
 * vocabulary of the post kind and a list of other items, and are added at the end of FTemplate,
 * where they can be deleted or moved. FTemplate itself is the only store: Items reads it out and
 * SetItems fills it. Each edit by the user ends in Changed.
 */
#include "twitter/page/template_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TTemplateEditor::TTemplateEditor(TPostKind kind, QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // Builds a caption row and hands the new button back through the reference, so the member is set
  // before the connects below use it.
  auto head = [this](const QString& caption, QPushButton*& button, const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, this));
    row->addStretch();
    button = new QPushButton(text, this);
    row->addWidget(button);
    return row;
  };
  FVocabulary = new QListWidget(this);
  FVocabulary->addItems(TemplateVocabulary(kind));
  FOthers = new QListWidget(this);
  FOthers->addItems(OtherItemCaptions());
  FOthers->setMaximumHeight(90);
  FTemplate = new QListWidget(this);
  grid->addLayout(head(QStringLiteral("基本情報"), FAdd, QStringLiteral("追加")), 0, 0);
  grid->addWidget(FVocabulary, 1, 0);
  grid->addLayout(head(QStringLiteral("その他"), FAddOther, QStringLiteral("追加")), 2, 0);
  grid->addWidget(FOthers, 3, 0);
  auto* right = new QHBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("選択された項目"), this));
  right->addStretch();
  FDelete = new QPushButton(QStringLiteral("削除"), this);
  FUp = new QPushButton(QStringLiteral("↑"), this);
  FDown = new QPushButton(QStringLiteral("↓"), this);
  FUp->setToolTip(QStringLiteral("上へ移動"));
  FDown->setToolTip(QStringLiteral("下へ移動"));
  for (QPushButton* b : {FDelete, FUp, FDown}) right->addWidget(b);
  grid->addLayout(right, 0, 1);
  grid->addWidget(FTemplate, 1, 1, 3, 1);
  for (QListWidget* list : {FVocabulary, FTemplate}) list->setMinimumHeight(120);

  // Cancelling gives an empty text, which the caller treats like an empty entry: nothing is added.
  AskText = [this] {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("文字列の入力"), QStringLiteral("追加する文字列"),
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? text : QString();
  };
  connect(FAdd, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = FVocabulary->currentItem()) Append(item->text());
  });
  // Row 0 is the free text, which is asked for and put in brackets, so abc becomes [abc]. The
  // other rows have a fixed token.
  connect(FAddOther, &QPushButton::clicked, this, [this] {
    const int row = FOthers->currentRow();
    if (row < 0) return;
    if (row > 0) return Append(OtherItemToken(row));
    const QString text = AskText ? AskText() : QString();
    if (!text.isEmpty()) Append(QLatin1Char('[') + text + QLatin1Char(']'));
  });
  connect(FDelete, &QPushButton::clicked, this, [this] {
    if (FTemplate->currentRow() < 0) return;
    // takeItem gives up ownership, so the item has to be deleted here.
    delete FTemplate->takeItem(FTemplate->currentRow());
    emit Changed();
  });
  connect(FUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(FDown, &QPushButton::clicked, this, [this] { Move(1); });
}

QStringList TTemplateEditor::Items() const {
  QStringList items;
  for (int i = 0; i < FTemplate->count(); ++i) items << FTemplate->item(i)->text();
  return items;
}

// Emits no Changed, so filling the editor from code isn't taken for an edit.
void TTemplateEditor::SetItems(const QStringList& items) {
  FTemplate->clear();
  FTemplate->addItems(items);
}

void TTemplateEditor::Append(const QString& item) {
  FTemplate->addItem(item);
  // Selecting the new item lets the move and delete buttons act on it at once.
  FTemplate->setCurrentRow(FTemplate->count() - 1);
  emit Changed();
}

// Both checks are needed: with no selection, row is -1 and a step of 1 would give 0, a valid
// target. With 3 items, moving row 2 down gives 3 and is ignored. After takeItem the later items
// slide up, so inserting at "to" lands just past the neighbour.
void TTemplateEditor::Move(int step) {
  const int row = FTemplate->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= FTemplate->count()) return;
  QListWidgetItem* item = FTemplate->takeItem(row);
  FTemplate->insertItem(to, item);
  FTemplate->setCurrentRow(to);
  emit Changed();
}
