/*
 * Builds a static page and passes most requests on: the BBS and Twitter buttons become signals for
 * the owner, while web links go straight to RunProgram. FButtons is addressed by position, so the
 * button table, the connections and EnableAddOns must agree. Options are read at three moments: at
 * construction, at a click and whenever the owner calls EnableAddOns. The page keeps a reference
 * to the options, which must therefore outlive it.
 */
#include "app/info_page.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/program_image.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "options/options.h"

TInfoPage::TInfoPage(TOptions& options, QWidget* parent) : QWidget(parent), FOptions(options) {
  setObjectName(QStringLiteral("TabItem11"));
  auto* column = new QVBoxLayout(this);
  FImage = new QLabel(this);
  FImage->setObjectName(QStringLiteral("Image1"));
  FImage->setPixmap(QPixmap::fromImage(ProgramImage(96)));
  FImage->setToolTip(QStringLiteral("ダブルクリックで観測点リストを SpotData.csv に保存します"));
  // QLabel has no double-click signal, so the page watches the label's events in eventFilter.
  FImage->installEventFilter(this);
  auto* name = new QLabel(GetInternalName(), this);
  name->setObjectName(QStringLiteral("Label20"));
  QFont f = name->font();
  f.setPixelSize(22);
  f.setBold(true);
  name->setFont(f);
  auto* version = new QLabel(QStringLiteral("Version ") + GetFileVersion(), this);
  version->setObjectName(QStringLiteral("Label23"));
  auto* legal = new QLabel(GetLegalNotice(), this);
  legal->setObjectName(QStringLiteral("Label21"));
  FVersionLabel = new QLabel(this);
  FVersionLabel->setObjectName(QStringLiteral("Label4"));
  auto* header = new QGridLayout;
  header->addWidget(FImage, 0, 0, 4, 1);
  header->addWidget(name, 0, 1);
  header->addWidget(version, 1, 1);
  header->addWidget(legal, 2, 1);
  header->addWidget(FVersionLabel, 3, 1);
  column->addLayout(header);

  // Pages of the add-ons; their buttons follow the add-on switches at the first show.
  auto* grid = new QGridLayout;
  // The position in this table is the index into FButtons: 0 web site, 1 support BBS, 2 BBS, 3
  // mail, 4 Twitter, 5 camera. Reordering it means changing every index used below.
  const struct {
    const char* name;
    const char* text;
  } buttons[] = {{"Button2", "Web site"}, {"Button3", "サポート BBS"}, {"Button1", "５ちゃんねる"},
                 {"Button4", "Mail 設定"}, {"Button5", "Twitter 設定"}, {"Button6", "Camera 設定"}};
  int i = 0;
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), this);
    button->setObjectName(QString::fromLatin1(b.name));
    // Two buttons to a row: index 3 lands in row 1, column 1.
    grid->addWidget(button, i / 2, i % 2);
    FButtons[i++] = button;
  }
  column->addLayout(grid);
  // Web site: the product page is the version-check page's site, so it opens only when one is set.
  connect(FButtons[0], &QPushButton::clicked, this, [this] {
    // Read at the click, not when the page is built, so a later change of the setting counts.
    const QString url = FOptions.Basic().VersionCheckURL();
    if (!url.isEmpty()) RunProgram(url);
  });
  connect(FButtons[1], &QPushButton::clicked, this, &TInfoPage::SupportBBSRequested);
  // Decided once, at construction; unlike the switches in EnableAddOns, it is not looked at again.
  FButtons[2]->setVisible(FOptions.BBSBrowser().Enabled());
  connect(FButtons[2], &QPushButton::clicked, this, &TInfoPage::BBSRequested);
  connect(FButtons[4], &QPushButton::clicked, this, &TInfoPage::TwitterSettingsRequested);

  auto* thanks = new QLabel(this);
  thanks->setTextFormat(Qt::RichText);
  thanks->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  thanks->setText(QStringLiteral("<a href=\"https://www.kyoshin.bosai.go.jp/\">防災科学技術研究所（強震モニタ）</a><br>"
                                 "<a href=\"https://www.jma.go.jp/\">気象庁（地震・火山情報）</a>"));
  // The label does not open links itself by default but emits linkActivated, which hands the
  // address to RunProgram.
  connect(thanks, &QLabel::linkActivated, this, [](const QString& link) { RunProgram(link); });
  column->addWidget(thanks);
  column->addStretch();
}

// The buttons start enabled, as Qt creates them, so the owner has to call this before the page is
// seen and again after a switch changes.
void TInfoPage::EnableAddOns() {
  FButtons[3]->setEnabled(FOptions.Basic().MailEnabled());
  FButtons[4]->setEnabled(FOptions.Basic().TwitterBotEnabled());
  FButtons[5]->setEnabled(FOptions.Basic().LiveCameraEnabled());
}

void TInfoPage::SetVersionText(const QString& text, const QColor& color) {
  FVersionLabel->setText(text);
  QPalette pal = FVersionLabel->palette();
  // The fallback colour comes from the page, not from the label, whose palette may still hold the
  // colour of an earlier verdict. Passing an invalid QColor thus returns the text to normal.
  pal.setColor(QPalette::WindowText, color.isValid() ? color : palette().color(QPalette::WindowText));
  FVersionLabel->setPalette(pal);
}

bool TInfoPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FImage && event->type() == QEvent::MouseButtonDblClick) {
    SaveSpotData();
    // Returning true stops the event here; all others take the base class's path.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TInfoPage::SaveSpotData() {
  // The embedded station table, byte for byte.
  QFile source(QStringLiteral(":/SpotList"));
  // An existing SpotData.csv is replaced only when commit succeeds, so a failed copy leaves it as
  // it was.
  QSaveFile target(QDir(AppDir).filePath(QStringLiteral("SpotData.csv")));
  // The steps run left to right and stop at the first failure: nothing is written unless both
  // files opened, and commit is reached only after the write.
  if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly) ||
      target.write(source.readAll()) < 0 || !target.commit())
    WriteLog(ltError, QStringLiteral("TMainForm.Image1DblClick"), target.errorString());
}
