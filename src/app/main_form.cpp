#include "app/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/program_image.h"
#include "app/quick_settings.h"
#include "app/side_menu.h"
#include "app/version_check.h"
#include "sound/audio.h"
#include "sound/media_player.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "options/options.h"
#include "options/page/options_page.h"

// The inner monitor preview: the composed frame scaled into a small box.
class TPreviewBox : public QWidget {
 public:
  explicit TPreviewBox(QWidget* parent) : QWidget(parent) { setFixedSize(75, 88); }
  std::function<void(QPainter&, const QRect&)> Paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (Paint) Paint(p, rect());
  }
};

namespace {
constexpr int MapWidth = 300;
constexpr int MapHeight = 350;
constexpr int TitleHeight = 48;

QToolButton* TitleButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setFixedSize(40, 40);
  QFont f = b->font();
  f.setPixelSize(18);
  b->setFont(f);
  return b;
}
}  // namespace

TMainForm::TMainForm(TMainFormPlatform platform, QWidget* parent) : QMainWindow(parent) {
  log_ = std::make_unique<TLog>(AppDir);
  options_ = std::make_unique<TOptions>(
      DefaultIniFilePath(), platform.Credentials ? platform.Credentials : KeychainCredentialStore());
  SetOptions(options_.get());
  setWindowTitle(QStringLiteral("Soriva"));
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowIcon(QIcon(QPixmap::fromImage(ProgramImage(64))));

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(titleBar_ = BuildTitleBar());

  tabControl_ = new QStackedWidget(central);
  tabControl_->setObjectName(QStringLiteral("TabControl1"));
  for (int i = 0; i < TabCount; ++i) {
    pages_[i] = new QWidget(tabControl_);
    auto* l = new QVBoxLayout(pages_[i]);
    l->setContentsMargins(0, 0, 0, 0);
    tabControl_->addWidget(pages_[i]);
  }
  optionsPage_ = CreateOptionsPage();
  SetPageContent(tpAdvOptions, optionsPage_);
  SetPageContent(tpBBS, BuildInfoPage());  // the information page (side-menu "サポート")
  tabControl_->setMinimumSize(MapWidth, MapHeight);
  connect(tabControl_, &QStackedWidget::currentChanged, this, [this](int tab) {
    windowState_.PageChanged(tab);
    innerPreview_->setVisible(windowState_.SubPageShown() && windowState_.InnerSub());
  });
  column->addWidget(tabControl_, 1);
  column->addWidget(bottomArea_ = BuildBottomArea());
  setCentralWidget(central);

  sideMenu_ = new TSideMenu(central);
  sideMenu_->hide();
  connect(sideMenu_, &TSideMenu::ItemClicked, this, &TMainForm::MenuClicked);
  innerPreview_ = new TPreviewBox(central);
  innerPreview_->hide();
  BuildPopup();

  // Keeps the window where the user put it (NonUI.KeepFormPos).
  formPosTimer_ = new QTimer(this);
  formPosTimer_->setInterval(10'000);
  connect(formPosTimer_, &QTimer::timeout, this, [this] {
    if (!AppClosing && isVisible() && pos() != formPos_) move(formPos_);
  });
  timerCtrl_ = new QTimer(this);
  timerCtrl_->setInterval(50);
  connect(timerCtrl_, &QTimer::timeout, this, &TMainForm::TimerTick);

  setFixedWidth(MapWidth);
  resize(MapWidth, TitleHeight + MapHeight);
  qApp->installEventFilter(this);
  ApplyStartSettings();
  audio_ = std::make_unique<TAudio>([] {
    const TOptionsSnapshot o = Options().Snapshot();
    return TAudioConfig{o->NonUI.AudioVolume(), o->NonUI.AudioMute(), o->NonUI.EnabledStartSound(),
                        o->NonUI.StartSoundFile(), o->NonUI.BeepSoundFile()};
  }, std::move(platform.Player));
  audio_->Start();
  WriteLog(ltInfo, QStringLiteral("---------- Soriva: Start"));
  ScheduleVersionCheck();
}

void TMainForm::ApplyStartSettings() {
  TOptions& o = *options_;
  // An address of the site's former "new/" pages goes back to the site's root.
  if (o.KyoshinAccess().BaseURL() == o.KyoshinAccess().DefaultBaseURL() + QStringLiteral("new/"))
    o.KyoshinAccess().SetBaseURL(o.KyoshinAccess().DefaultBaseURL());
  if (o.NonUI().IsDebug()) {
    DebugMode = true;
    DebugQueue().Reopen();
  }
  move(o.NonUI().FormLeft(), o.NonUI().FormTop());
  NoiseReductionOn = o.KyoshinBasic().NoiseReduction();
  QString startSound = o.NonUI().StartSoundFile();
  if (startSound.contains(QStringLiteral("Beep.mp3"))) {
    startSound.replace(QStringLiteral("Beep.mp3"), QStringLiteral("Beep0.mp3"));
    o.NonUI().SetStartSoundFile(startSound);
  }
  o.NonUI().SetEnabledStartSound(true);
  longPeriodOn_ = o.LPKyoshinAccess().Enabled();
  SetAudioMuted(o.NonUI().AudioMute());
  SetAudioVolume(o.NonUI().AudioVolume());
  o.Publish();
}

void TMainForm::StoreSettings() {
  TOptions& o = *options_;
  o.KyoshinBasic().SetNoiseReduction(NoiseReductionOn);
  o.NonUI().SetFormLeft(x());
  o.NonUI().SetFormTop(y());
  o.NonUI().SetLastWindowState(int(windowState_.WindowCtrl()));
  o.NonUI().SetAudioMute(muted_);
  o.NonUI().SetAudioVolume(float(volumeSlider_->value() / 20.0));
}

void TMainForm::ScheduleVersionCheck() {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttOnce;
  rec->Interval = 30'000;
  rec->OnNotify = [this](bool&) {
    const TOptionsBBSBrowser& b = options_->BBSBrowser();
    TVersionCheckSettings settings{options_->Basic().VersionCheckURL(), b.ConnectTimeout(), b.ReadTimeout(),
                                   b.UserAgent().toUtf8()};
    versionCheck_ = std::make_unique<TVersionCheck>(
        settings, [this](const QString& text, const QColor& color) { SetVersionText(text, color); },
        GetFileVersion());
    versionCheck_->Start();
    auto check = std::make_unique<TTimerRec>();
    check->TimerType = ttRepeat;
    check->Interval = 10'000;
    check->OnNotify = [this](bool& done) {
      if (versionCheck_) versionCheck_->CheckVersion(done);
      if (done) versionCheck_.reset();
    };
    AddTimerEvent(std::move(check));
  };
  AddTimerEvent(std::move(rec));
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A position saved on a display that no longer exists.
  const QRect frame = frameGeometry();
  bool onScreen = false;
  for (QScreen* screen : QGuiApplication::screens()) onScreen |= screen->geometry().intersects(frame);
  if (!onScreen) move(100, 100);
  if (firstShow_) {
    firstShow_ = false;
    SetExpanded(options_->NonUI().MainExpanderOpen());
    infoButtons_[3]->setEnabled(options_->Basic().MailEnabled());
    infoButtons_[4]->setEnabled(options_->Basic().TwitterBotEnabled());
    infoButtons_[5]->setEnabled(options_->Basic().LiveCameraEnabled());
    formPos_ = pos();
    if (options_->NonUI().KeepFormPos()) formPosTimer_->start();
    const int last = options_->NonUI().LastWindowState();
    if (last == wcSubOnly || last == wcMinimize) {
      auto rec = std::make_unique<TTimerRec>();
      rec->TimerType = ttOnce;
      rec->Interval = 2000;
      rec->OnNotify = [this, last](bool&) { ChangeWindowState(TWindowCtrl(last), -1, true); };
      AddTimerEvent(std::move(rec));
    }
  }
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  AppClosing = true;
  timerCtrl_->stop();
  versionCheck_.reset();
  audio_.reset();  // the sound thread ends before its queue goes
  // The log thread writes every line queued before closing; the end mark follows them.
  log_.reset();
  AppendLogRecord(AppDir, TLogRec{CorrectedNow(), ltInfo, QStringLiteral("---------- Soriva: End"), {}});
  try {
    StoreSettings();
    delete optionsPage_;
    SetOptions(nullptr);
    options_.reset();  // writes the INI file
  } catch (const std::exception& e) {
    AppendLogRecord(AppDir, TLogRec{CorrectedNow(), ltError, QStringLiteral("TMainForm.FormDestroy2"),
                                    QString::fromUtf8(e.what())});
  }
}

QWidget* TMainForm::BuildTitleBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Layout14"));
  bar->setFixedHeight(TitleHeight);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xFA));  // light sky blue
  bar->setPalette(pal);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 4, 4);
  auto* menuButton = TitleButton(QStringLiteral("☰"), QStringLiteral("MENU"), bar);
  menuButton->setObjectName(QStringLiteral("MVMaster"));
  connect(menuButton, &QToolButton::clicked, this, [this] {
    windowState_.ClearHistory();
    sideMenu_->setVisible(!sideMenu_->isVisible());
    sideMenu_->raise();
  });
  auto* title = new QLabel(QStringLiteral("Soriva"), bar);
  QFont f = title->font();
  f.setPixelSize(18);
  f.setBold(true);
  title->setFont(f);
  speakerButton_ = TitleButton(QStringLiteral("♪"), QStringLiteral("音声"), bar);
  speakerButton_->setObjectName(QStringLiteral("SpeedButton6"));
  connect(speakerButton_, &QToolButton::clicked, this, [this] { ToggleMute(true); });
  moreButton_ = TitleButton(QStringLiteral("⋮"), QStringLiteral("クイック設定"), bar);
  moreButton_->setObjectName(QStringLiteral("SpeedButtonStyled"));
  connect(moreButton_, &QToolButton::clicked, this, [this] {
    windowState_.ClearHistory();
    if (popup_->isVisible())
      ClosePopup();
    else
      OpenPopup();
  });
  row->addWidget(menuButton);
  row->addWidget(title, 1);
  row->addWidget(speakerButton_);
  row->addWidget(moreButton_);
  bar->installEventFilter(this);
  return bar;
}

QWidget* TMainForm::BuildBottomArea() {
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("Expander1"));
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  sliderButtonBar_ = new QWidget(area);
  sliderButtonBar_->setObjectName(QStringLiteral("Layout3"));
  auto* buttons = new QHBoxLayout(sliderButtonBar_);
  buttons->setContentsMargins(2, 0, 2, 0);
  const struct {
    const char* name;
    const char* glyph;
    const char* hint;
  } sliderButtons[] = {{"BtnPlayBackward", "◀◀", "逆再生"}, {"BtnOneFrameBackward", "◀|", "1秒前に"},
                       {"BtnStop", "■", "停止"},           {"BtnOneFrameForward", "|▶", "1秒後へ"},
                       {"BtnPlayForward", "▶▶", "再生"},    {"BtnReset", "⟲", "タイムシフト終了"}};
  int tag = 0;
  for (const auto& s : sliderButtons) {
    auto* b = new QToolButton(sliderButtonBar_);
    b->setObjectName(QString::fromLatin1(s.name));
    b->setText(QString::fromUtf8(s.glyph));
    b->setToolTip(QString::fromUtf8(s.hint));
    b->setProperty("tag", tag++);
    buttons->addWidget(b);
  }
  shiftedTimeLabel_ = new QLabel(sliderButtonBar_);
  shiftedTimeLabel_->setObjectName(QStringLiteral("Label17"));
  shiftedTimeLabel_->setToolTip(QStringLiteral("シフト時間"));
  speedLabel_ = new QLabel(sliderButtonBar_);
  speedLabel_->setObjectName(QStringLiteral("Label18"));
  speedLabel_->setToolTip(QStringLiteral("再生速度"));
  buttons->addWidget(shiftedTimeLabel_);
  buttons->addWidget(speedLabel_);
  sliderButtonBar_->hide();
  column->addWidget(sliderButtonBar_);

  expanderHeader_ = new QToolButton(area);
  expanderHeader_->setObjectName(QStringLiteral("Expander1Header"));
  expanderHeader_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  expanderHeader_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  expanderHeader_->setAutoRaise(true);
  connect(expanderHeader_, &QToolButton::clicked, this, [this] { SetExpanded(!bottomPages_->isVisible()); });
  column->addWidget(expanderHeader_);

  bottomPages_ = new QStackedWidget(area);
  auto* sliderPage = new QWidget(bottomPages_);
  sliderPage->setObjectName(QStringLiteral("TabItem7"));
  auto* noticePage = new QWidget(bottomPages_);
  noticePage->setObjectName(QStringLiteral("TabItem8"));
  auto* notice = new QGridLayout(noticePage);
  notice->setContentsMargins(4, 2, 4, 2);
  notice->setVerticalSpacing(0);
  noticeSource_ = new QLabel(noticePage);
  noticeSource_->setObjectName(QStringLiteral("Glyph1"));
  notice->addWidget(noticeSource_, 0, 0, 3, 1, Qt::AlignTop);
  const char* captions[] = {"地震発生：", "震源情報：", "地震規模："};
  const char* names[] = {"Label1", "Label15", "Label16"};
  for (int i = 0; i < 3; ++i) {
    noticeLines_[i] = new QLabel(QString::fromUtf8(captions[i]), noticePage);
    noticeLines_[i]->setObjectName(QString::fromLatin1(names[i]));
    noticeLines_[i]->setTextFormat(Qt::PlainText);
    notice->addWidget(noticeLines_[i], i, 1);
  }
  notice->setColumnStretch(1, 1);
  bottomPages_->addWidget(sliderPage);
  bottomPages_->addWidget(noticePage);
  bottomPages_->setFixedHeight(60);
  bottomPages_->hide();
  connect(bottomPages_, &QStackedWidget::currentChanged, this, [this](int) { UpdateExpanderCaption(); });
  column->addWidget(bottomPages_);
  UpdateExpanderCaption();
  return area;
}

void TMainForm::UpdateExpanderCaption() {
  const bool open = bottomPages_->isVisible();
  const QString page = bottomPages_->currentIndex() == 0 ? QStringLiteral("タイムスライダー") : QStringLiteral("地震情報");
  // A reception notice takes the line while it lasts.
  expanderHeader_->setText((open ? QStringLiteral("▼ ") : QStringLiteral("▲ ")) + (monitorNotice_.isEmpty() ? page : monitorNotice_));
  expanderHeader_->setStyleSheet(monitorNotice_.isEmpty() ? QString() : QStringLiteral("color: #b00000; font-weight: bold;"));
}

void TMainForm::SetMonitorNotice(const QString& text) {
  monitorNotice_ = text;
  UpdateExpanderCaption();
}

void TMainForm::SetExpanded(bool expanded) {
  bottomPages_->setVisible(expanded);
  UpdateExpanderCaption();
  // The window keeps the 300 x 350 map and grows or shrinks by the bottom area.
  centralWidget()->layout()->activate();
  resize(MapWidth, TitleHeight + MapHeight + bottomArea_->sizeHint().height());
}

bool TMainForm::IsExpanded() const { return bottomPages_->isVisible(); }

void TMainForm::EqNotify(const TEqHistRec* rec) {
  if (!rec) return;
  const TEqNoticeText text = EqNoticeText(*rec);
  noticeLines_[0]->setText(text.Occurred);
  noticeLines_[1]->setText(text.Position);
  noticeLines_[2]->setText(text.Magnitude);
  static const char* const sources[] = {"", "Hi-net", "気象庁", "Real", "Rapid", "Hypo", "MT", "CMT"};
  noticeSource_->setText(QString::fromUtf8(sources[rec->EqHistSite < asAquaCmt + 1 ? rec->EqHistSite : 0]));
  const int notifyTime = options_->EqHistory().NotifyTime();
  auto oneShot = [this, notifyTime](std::function<void()> action) {
    auto event = std::make_unique<TTimerRec>();
    event->TimerType = ttOnce;
    event->Interval = notifyTime;
    event->OnNotify = [action = std::move(action)](bool&) { action(); };
    return AddTimerEvent(std::move(event));
  };
  if (IsExpanded() && closeExpanderIndex_ >= 0) {
    // Opened by an earlier notice that is still showing: it stays for the full time again.
    ResetTimerEvent(closeExpanderIndex_);
    bottomPages_->setCurrentIndex(1);
  } else if (IsExpanded()) {
    if (changeSubTabIndex_ >= 0) {
      ResetTimerEvent(changeSubTabIndex_);
    } else if (bottomPages_->currentIndex() != 1) {
      bottomPages_->setCurrentIndex(1);
      changeSubTabIndex_ = oneShot([this] {
        bottomPages_->setCurrentIndex(0);
        changeSubTabIndex_ = -1;
      });
    }
  } else {
    SetExpanded(true);
    if (closeExpanderIndex_ >= 0)
      ResetTimerEvent(closeExpanderIndex_);
    else
      closeExpanderIndex_ = oneShot([this] {
        SetExpanded(false);
        closeExpanderIndex_ = -1;
      });
    bottomPages_->setCurrentIndex(1);
  }
}

QWidget* TMainForm::BuildInfoPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabItem11"));
  auto* column = new QVBoxLayout(page);
  auto* image = new QLabel(page);
  image->setObjectName(QStringLiteral("Image1"));
  image->setPixmap(QPixmap::fromImage(ProgramImage(96)));
  image->setToolTip(QStringLiteral("ダブルクリックで観測点リストを SpotData.csv に保存します"));
  image->installEventFilter(this);
  infoImage_ = image;
  auto* name = new QLabel(GetInternalName(), page);
  name->setObjectName(QStringLiteral("Label20"));
  QFont f = name->font();
  f.setPixelSize(22);
  f.setBold(true);
  name->setFont(f);
  auto* version = new QLabel(QStringLiteral("Version ") + GetFileVersion(), page);
  version->setObjectName(QStringLiteral("Label23"));
  auto* legal = new QLabel(GetLegalNotice(), page);
  legal->setObjectName(QStringLiteral("Label21"));
  versionLabel_ = new QLabel(page);
  versionLabel_->setObjectName(QStringLiteral("Label4"));
  auto* header = new QGridLayout;
  header->addWidget(image, 0, 0, 4, 1);
  header->addWidget(name, 0, 1);
  header->addWidget(version, 1, 1);
  header->addWidget(legal, 2, 1);
  header->addWidget(versionLabel_, 3, 1);
  column->addLayout(header);

  // Pages of the add-ons; their buttons follow the add-on switches at the first show.
  auto* grid = new QGridLayout;
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"Button2", "Web site"}, {"Button3", "サポート BBS"}, {"Button1", "５ちゃんねる"},
                 {"Button4", "Mail 設定"}, {"Button5", "Twitter 設定"}, {"Button6", "Camera 設定"}};
  int i = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), page);
    button->setObjectName(QString::fromLatin1(b.name));
    grid->addWidget(button, i / 2, i % 2);
    infoButtons_[i++] = button;
  }
  column->addLayout(grid);
  // Web site: the product page is the version-check page's site, so it opens only when one is set.
  connect(infoButtons_[0], &QPushButton::clicked, this, [this] {
    const QString url = options_->Basic().VersionCheckURL();
    if (!url.isEmpty()) RunProgram(url);
  });
  infoButtons_[1]->setEnabled(false);  // the support board arrives with its own page
  infoButtons_[2]->setVisible(options_->BBSBrowser().Enabled());
  connect(infoButtons_[2], &QPushButton::clicked, this, [this] { SetActiveTab(TabBBS); });
  connect(infoButtons_[4], &QPushButton::clicked, this, [this] {
    windowState_.SetSubPageShown(true);
    SetExpanded(true);
    LayoutOverlays();
    ChangeWindowState(wcBoth, TabTwitter, true);
  });

  auto* thanks = new QLabel(page);
  thanks->setTextFormat(Qt::RichText);
  thanks->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  thanks->setText(QStringLiteral("<a href=\"https://www.kyoshin.bosai.go.jp/\">防災科学技術研究所（強震モニタ）</a><br>"
                                 "<a href=\"https://www.jma.go.jp/\">気象庁（地震・火山情報）</a>"));
  connect(thanks, &QLabel::linkActivated, this, [](const QString& link) { RunProgram(link); });
  column->addWidget(thanks);
  column->addStretch();
  return page;
}

void TMainForm::BuildPopup() {
  popup_ = new QFrame(centralWidget());
  popup_->setObjectName(QStringLiteral("Popup1"));
  popup_->setFrameShape(QFrame::StyledPanel);
  popup_->setAutoFillBackground(true);
  auto* form = new QFormLayout(popup_);

  auto* buttons = new QHBoxLayout;
  const struct {
    const char* name;
    const char* glyph;
    const char* hint;
  } popupButtons[] = {{"SpeedButton2", "▭", "ミニ画面のみ表示"}, {"SpeedButton3", "_", "最小化"},
                      {"SpeedButton4", "◉", "スクリーンショット"}, {"SpeedButton5", "✕", "ポップアップを閉じる"}};
  QToolButton* made[4];
  int i = 0;
  for (const auto& b : popupButtons) {
    made[i] = new QToolButton(popup_);
    made[i]->setObjectName(QString::fromLatin1(b.name));
    made[i]->setText(QString::fromUtf8(b.glyph));
    made[i]->setToolTip(QString::fromUtf8(b.hint));
    buttons->addWidget(made[i++]);
  }
  // The mini window arrives with the tray icon; until then "mini only" would leave no window.
  made[0]->setEnabled(false);
  connect(made[1], &QToolButton::clicked, this, [this] {
    ClosePopup();
    ChangeWindowState(wcMinimize, -1, true);
  });
  connect(made[2], &QToolButton::clicked, this, [this] {
    ClosePopup();
    if (QApplication::keyboardModifiers() & Qt::ControlModifier)
      SaveImageRequest = true;
    else if (hooks_.ScreenShot)
      hooks_.ScreenShot();
  });
  connect(made[3], &QToolButton::clicked, this, &TMainForm::ClosePopup);
  form->addRow(buttons);

  kmMainSwitch_ = new QCheckBox(popup_);
  kmMainSwitch_->setObjectName(QStringLiteral("KMMainSwitch"));
  form->addRow(QStringLiteral("強震モニタ"), kmMainSwitch_);
  connect(kmMainSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    if (updatingPopup_) return;
    kmMainSwitch_->setEnabled(false);
    if (hooks_.SetKyoshinEnabled) hooks_.SetKyoshinEnabled(on);
    kmMainSwitch_->setEnabled(true);
    ClosePopup();
  });

  kmIndex1Box_ = new QComboBox(popup_);
  kmIndex1Box_->setObjectName(QStringLiteral("KMIndex1Box"));
  kmIndex2Box_ = new QComboBox(popup_);
  kmIndex2Box_->setObjectName(QStringLiteral("KMIndex2Box"));
  auto* indexRow = new QHBoxLayout;
  indexRow->addWidget(kmIndex1Box_);
  indexRow->addWidget(kmIndex2Box_, 1);
  form->addRow(QStringLiteral("指標"), indexRow);
  connect(kmIndex1Box_, &QComboBox::activated, this, &TMainForm::FirstIndexChosen);
  connect(kmIndex2Box_, &QComboBox::activated, this, &TMainForm::IndexBoxChanged);

  nrSwitch_ = new QCheckBox(popup_);
  nrSwitch_->setObjectName(QStringLiteral("NRSwitch"));
  form->addRow(QStringLiteral("ノイズ低減"), nrSwitch_);
  connect(nrSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    if (updatingPopup_) return;
    NoiseReductionOn = on;
    ClosePopup();
  });

  kmSpotSizeBox_ = new QComboBox(popup_);
  kmSpotSizeBox_->setObjectName(QStringLiteral("KMSpotSizeBox"));
  kmSpotSizeBox_->addItems({QStringLiteral("サイズ小"), QStringLiteral("サイズ中"), QStringLiteral("サイズ大")});
  form->addRow(QStringLiteral("観測点"), kmSpotSizeBox_);
  connect(kmSpotSizeBox_, &QComboBox::activated, this, [this](int size) {
    if (hooks_.SpotSizeChanged) hooks_.SpotSizeChanged(size);
    ClosePopup();
  });

  mapMagBox_ = new QComboBox(popup_);
  mapMagBox_->setObjectName(QStringLiteral("MapMagBox"));
  mapMagBox_->addItems(MapMagItems());
  form->addRow(QStringLiteral("地図倍率"), mapMagBox_);
  connect(mapMagBox_, &QComboBox::activated, this, [this](int entry) {
    if (hooks_.MapZoomChanged) hooks_.MapZoomChanged(MapMagZoom(entry));
    ClosePopup();
  });

  mapPosBox_ = new QComboBox(popup_);
  mapPosBox_->setObjectName(QStringLiteral("MapPosBox"));
  form->addRow(QStringLiteral("地図移動"), mapPosBox_);
  connect(mapPosBox_, &QComboBox::activated, this, [this](int entry) {
    try {
      if (hooks_.MapGotoByIndex) hooks_.MapGotoByIndex(entry);
    } catch (const std::exception& e) {
      WriteLog(ltError, QStringLiteral("TMainForm.MapPosBoxClosePopup"), QString::fromUtf8(e.what()));
    }
    ClosePopup();
  });

  auto addSwitch = [&](QCheckBox*& box, const char* name, const char* caption, std::function<bool()> TMainFormHooks::*hook) {
    box = new QCheckBox(popup_);
    box->setObjectName(QString::fromLatin1(name));
    form->addRow(QString::fromUtf8(caption), box);
    connect(box, &QCheckBox::clicked, this, [this, box, hook] {
      const bool on = (hooks_.*hook) ? (hooks_.*hook)() : false;
      box->setChecked(on);
      ClosePopup();
    });
  };
  addSwitch(eewSwitch_, "EEWSwitch", "EEW受信", &TMainFormHooks::SwitchEEW);
  addSwitch(kmAnalyzeSwitch_, "KMAnalyzeSwitch", "モニタ監視", &TMainFormHooks::SwitchMonitor);
  kmAnalyzeSwitch_->setEnabled(false);  // switched by the start-up setting only
  addSwitch(shindoSwitch_, "ShindoSwitch", "震度表示", &TMainFormHooks::SwitchShindo);

  popupMuteButton_ = new QToolButton(popup_);
  popupMuteButton_->setObjectName(QStringLiteral("SpeedButton10"));
  popupMuteButton_->setText(QStringLiteral("♪"));
  connect(popupMuteButton_, &QToolButton::clicked, this, [this] { ToggleMute(false); });
  volumeSlider_ = new QSlider(Qt::Horizontal, popup_);
  volumeSlider_->setObjectName(QStringLiteral("TrackBar1"));
  volumeSlider_->setRange(0, 20);  // 0 to 1 in steps of 0.05
  connect(volumeSlider_, &QSlider::valueChanged, this, [this](int v) {
    const double volume = v / 20.0;
    volumeSlider_->setToolTip(QString::number(volume, 'f', 2));
    if (updatingPopup_) return;
    options_->NonUI().SetAudioVolume(float(volume));
    audio_->SettingsChanged();
  });
  auto* soundRow = new QHBoxLayout;
  soundRow->addWidget(popupMuteButton_);
  soundRow->addWidget(volumeSlider_, 1);
  form->addRow(soundRow);
  popup_->hide();
}

void TMainForm::OpenPopup() {
  updatingPopup_ = true;
  try {
    const int lastIndex = hooks_.LastIndex ? hooks_.LastIndex() : 0;
    kmIndex1Box_->clear();
    kmIndex1Box_->addItems(FirstIndexItems(longPeriodOn_));
    const TIndexSelection s = IndexToSelection(lastIndex);
    kmIndex1Box_->setCurrentIndex(s.First < kmIndex1Box_->count() ? s.First : 0);
    kmIndex2Box_->clear();
    kmIndex2Box_->addItems(SecondIndexItems(kmIndex1Box_->currentIndex()));
    kmIndex2Box_->setCurrentIndex(s.Second);
    nrSwitch_->setChecked(NoiseReductionOn);
    if (hooks_.SpotSize) kmSpotSizeBox_->setCurrentIndex(hooks_.SpotSize());
    mapMagBox_->setCurrentIndex(MapMagEntry(hooks_.MapZoom ? hooks_.MapZoom() : 1.0));
    if (!mapPosFilled_ && hooks_.MapPresetNames) {
      mapPosBox_->addItems(hooks_.MapPresetNames());
      mapPosBox_->setCurrentIndex(0);
      mapPosFilled_ = true;
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.Popup1Popup"), QString::fromUtf8(e.what()));
  }
  updatingPopup_ = false;
  LayoutOverlays();
  popup_->show();
  popup_->raise();
}

void TMainForm::ClosePopup() { popup_->hide(); }

void TMainForm::FirstIndexChosen(int first) {
  if (first == 2 && !longPeriodOn_) {
    kmIndex1Box_->setCurrentIndex((hooks_.LastIndex ? hooks_.LastIndex() : 0) % 2);
    return;
  }
  kmIndex2Box_->clear();
  kmIndex2Box_->addItems(SecondIndexItems(first));
  kmIndex2Box_->setCurrentIndex(-1);
}

void TMainForm::IndexBoxChanged() {
  try {
    const int index = SelectionToIndex({kmIndex1Box_->currentIndex(), kmIndex2Box_->currentIndex()});
    if (index < 0) return;
    if (hooks_.KyoshinIndexChanged) hooks_.KyoshinIndexChanged(index);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.KMIndexBoxClosePopup"), QString::fromUtf8(e.what()));
  }
  ClosePopup();
}

void TMainForm::TurnOnAtStart(TStartSwitch which) {
  switch (which) {
    case ssMonitorDisplay:
      kmMainSwitch_->setChecked(true);  // its handler switches the display on
      break;
    case ssEEW:
      if (hooks_.SwitchEEW) eewSwitch_->setChecked(hooks_.SwitchEEW());
      break;
    case ssReactionAnalysis:
      if (hooks_.SwitchMonitor) kmAnalyzeSwitch_->setChecked(hooks_.SwitchMonitor());
      break;
    case ssIntensityList:
      if (hooks_.SwitchShindo) shindoSwitch_->setChecked(hooks_.SwitchShindo());
      break;
  }
  ClosePopup();
}

void TMainForm::ToggleMute(bool stopSound) {
  SetAudioMuted(!muted_);
  options_->NonUI().SetAudioMute(muted_);
  if (muted_ && stopSound) audio_->RequestAudioStop();
  audio_->SettingsChanged();
}

void TMainForm::SetAudioMuted(bool muted) {
  muted_ = muted;
  const QString glyph = muted ? QStringLiteral("✕") : QStringLiteral("♪");
  speakerButton_->setText(glyph);
  popupMuteButton_->setText(glyph);
}

void TMainForm::SetAudioVolume(double volume) {
  updatingPopup_ = true;
  volumeSlider_->setValue(int(std::lround(volume * 20)));
  updatingPopup_ = false;
}

void TMainForm::MenuClicked(int index, Qt::KeyboardModifiers) {
  sideMenu_->hide();
  if (index == 7) {
    close();
    return;
  }
  if (index >= 1 && index <= 6) {
    windowState_.SetSubPageShown(true);
    LayoutOverlays();
    ChangeWindowState(wcBoth, index, true);
    innerPreview_->setVisible(windowState_.InnerSub());
    innerPreview_->raise();
  } else {
    windowState_.SetSubPageShown(false);
    ChangeWindowState(wcMainOnly, tpMain, true);
  }
}

int TMainForm::AddTimerEvent(std::unique_ptr<TTimerRec> rec) {
  const int index = timerEvents_.AddTimerEvent(std::move(rec));
  if (timerEvents_.IsActive()) timerCtrl_->start();
  return index;
}

void TMainForm::ResetTimerEvent(int index) {
  timerEvents_.ResetTimerEvent(index);
  if (timerEvents_.IsActive()) timerCtrl_->start();
}

void TMainForm::DeleteTimerEvent(int index) {
  timerEvents_.DeleteTimerEvent(index);
  if (!timerEvents_.IsActive()) timerCtrl_->stop();
}

void TMainForm::TimerTick() {
  timerEvents_.Tick();
  if (!timerEvents_.IsActive()) timerCtrl_->stop();
}

void TMainForm::ChangeWindowState(TWindowCtrl state, int tab, bool byUser) {
  try {
    windowState_.ChangeWindowState(state, tab, byUser);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.ChangeWindowState"), QString::fromUtf8(e.what()));
  }
}

void TMainForm::BackWindowState() {
  try {
    windowState_.BackWindowState();
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.BackWindowState"), QString::fromUtf8(e.what()));
  }
}

void TMainForm::SetPageContent(int tab, QWidget* content) {
  if (tab < 0 || tab >= TabCount || !content) return;
  content->setParent(pages_[tab]);
  pages_[tab]->layout()->addWidget(content);
}

void TMainForm::SetPreviewSource(std::function<void(QPainter&, const QRect&)> paint) {
  innerPreview_->Paint = std::move(paint);
}

void TMainForm::SliderBtnOnOff(bool on) { sliderButtonBar_->setVisible(on); }

void TMainForm::SetShiftedTime(TDateTime time, const QString& speed) {
  shiftedTimeLabel_->setText(time.ToString(QStringLiteral("hh:mm:ss")));
  shiftedTimeLabel_->setToolTip(time.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
  speedLabel_->setText(speed);
}

void TMainForm::SaveSpotData() {
  // The embedded station table, byte for byte.
  QFile source(QStringLiteral(":/SpotList"));
  QSaveFile target(QDir(AppDir).filePath(QStringLiteral("SpotData.csv")));
  if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
      target.write(source.readAll()) < 0 || !target.commit())
    WriteLog(ltError, QStringLiteral("TMainForm.Image1DblClick"), target.errorString());
}

void TMainForm::SetVersionText(const QString& text, const QColor& color) {
  versionLabel_->setText(text);
  QPalette pal = versionLabel_->palette();
  pal.setColor(QPalette::WindowText, color.isValid() ? color : palette().color(QPalette::WindowText));
  versionLabel_->setPalette(pal);
}

void TMainForm::SetMainVisible(bool visible) {
  if (visible) {
    showNormal();
    raise();
  } else if (windowState_.WindowCtrl() == wcMinimize) {
    // Without a tray icon the task bar keeps the program reachable.
    showMinimized();
  } else {
    hide();
  }
}

void TMainForm::SetMiniVisible(bool) {}

void TMainForm::SetInnerPreviewVisible(bool visible) {
  innerPreview_->setVisible(visible);
  if (visible) innerPreview_->raise();
}

QWidget* TMainForm::VisibleInnerPreview() const {
  return innerPreview_->isVisible() ? innerPreview_ : nullptr;
}

int TMainForm::ActiveTab() const { return tabControl_->currentIndex(); }
void TMainForm::SetActiveTab(int tab) { tabControl_->setCurrentIndex(tab); }

void TMainForm::closeEvent(QCloseEvent* event) {
  AppClosing = true;
  event->accept();
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Only the user's drag sets the kept position.
  if (dragging_) {
    formPos_ = pos();
    if (formPosTimer_->isActive()) formPosTimer_->start();
  }
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) dragging_ = false;
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutOverlays();
}

void TMainForm::LayoutOverlays() {
  const QRect pages = tabControl_->geometry();
  sideMenu_->setGeometry(pages.left(), pages.top(), TSideMenu::Width, pages.height());
  // Bottom-right, above the button row that the settings pages keep at their foot.
  innerPreview_->move(pages.right() - innerPreview_->width() - 4, pages.bottom() - innerPreview_->height() - 40);
  const QSize hint = popup_->sizeHint();
  const int h = std::min(hint.height(), int(height() * 0.9));
  const int w = std::min(hint.width() + 16, width());
  popup_->setGeometry((width() - w) / 2, pages.top() + std::max(0, (pages.height() - h) / 2), w, h);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == infoImage_ && event->type() == QEvent::MouseButtonDblClick) {
    SaveSpotData();
    return true;
  }
  if (watched == titleBar_ && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && windowHandle()) {
      windowState_.ClearHistory();
      dragging_ = true;
      windowHandle()->startSystemMove();
      return true;
    }
  }
  // A click outside the side menu closes it.
  if (event->type() == QEvent::MouseButtonPress && sideMenu_ && sideMenu_->isVisible()) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this && !sideMenu_->isAncestorOf(w) && w != sideMenu_ &&
        !titleBar_->isAncestorOf(w))
      sideMenu_->hide();
  }
  return QMainWindow::eventFilter(watched, event);
}
