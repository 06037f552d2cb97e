/*
 * Builds the widgets for showing and writing posts. Each list item carries a number under
 * PostRole: the post's index in the vector the list was filled from, or -1 for a divider.
 * PostIndexOf() reads it back, so a caller must keep that vector unchanged for as long as the
 * items are shown.
 */
#include "post_view.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int PostRole = Qt::UserRole;

void UseJapaneseFont(QWidget* widget) {
  QFont font = widget->font();
  // A font whose family already covers Japanese is kept, and so is the current one when the system
  // has no Japanese family at all.
  if (QFontDatabase::writingSystems(font.family()).contains(QFontDatabase::Japanese)) return;
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  if (families.isEmpty()) return;
  // The first Japanese family serves unless one with "Sans" or "Gothic" in its name is found.
  QString chosen = families.first();
  for (const QString& f : families)
    if (f.contains(QLatin1String("Sans")) || f.contains(QLatin1String("Gothic"))) {
      chosen = f;
      break;
    }
  font.setFamilies({chosen});
  widget->setFont(font);
}

QListWidgetItem* AddDivider(QListWidget* list, const QString& text) {
  auto* item = new QListWidgetItem(text, list);
  item->setData(PostRole, -1);
  item->setTextAlignment(Qt::AlignCenter);
  item->setForeground(Qt::darkGray);
  return item;
}

}  // namespace

QListWidget* NewPostList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setWordWrap(true);
  list->setAlternatingRowColors(true);
  list->setTextElideMode(Qt::ElideNone);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  UseJapaneseFont(list);
  return list;
}

QListWidgetItem* FillPostList(QListWidget* list, const std::vector<TBoardPost>& posts, int readBefore) {
  list->clear();
  QListWidgetItem* divider = nullptr;
  for (size_t i = 0; i < posts.size(); ++i) {
    const TBoardPost& p = posts[i];
    auto* item = new QListWidgetItem(p.Number + QStringLiteral(": ") + p.Caption() + QLatin1Char('\n') + p.BodyText(), list);
    item->setData(PostRole, int(i));
    // With readBefore 10 and posts 1 to 12 the divider follows post 10; with posts 1 to 10 nothing
    // new follows, so there is none. A number that does not parse becomes 0 and cannot match, as
    // readBefore must be above 0.
    if (readBefore > 0 && p.Number.toInt() == readBefore && i + 1 < posts.size())
      divider = AddDivider(list, QStringLiteral("---- 以上、既読 ----"));
  }
  AddDivider(list, QStringLiteral("---- スレッドの終わり ----"));
  return divider;
}

// A null item, which a list returns for an empty spot, counts as a divider.
int PostIndexOf(const QListWidgetItem* item) { return item ? item->data(PostRole).toInt() : -1; }

QPushButton* NewBarButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  // In a dialog an auto-default button would be pressed by Enter.
  b->setAutoDefault(false);
  // The text's width is ignored, so a row of buttons can shrink with a narrow page.
  b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  return b;
}

TPostEditor::TPostEditor(const QString& mail, QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setContentsMargins(2, 2, 2, 2);
  Name = new QLineEdit(this);
  Name->setPlaceholderText(QStringLiteral("名前"));
  Mail = new QLineEdit(mail, this);
  Mail->setPlaceholderText(QStringLiteral("メール"));
  Body = new QPlainTextEdit(this);
  form->addRow(QStringLiteral("名前"), Name);
  form->addRow(QStringLiteral("メール"), Mail);
  form->addRow(Body);
  auto* buttons = new QHBoxLayout;
  Send = NewBarButton(QStringLiteral("送信"), this);
  auto* clear = NewBarButton(QStringLiteral("クリア"), this);
  Discard = NewBarButton(QStringLiteral("破棄"), this);
  connect(clear, &QPushButton::clicked, Body, &QPlainTextEdit::clear);
  // Discard does the same as clear here; it is a public member so that the page can connect a
  // further step, such as leaving the editor.
  connect(Discard, &QPushButton::clicked, Body, &QPlainTextEdit::clear);
  buttons->addWidget(Send);
  buttons->addWidget(clear);
  buttons->addWidget(Discard);
  form->addRow(buttons);
}

void TPostEditor::SetText(const QString& name, const QString& mail, const QString& body) {
  Name->setText(name);
  Mail->setText(mail);
  Body->setPlainText(body);
}
