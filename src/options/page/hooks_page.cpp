/*
 * Keeps a private copy of the hook list in FActions, where each index matches the row number in
 * FList. Choosing a row copies its action into the editor through ShowAction, and a user edit
 * copies the whole editor back through EditorChanged; FLoading stops the first from setting off
 * the second. Adding and removing change FActions before FList, because the list's row signal
 * makes ShowAction read FActions at once. Apply hands the edits on, while TestClick sends the
 * current action to the runner with its edits not yet applied.
 */
#include "options/page/hooks_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "hooks/hook_runner.h"

namespace {
// Arguments as typed: split like a command line ("…" and '…' keep spaces), no shell runs them.
QString JoinArguments(const QStringList& args) {
  // An argument that holds white space or a quote is put in quotes, and a quote inside it is
  // tripled, which QProcess::splitCommand in EditorChanged reads as one literal quote. So a"b is
  // shown as "a"""b" and splits back to a"b.
  QStringList quoted;
  for (const QString& a : args)
    quoted << (a.isEmpty() || a.contains(QRegularExpression(QStringLiteral("[\\s\"']")))
                   ? QLatin1Char('"') + QString(a).replace(QLatin1Char('"'), QStringLiteral("\"\"\"")) + QLatin1Char('"')
                   : a);
  return quoted.join(QLatin1Char(' '));
}

QToolButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  return b;
}
}  // namespace

THooksPage::THooksPage(QWidget* parent) : QWidget(parent) {
  // The list above the editor, all in a scroll area: the window is often narrow.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  scroll->setWidget(content);
  auto* column = new QVBoxLayout(content);
  auto* intro = new QLabel(QStringLiteral("イベントのときにプログラムを実行するか、Web アドレスへ JSON を POST します"), content);
  intro->setWordWrap(true);
  column->addWidget(intro);

  FList = new QListWidget(content);
  FList->setMaximumHeight(90);
  column->addWidget(FList);
  auto* listButtons = new QHBoxLayout();
  FAdd = Button(QStringLiteral("追加"), content);
  FRemove = Button(QStringLiteral("削除"), content);
  listButtons->addWidget(FAdd);
  listButtons->addWidget(FRemove);
  listButtons->addStretch();
  column->addLayout(listButtons);

  FEditor = new QWidget(content);
  auto* form = new QFormLayout(FEditor);
  FName = new QLineEdit(FEditor);
  form->addRow(QStringLiteral("名前"), FName);
  FType = new QComboBox(FEditor);
  // ShowAction uses the action's Type as the index here and EditorChanged casts the index back, so
  // the captions must keep the order of THookAction::TType.
  FType->addItems({QStringLiteral("プログラムを実行"), QStringLiteral("HTTP POST (JSON)")});
  form->addRow(QStringLiteral("動作"), FType);
  auto* programRow = new QHBoxLayout();
  FProgram = new QLineEdit(FEditor);
  FProgram->setPlaceholderText(QStringLiteral("/usr/bin/notify-send"));
  auto* browse = Button(QStringLiteral("参照"), FEditor);
  programRow->addWidget(FProgram, 1);
  programRow->addWidget(browse);
  form->addRow(QStringLiteral("プログラム"), programRow);
  FArguments = new QLineEdit(FEditor);
  FArguments->setPlaceholderText(QStringLiteral("\"緊急地震速報\" \"予想震度が出ました\""));
  FArguments->setToolTip(QStringLiteral("空白で区切ります。空白を含む引数は \"…\" で囲みます。シェルは使いません。"));
  form->addRow(QStringLiteral("引数"), FArguments);
  FUrl = new QLineEdit(FEditor);
  FUrl->setPlaceholderText(QStringLiteral("https://"));
  form->addRow(QStringLiteral("アドレス"), FUrl);
  FTimeout = new QSpinBox(FEditor);
  FTimeout->setRange(1, THookAction::MaxTimeoutSec);
  FTimeout->setSuffix(QStringLiteral(" 秒"));
  form->addRow(QStringLiteral("時間切れ"), FTimeout);
  auto* kinds = new QGridLayout();
  for (int k = 0; k < HookKindCount; ++k) {
    FKinds[k] = new QCheckBox(HookKindCaption(THookKind(k)), FEditor);
    FKinds[k]->setToolTip(HookKindName(THookKind(k)));
    kinds->addWidget(FKinds[k], k, 0);
    connect(FKinds[k], &QCheckBox::toggled, this, &THooksPage::EditorChanged);
  }
  form->addRow(QStringLiteral("イベント"), kinds);
  FTest = Button(QStringLiteral("テスト"), FEditor);
  FTest->setToolTip(QStringLiteral("見本のイベントで一度実行します"));
  form->addRow(QString(), FTest);
  column->addWidget(FEditor);

  FMessage = new QLabel(content);
  FMessage->setTextFormat(Qt::PlainText);
  FMessage->setWordWrap(true);
  column->addWidget(FMessage);
  column->addStretch();

  // textEdited fires for typing but not for setText, so filling these fields from code is not
  // taken for an edit. The signals of the other fields fire in both cases and depend on FLoading.
  for (QLineEdit* e : {FName, FProgram, FArguments, FUrl}) connect(e, &QLineEdit::textEdited, this, &THooksPage::EditorChanged);
  connect(FType, &QComboBox::currentIndexChanged, this, &THooksPage::EditorChanged);
  connect(FTimeout, &QSpinBox::valueChanged, this, &THooksPage::EditorChanged);
  connect(FList, &QListWidget::currentRowChanged, this, &THooksPage::ShowAction);
  connect(FAdd, &QToolButton::clicked, this, &THooksPage::AddClick);
  connect(FRemove, &QToolButton::clicked, this, &THooksPage::RemoveClick);
  connect(FTest, &QToolButton::clicked, this, &THooksPage::TestClick);
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("プログラム"), FProgram->text());
    if (path.isEmpty()) return;
    FProgram->setText(path);
    // setText does not emit textEdited, so the chosen path has to be passed on by hand.
    EditorChanged();
  });
  Load();
}

QString THooksPage::Message() const { return FMessage->text(); }

void THooksPage::Load() {
  THookRunner* runner = HookRunner();
  // ShowList takes the list by value, so the page edits its own copy and the runner's list stays
  // as it is until Apply. Edits not yet applied are dropped.
  ShowList(runner ? *runner->Actions() : LoadHookActions(HookFilePath()));
}

// FActions is emptied too, so an Apply after this stores an empty list.
void THooksPage::Clear() { ShowList({}); }

bool THooksPage::Apply() {
  // All actions are checked before anything is written, so one that cannot run leaves both the
  // file and the runner's list unchanged.
  for (size_t i = 0; i < FActions.size(); ++i) {
    const QString problem = FActions[i].Problem();
    if (problem.isEmpty()) continue;
    FList->setCurrentRow(int(i));
    FMessage->setText(QStringLiteral("「%1」: %2").arg(FActions[i].Name, problem));
    return false;
  }
  // The file comes first: when saving fails, the runner keeps its old list and the edits stay on
  // the page for another try.
  if (!SaveHookActions(HookFilePath(), FActions)) {
    FMessage->setText(QStringLiteral("設定を保存できませんでした"));
    return false;
  }
  if (THookRunner* runner = HookRunner()) runner->SetActions(FActions);
  FMessage->clear();
  return true;
}

void THooksPage::ShowList(THookActions actions) {
  FActions = std::move(actions);
  FLoading = true;
  FList->clear();
  for (const THookAction& a : FActions) FList->addItem(a.Name);
  FLoading = false;
  FMessage->clear();
  FList->setCurrentRow(FActions.empty() ? -1 : 0);
  // setCurrentRow signals only when the row changes. With an empty list it stays at -1, so this
  // call is what disables the editor and the remove button.
  ShowAction(FList->currentRow());
}

void THooksPage::ShowAction(int row) {
  const bool valid = row >= 0 && row < int(FActions.size());
  FEditor->setEnabled(valid);
  FRemove->setEnabled(valid);
  const THookAction a = valid ? FActions[size_t(row)] : THookAction{};
  // Setting the combo box, the spin box or a check box emits its change signal at once. Without
  // the flag, EditorChanged would run while the later fields still show the previous action, and
  // would write those old values into this one.
  FLoading = true;
  FName->setText(a.Name);
  FType->setCurrentIndex(a.Type);
  FProgram->setText(a.Path);
  FArguments->setText(JoinArguments(a.Arguments));
  FUrl->setText(a.Url);
  FTimeout->setValue(a.TimeoutSec);
  for (int k = 0; k < HookKindCount; ++k) FKinds[k]->setChecked(a.Wants(THookKind(k)));
  EnableTypeFields(a.Type);
  FLoading = false;
}

void THooksPage::EnableTypeFields(THookAction::TType type) {
  const bool post = type == THookAction::Post;
  FProgram->setEnabled(!post);
  FArguments->setEnabled(!post);
  FUrl->setEnabled(post);
}

void THooksPage::EditorChanged() {
  const int row = FList->currentRow();
  if (FLoading || row < 0 || row >= int(FActions.size())) return;
  THookAction& a = FActions[size_t(row)];
  a.Name = FName->text();
  a.Type = THookAction::TType(FType->currentIndex());
  a.Path = FProgram->text().trimmed();
  a.Arguments = QProcess::splitCommand(FArguments->text());
  a.Url = FUrl->text().trimmed();
  a.TimeoutSec = FTimeout->value();
  for (int k = 0; k < HookKindCount; ++k) a.SetWants(THookKind(k), FKinds[k]->isChecked());
  FList->item(row)->setText(a.Name);
  EnableTypeFields(a.Type);
  emit Changed();
}

void THooksPage::AddClick() {
  THookAction a;
  // With two actions present the new one is called 動作3. After a removal a name can occur twice,
  // which does not matter here because the page finds actions by row.
  a.Name = QStringLiteral("動作%1").arg(FActions.size() + 1);
  for (THookKind k : {hkEEWFirst, hkEEWWarning}) a.SetWants(k, true);
  FActions.push_back(a);
  FList->addItem(a.Name);
  FList->setCurrentRow(int(FActions.size()) - 1);
  emit Changed();
}

void THooksPage::RemoveClick() {
  const int row = FList->currentRow();
  if (row < 0 || row >= int(FActions.size())) return;
  FActions.erase(FActions.begin() + row);
  delete FList->takeItem(row);
  // Removing the current item can signal a row number that still counts the removed item, and
  // ShowAction would then show the wrong neighbour. This call uses the final row, or -1 when the
  // list is empty.
  ShowAction(FList->currentRow());
  emit Changed();
}

void THooksPage::TestClick() {
  const int row = FList->currentRow();
  THookRunner* runner = HookRunner();
  if (row < 0 || row >= int(FActions.size()) || !runner) return;
  const THookAction& a = FActions[size_t(row)];
  if (const QString problem = a.Problem(); !problem.isEmpty()) {
    FMessage->setText(problem);
    return;
  }
  FMessage->setText(QStringLiteral("「%1」をテストしています…").arg(a.Name));
  // The result comes on the runner's thread; the page may be gone by then.
  QPointer<THooksPage> self(this);
  runner->Test(a, [self, name = a.Name](const THookResult& r) {
    // Queued to the application object, so that the test of self and the label update run on the
    // GUI thread, where the page is also deleted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, name, r] {
          if (!self) return;
          self->FMessage->setText(QStringLiteral("「%1」: %2 (%3)")
                                      .arg(name, r.Ok ? QStringLiteral("成功") : QStringLiteral("失敗"), r.Detail));
          emit self->Tested(r.Ok, r.Detail);
        },
        Qt::QueuedConnection);
  });
}
