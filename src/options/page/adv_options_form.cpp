#include "options/page/adv_options_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/log.h"
#include "common/platform.h"
#include "locate/handoff.h"
#include "locate/web_answers.h"
#include "options/options.h"
#include "options/page/click_gated.h"
#include "options/page/hooks_page.h"

namespace {
const char* const LevelNames[] = {"現在地に警報", "任意エリアに警報", "現在地の予想震度", "任意エリアの最大震度", "マグニチュード",
                                  "その他の緊急地震速報"};
const char* const VoiceItems[] = {"警報音", "通知音", "報番号", "震央名", "マグニチュード", "最大震度", "現在地の予想震度",
                                  "深さ", "猶予時間", "状況情報", "ユーザー音源1", "ユーザー音源2"};
enum TLocationRow { lrPrefecture, lrCity, lrAreaName, lrAreaCode, lrLongitude, lrLatitude, lrAmpFactor };

// A stored voice list: entries each followed by the two characters "\n".
QStringList VoiceEntries(const QString& stored) {
  QStringList entries = stored.split(QStringLiteral("\\n"));
  if (!entries.isEmpty() && entries.back().isEmpty()) entries.removeLast();
  return entries;
}

QString Number(double value) { return QString::number(value, 'f', 4); }

// A number as typed: "." always works (the hand-off writes it), the user's own separator too.
std::optional<double> ParseNumber(const QString& text) {
  bool ok = false;
  const QString t = text.trimmed();
  double v = QLocale::c().toDouble(t, &ok);
  if (!ok) v = QLocale().toDouble(t, &ok);
  return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QToolButton* BarButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}
}  // namespace

TAdvOptionsForm::TAdvOptionsForm(TOptions& options, QWidget* parent)
    : QWidget(parent), FOptions(options), FRunProgram([](const QString& path) { return RunProgram(path); }) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  FPageBar = new QWidget(this);
  auto* bar = new QHBoxLayout(FPageBar);
  FPageGroup = new QButtonGroup(this);
  const struct {
    const char* text;
    TPage page;
  } pages[] = {{"現在地", pgLocation}, {"通知", pgNotification}, {"地図", pgMap}, {"フック", pgHooks}};
  for (const auto& p : pages) {
    auto* b = new QToolButton(FPageBar);
    b->setText(QString::fromUtf8(p.text));
    b->setCheckable(true);
    FPageGroup->addButton(b, p.page);
    bar->addWidget(b);
  }
  bar->addStretch();
  outer->addWidget(FPageBar);
  connect(FPageGroup, &QButtonGroup::idClicked, this, [this](int id) { ShowPage(TPage(id)); });

  FPages = new QStackedWidget(this);
  FPages->addWidget(BuildNotificationPage());
  FPages->addWidget(BuildLocationPage());
  FPages->addWidget(BuildMapPage());
  FHooksPage = new THooksPage(this);
  connect(FHooksPage, &THooksPage::Changed, this, &TAdvOptionsForm::CtrlChanged);
  FPages->addWidget(FHooksPage);
  outer->addWidget(FPages, 1);

  auto* bottom = new QWidget(this);
  auto* bl = new QHBoxLayout(bottom);
  bl->addWidget(new QLabel(QStringLiteral("基本的な設定"), bottom));
  bl->addStretch();
  FApplyButton = BarButton(QStringLiteral("適用"), QStringLiteral("変更を適用する"), bottom);
  FCancelButton = BarButton(QStringLiteral("取消"), QStringLiteral("変更を取り消す"), bottom);
  FDefaultButton = BarButton(QStringLiteral("既定値"), QStringLiteral("デフォルト値に設定する"), bottom);
  for (QToolButton* b : {FApplyButton, FCancelButton, FDefaultButton}) bl->addWidget(b);
  connect(FApplyButton, &QToolButton::clicked, this, &TAdvOptionsForm::ApplyClick);
  connect(FCancelButton, &QToolButton::clicked, this, &TAdvOptionsForm::CancelClick);
  connect(FDefaultButton, &QToolButton::clicked, this, &TAdvOptionsForm::DefaultClick);
  outer->addWidget(bottom);

  FLevelBox->InitValue(5);
  LevelChanged(5);
  SetLocationOptions(false);
  SetMapOptions(false);
  SetModified(false);
  FPageGroup->button(pgNotification)->setChecked(true);
  FPages->setCurrentIndex(pgNotification);
}

TAdvOptionsForm::~TAdvOptionsForm() = default;

QAbstractButton* TAdvOptionsForm::ApplyButton() const { return FApplyButton; }
QAbstractButton* TAdvOptionsForm::CancelButton() const { return FCancelButton; }
QAbstractButton* TAdvOptionsForm::DefaultButton() const { return FDefaultButton; }
QAbstractButton* TAdvOptionsForm::PageButton(TPage page) const { return FPageGroup->button(page); }
QAbstractButton* TAdvOptionsForm::ToolButton() const { return FToolButton; }
QAbstractButton* TAdvOptionsForm::PasteButton() const { return FPasteButton; }
TAdvOptionsForm::TPage TAdvOptionsForm::CurrentPage() const { return TPage(FPages->currentIndex()); }
QString TAdvOptionsForm::LocationMessage() const { return FLocationMessage->text(); }
QCheckBox* TAdvOptionsForm::MapCheckBox(int index) const { return index >= 0 && index < 5 ? FMapChecks[index] : nullptr; }

QString TAdvOptionsForm::HelperProgramPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/SorivaHelper");
}

void TAdvOptionsForm::ShowPage(TPage page) {
  if (FApplyButton->isEnabled()) return;  // pending edits: apply or cancel first
  FPages->setCurrentIndex(page);
  FPageGroup->button(page)->setChecked(true);
}

void TAdvOptionsForm::SetModified(bool pending) {
  FApplyButton->setEnabled(pending);
  FCancelButton->setEnabled(pending);
  FPageBar->setEnabled(!pending);
}

void TAdvOptionsForm::CtrlChanged() {
  if (!FLoading) SetModified(true);
}

void TAdvOptionsForm::ApplyClick() {
  switch (CurrentPage()) {
    case pgNotification: SaveNotificationOptions(FLevel); break;
    case pgLocation:
      if (!SaveLocationOptions()) return;  // the page names the row; the edits stay pending
      break;
    case pgMap: SaveMapOptions(); break;
    case pgHooks:
      if (!FHooksPage->Apply()) return;  // the page names the action; the edits stay pending
      break;
  }
  FOptions.Publish();
  FOptions.Save();
  SetModified(false);
  if (CurrentPage() == pgMap) emit MapRedrawRequested();
  emit Applied();
}

void TAdvOptionsForm::CancelClick() {
  switch (CurrentPage()) {
    case pgNotification: SetNotificationOptions(FLevel, false); break;
    case pgLocation: SetLocationOptions(false); break;
    case pgMap: SetMapOptions(false); break;
    case pgHooks: FHooksPage->Load(); break;
  }
  SetModified(false);
}

void TAdvOptionsForm::DefaultClick() {
  switch (CurrentPage()) {
    case pgNotification: SetNotificationOptions(FLevel, true); break;
    case pgLocation: SetLocationOptions(true); break;
    case pgMap: SetMapOptions(true); break;
    case pgHooks: FHooksPage->Clear(); break;
  }
  SetModified(true);
}

// ---- Notification ----

QWidget* TAdvOptionsForm::BuildNotificationPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  FLevelBox = new TComboBoxEx(page);
  FLevelBox->setObjectName(QStringLiteral("NotificationComboBox"));
  for (const char* name : LevelNames) FLevelBox->addItem(QString::fromUtf8(name));
  FThresholdLabel = new QLabel(QStringLiteral(">="), page);
  FThreshold = new QDoubleSpinBox(page);
  FThreshold->setDecimals(1);
  FThreshold->setRange(0, 10);
  FThreshold->setSingleStep(0.5);
  auto* top = new QHBoxLayout;
  top->addWidget(FLevelBox);
  top->addWidget(FThresholdLabel);
  top->addWidget(FThreshold);
  top->addStretch();
  grid->addLayout(top, 0, 0, 1, 3);

  grid->addWidget(new QLabel(QStringLiteral("音声通知: 選択した項目"), page), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("音声通知: ここから選択"), page), 1, 2);
  FVoiceList = new QListWidget(page);
  FVoiceList->setDragDropMode(QAbstractItemView::InternalMove);
  FVoiceChoices = new QListWidget(page);
  for (const char* item : VoiceItems) FVoiceChoices->addItem(QString::fromUtf8(item));
  grid->addWidget(FVoiceList, 2, 0);
  grid->addWidget(FVoiceChoices, 2, 2);
  auto* buttons = new QVBoxLayout;
  auto* add = new QPushButton(QStringLiteral("追加"), page);
  auto* remove = new QPushButton(QStringLiteral("削除"), page);
  auto* up = new QPushButton(QStringLiteral("▲"), page);
  auto* down = new QPushButton(QStringLiteral("▼"), page);
  for (QPushButton* b : {add, remove, up, down}) buttons->addWidget(b);
  buttons->addStretch();
  grid->addLayout(buttons, 2, 1);
  connect(add, &QPushButton::clicked, this, [this] {
    if (!FVoiceChoices->currentItem()) return;
    FVoiceList->addItem(FVoiceChoices->currentItem()->text());
    CtrlChanged();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (FVoiceList->currentRow() < 0) return;
    delete FVoiceList->takeItem(FVoiceList->currentRow());
    CtrlChanged();
  });
  connect(up, &QPushButton::clicked, this, [this] { MoveVoiceEntry(-1); });
  connect(down, &QPushButton::clicked, this, [this] { MoveVoiceEntry(1); });
  connect(FVoiceList->model(), &QAbstractItemModel::rowsMoved, this, &TAdvOptionsForm::CtrlChanged);

  auto* form = new QFormLayout;
  FPopup = new QCheckBox(QStringLiteral("ポップアップ"), page);
  FAudio = new QCheckBox(QStringLiteral("サウンド"), page);
  FVibration = new QCheckBox(QStringLiteral("バイブレーション"), page);
  FVibration->setEnabled(false);
  FVolume = new QSlider(Qt::Horizontal, page);
  FVolume->setRange(0, 20);  // 0 to 1 in steps of 0.05
  FCountdownFirst = new QSpinBox(page);
  FCountdownFirst->setRange(0, 120);
  FCountdownFirst->setSingleStep(5);
  FCountdownFirst->setSuffix(QStringLiteral(" 秒"));
  FCountdownFirst->setToolTip(QStringLiteral("S波の到達までがこの秒数以内のとき、警報音のすぐ後に猶予時間を読み上げます"));
  form->addRow(FPopup);
  form->addRow(FAudio);
  form->addRow(FVibration);
  form->addRow(QStringLiteral("音量"), FVolume);
  form->addRow(QStringLiteral("秒読みを先に"), FCountdownFirst);
  grid->addLayout(form, 3, 0, 1, 3);

  connect(FLevelBox, &TComboBoxEx::OnValueChange, this, &TAdvOptionsForm::LevelChanged);
  connect(FThreshold, &QDoubleSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  connect(FPopup, &QCheckBox::toggled, this, &TAdvOptionsForm::CtrlChanged);
  connect(FAudio, &QCheckBox::toggled, this, &TAdvOptionsForm::CtrlChanged);
  connect(FVolume, &QSlider::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  connect(FCountdownFirst, &QSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  return page;
}

void TAdvOptionsForm::MoveVoiceEntry(int step) {
  const int row = FVoiceList->currentRow();
  const int target = row + step;
  if (row < 0 || target < 0 || target >= FVoiceList->count()) return;
  QListWidgetItem* item = FVoiceList->takeItem(row);
  FVoiceList->insertItem(target, item);
  FVoiceList->setCurrentRow(target);
  CtrlChanged();
}

void TAdvOptionsForm::LevelChanged(int level) {
  FLevel = level;
  const bool threshold = level >= 2 && level <= 4;
  FThresholdLabel->setVisible(threshold);
  FThreshold->setVisible(threshold);
  SetNotificationOptions(level, false);
  SetModified(false);
}

void TAdvOptionsForm::SetNotificationOptions(int level, bool defaults) {
  const TOptionsNotification& n = FOptions.Notification();
  FLoading = true;
  FVoiceList->clear();
  FVoiceList->addItems(VoiceEntries(defaults ? n.GetDefaultList(level) : n.GetList(level)));
  FThreshold->setValue(defaults ? n.GetDefaultThreshold(level) : n.GetThreshold(level));
  FVolume->setValue(qRound((defaults ? n.GetDefaultVolume(level) : n.GetVolume(level)) * 20));
  FPopup->setChecked(defaults ? n.GetDefaultPopup(level) : n.GetPopup(level));
  FAudio->setChecked(defaults ? n.GetDefaultAudio(level) : n.GetAudio(level));
  FVibration->setChecked(defaults ? n.GetDefaultVibration(level) : n.GetVibration(level));
  FCountdownFirst->setValue(defaults ? n.DefaultCountdownFirst() : n.CountdownFirst());
  FLoading = false;
}

void TAdvOptionsForm::SaveNotificationOptions(int level) {
  TOptionsNotification& n = FOptions.Notification();
  QString list;
  for (int i = 0; i < FVoiceList->count(); ++i) list += FVoiceList->item(i)->text() + QStringLiteral("\\n");
  n.SetList(level, list);
  n.SetThreshold(level, float(FThreshold->value()));
  n.SetVolume(level, float(FVolume->value() / 20.0));
  n.SetPopup(level, FPopup->isChecked());
  n.SetAudio(level, FAudio->isChecked());
  n.SetVibration(level, FVibration->isChecked());
  n.SetCountdownFirst(FCountdownFirst->value());
}

// ---- Location ----

QWidget* TAdvOptionsForm::BuildLocationPage() {
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(QStringLiteral("現在地を設定します"), page));
  auto* tools = new QHBoxLayout;
  tools->addWidget(new QLabel(QStringLiteral("地図から検索:"), page));
  FToolButton = new QToolButton(page);
  FToolButton->setText(QStringLiteral("ツール"));
  tools->addWidget(FToolButton);
  tools->addSpacing(16);
  tools->addWidget(new QLabel(QStringLiteral("結果:"), page));
  FPasteButton = new QToolButton(page);
  FPasteButton->setText(QStringLiteral("貼り付け"));
  tools->addWidget(FPasteButton);
  tools->addStretch();
  column->addLayout(tools);
  FGrid = new QTableWidget(int(LocationRowNames().size()), 2, page);
  FGrid->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
  FGrid->setColumnWidth(0, 120);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    auto* key = new QTableWidgetItem(LocationRowNames()[row]);
    key->setFlags(Qt::ItemIsEnabled);
    FGrid->setItem(row, 0, key);
    FGrid->setItem(row, 1, new QTableWidgetItem);
  }
  FGrid->setMinimumHeight(FGrid->horizontalHeader()->sizeHint().height() +
                          FGrid->rowCount() * FGrid->verticalHeader()->defaultSectionSize() + 4);
  column->addWidget(FGrid, 1);
  FLocationMessage = new QLabel(page);
  FLocationMessage->setStyleSheet(QStringLiteral("color: #c00000"));
  FLocationMessage->setWordWrap(true);
  column->addWidget(FLocationMessage);
  connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 1) CtrlChanged();
  });
  connect(FToolButton, &QToolButton::clicked, this, &TAdvOptionsForm::ToolClick);
  connect(FPasteButton, &QToolButton::clicked, this, &TAdvOptionsForm::PasteClick);
  return page;
}

void TAdvOptionsForm::SetLocationOptions(bool defaults) {
  const TOptionsLocation& l = FOptions.Location();
  const QStringList values = {
      defaults ? l.DefaultPrefecture() : l.Prefecture(),
      defaults ? l.DefaultCity() : l.City(),
      defaults ? l.DefaultAreaName() : l.AreaName(),
      QString::number(defaults ? l.DefaultAreaCode() : l.AreaCode()),
      Number(defaults ? l.DefaultLongitude() : l.Longitude()),
      Number(defaults ? l.DefaultLatitude() : l.Latitude()),
      Number(defaults ? l.DefaultAmpFactor() : l.AmpFactor()),
  };
  FLoading = true;
  for (int row = 0; row < FGrid->rowCount(); ++row) {
    FGrid->item(row, 1)->setText(values[row]);
    FGrid->item(row, 1)->setBackground(QBrush());
  }
  FLoading = false;
  FLocationMessage->clear();
}

bool TAdvOptionsForm::SaveLocationOptions() {
  auto text = [this](int row) { return FGrid->item(row, 1)->text(); };
  QStringList bad;
  bool codeOk = false;
  const int areaCode = text(lrAreaCode).trimmed().toInt(&codeOk);
  if (!codeOk || areaCode < 0) bad << LocationRowNames()[lrAreaCode];
  const std::optional<double> longitude = ParseNumber(text(lrLongitude));
  if (!longitude) bad << LocationRowNames()[lrLongitude];
  const std::optional<double> latitude = ParseNumber(text(lrLatitude));
  if (!latitude) bad << LocationRowNames()[lrLatitude];
  const std::optional<QString> amp = ParseAmplification(text(lrAmpFactor));
  if (!amp) bad << LocationRowNames()[lrAmpFactor];
  FLoading = true;
  for (int row = 0; row < FGrid->rowCount(); ++row)
    FGrid->item(row, 1)->setBackground(bad.contains(LocationRowNames()[row]) ? QBrush(QColor(255, 210, 210)) : QBrush());
  FLoading = false;
  if (!bad.isEmpty()) {
    const QString message = QStringLiteral("数値として読めない行があります: ") + bad.join(QStringLiteral("、")) +
                            QStringLiteral("。直すか取り消してください。");
    FLocationMessage->setText(message);
    WriteLog(ltError, QStringLiteral("TAdvOptionsForm.SaveLocationOptions"), message);
    return false;
  }
  FLocationMessage->clear();
  TOptionsLocation& l = FOptions.Location();
  l.SetPrefecture(text(lrPrefecture));
  l.SetCity(text(lrCity));
  l.SetAreaName(text(lrAreaName));
  l.SetAreaCode(areaCode);
  l.SetLongitude(float(*longitude));
  l.SetLatitude(float(*latitude));
  l.SetAmpFactor(amp->toFloat());
  return true;
}

void TAdvOptionsForm::ToolClick() {
  const QString path = HelperProgramPath();
  if (FRunProgram(path))
    FLocationMessage->clear();
  else
    FLocationMessage->setText(QStringLiteral("SorivaHelper を起動できません: ") + path);
}

void TAdvOptionsForm::PasteClick() {
  if (const QClipboard* clipboard = QApplication::clipboard()) PasteText(clipboard->text());
}

void TAdvOptionsForm::PasteText(const QString& text) {
  const TPastedHandoff pasted = ParseHandoffText(text);
  if (!pasted.Location) return;
  if (pasted.RowValues) {
    FLoading = true;
    for (int row = 0; row < FGrid->rowCount(); ++row) FGrid->item(row, 1)->setText((*pasted.RowValues)[row]);
    FLoading = false;
    FLocationMessage->clear();
  } else {
    FLocationMessage->setText(QStringLiteral("貼り付けた文字列は7項目ではありません。"));
  }
  SetModified(true);
}

// ---- Map ----

QWidget* TAdvOptionsForm::BuildMapPage() {
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* page = new QWidget(scroll);
  auto* form = new QFormLayout(page);
  form->addRow(new QLabel(QStringLiteral("地図を設定します"), page));
  int check = 0, color = 0;
  auto addCheck = [&](const char* label) {
    auto* box = new QCheckBox(page);
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
      box->setText(on ? QStringLiteral("はい") : QStringLiteral("いいえ"));
      CtrlChanged();
    });
    form->addRow(QString::fromUtf8(label), box);
    FMapChecks[check++] = box;
  };
  auto addColors = [&] {
    for (const char* label : {"単色描画時の色", "グラデーション描画時の開始色", "グラデーション描画時の終点色"}) {
      auto* box = new TColorComboBox(page);
      connect(box, &TColorComboBox::OnColorChange, this, &TAdvOptionsForm::CtrlChanged);
      form->addRow(QString::fromUtf8(label), box);
      FMapColors[color++] = box;
    }
  };
  auto header = [&](const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), page);
    label->setStyleSheet(QStringLiteral("font-weight: bold"));
    form->addRow(label);
  };
  header("海");
  addCheck("単色で描画する");
  addColors();
  header("陸（日本）");
  addCheck("単色で描画する");
  addColors();
  header("陸（国外）");
  addCheck("外国を描画する");
  addCheck("単色で描画する");
  addColors();
  header("県境");
  addCheck("県境を描画する");
  FKenkyoBlend = new QDoubleSpinBox(page);
  FKenkyoBlend->setRange(0, 1);
  FKenkyoBlend->setSingleStep(0.05);
  FKenkyoBlend->setDecimals(2);
  connect(FKenkyoBlend, &QDoubleSpinBox::valueChanged, this, &TAdvOptionsForm::CtrlChanged);
  form->addRow(QStringLiteral("県境のブレンド値（0..1.0）"), FKenkyoBlend);
  scroll->setWidget(page);
  return scroll;
}

void TAdvOptionsForm::SetMapOptions(bool defaults) {
  const TOptionsJapanMap& m = FOptions.JapanMap();
  const bool checks[5] = {
      defaults ? m.DefaultIsSeaMono() : m.IsSeaMono(),         defaults ? m.DefaultIsJapanMono() : m.IsJapanMono(),
      defaults ? m.DefaultIsForeignDraw() : m.IsForeignDraw(), defaults ? m.DefaultIsForeignMono() : m.IsForeignMono(),
      defaults ? m.DefaultIsKenkyoDraw() : m.IsKenkyoDraw()};
  const TAlphaColor colors[9] = {
      defaults ? m.DefaultSeaMonoColor() : m.SeaMonoColor(),
      defaults ? m.DefaultSeaGradColor1() : m.SeaGradColor1(),
      defaults ? m.DefaultSeaGradColor2() : m.SeaGradColor2(),
      defaults ? m.DefaultJapanMonoColor() : m.JapanMonoColor(),
      defaults ? m.DefaultJapanGradColor1() : m.JapanGradColor1(),
      defaults ? m.DefaultJapanGradColor2() : m.JapanGradColor2(),
      defaults ? m.DefaultForeignMonoColor() : m.ForeignMonoColor(),
      defaults ? m.DefaultForeignGradColor1() : m.ForeignGradColor1(),
      defaults ? m.DefaultForeignGradColor2() : m.ForeignGradColor2(),
  };
  FLoading = true;
  for (int i = 0; i < 5; ++i) {
    FMapChecks[i]->setChecked(checks[i]);
    FMapChecks[i]->setText(checks[i] ? QStringLiteral("はい") : QStringLiteral("いいえ"));
  }
  for (int i = 0; i < 9; ++i) FMapColors[i]->SetColor(colors[i]);
  FKenkyoBlend->setValue(defaults ? m.DefaultKenkyoBlend() : m.KenkyoBlend());
  FLoading = false;
}

void TAdvOptionsForm::SaveMapOptions() {
  TOptionsJapanMap& m = FOptions.JapanMap();
  m.SetIsSeaMono(FMapChecks[0]->isChecked());
  m.SetIsJapanMono(FMapChecks[1]->isChecked());
  m.SetIsForeignDraw(FMapChecks[2]->isChecked());
  m.SetIsForeignMono(FMapChecks[3]->isChecked());
  m.SetIsKenkyoDraw(FMapChecks[4]->isChecked());
  m.SetSeaMonoColor(FMapColors[0]->Color());
  m.SetSeaGradColor1(FMapColors[1]->Color());
  m.SetSeaGradColor2(FMapColors[2]->Color());
  m.SetJapanMonoColor(FMapColors[3]->Color());
  m.SetJapanGradColor1(FMapColors[4]->Color());
  m.SetJapanGradColor2(FMapColors[5]->Color());
  m.SetForeignMonoColor(FMapColors[6]->Color());
  m.SetForeignGradColor1(FMapColors[7]->Color());
  m.SetForeignGradColor2(FMapColors[8]->Color());
  m.SetKenkyoBlend(float(FKenkyoBlend->value()));
}
