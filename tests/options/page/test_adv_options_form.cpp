#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "options/fake_credential_store.h"
#include "options/options.h"
#include "options/page/adv_options_form.h"

namespace {
class AdvOptionsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOptions = std::make_unique<TOptions>(IniPath(), std::make_shared<TFakeCredentialStore>());
    FForm = std::make_unique<TAdvOptionsForm>(*FOptions);
  }
  QString IniPath() const { return FDir.filePath(QStringLiteral("Soriva.ini")); }
  QByteArray IniBytes() const {
    QFile f(IniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString Cell(int row) const { return FForm->LocationGrid()->item(row, 1)->text(); }
  void SetCell(int row, const QString& text) { FForm->LocationGrid()->item(row, 1)->setText(text); }
  void ShowLocation() { FForm->PageButton(TAdvOptionsForm::pgLocation)->click(); }

  QTemporaryDir FDir;
  std::unique_ptr<TOptions> FOptions;
  std::unique_ptr<TAdvOptionsForm> FForm;
};

const QString Handoff = QStringLiteral(
    "緯度=33.123400,経度=131.500000,エリア名=宮崎県北部平野部,エリアコード=760,都道府県=宮崎県,市区町村=児湯郡木城町,"
    "地盤増幅率=1.87");
}  // namespace

TEST_F(AdvOptionsForm, PasteThenApplyWritesTheIniAndTheHome) {
  ShowLocation();
  ASSERT_EQ(FForm->CurrentPage(), TAdvOptionsForm::pgLocation);
  EXPECT_EQ(Cell(0), QStringLiteral("東京都"));
  QSignalSpy applied(FForm.get(), &TAdvOptionsForm::Applied);
  FForm->PasteText(Handoff);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  EXPECT_FALSE(FForm->PageButton(TAdvOptionsForm::pgMap)->isEnabled() &&
               FForm->PageButton(TAdvOptionsForm::pgMap)->parentWidget()->isEnabled());
  EXPECT_EQ(Cell(5), QStringLiteral("33.123400"));
  FForm->ApplyButton()->click();
  EXPECT_FALSE(FForm->ApplyButton()->isEnabled());
  EXPECT_EQ(applied.count(), 1);
  const TOptionsLocation& l = FOptions->Location();
  EXPECT_EQ(l.AreaCode(), 760);
  EXPECT_EQ(l.City(), QStringLiteral("児湯郡木城町"));
  EXPECT_FLOAT_EQ(l.Latitude(), 33.1234f);
  EXPECT_FLOAT_EQ(l.Longitude(), 131.5f);
  EXPECT_FLOAT_EQ(l.AmpFactor(), 1.87f);
  EXPECT_FLOAT_EQ(FOptions->Snapshot()->Location.Latitude(), 33.1234f);
  // Written at once, not at shut-down.
  const QString ini = QString::fromUtf8(IniBytes());
  EXPECT_TRUE(ini.contains(QStringLiteral("City=児湯郡木城町"))) << ini.toStdString();
  EXPECT_TRUE(ini.contains(QStringLiteral("AreaCode=760")));
}

TEST_F(AdvOptionsForm, PasteOfAnotherShapeChangesNoRow) {
  ShowLocation();
  FForm->PasteText(QStringLiteral("the clipboard"));
  EXPECT_FALSE(FForm->ApplyButton()->isEnabled());
  FForm->PasteText(QStringLiteral("緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村="));
  EXPECT_EQ(Cell(0), QStringLiteral("東京都"));
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  EXPECT_FALSE(FForm->LocationMessage().isEmpty());
}

TEST_F(AdvOptionsForm, ARowThatDoesNotParseIsShownAndNothingIsStored) {
  ShowLocation();
  struct {
    int row;
    const char* text;
  } cases[] = {{3, "abc"}, {4, "139,7x"}, {5, ""}, {6, "1.4\n緯度"}, {6, "-1"}};
  for (const auto& c : cases) {
    FForm->CancelButton()->click();
    SetCell(1, QStringLiteral("変更市"));
    SetCell(c.row, QString::fromUtf8(c.text));
    FForm->ApplyButton()->click();
    EXPECT_TRUE(FForm->ApplyButton()->isEnabled()) << c.text;
    EXPECT_TRUE(FForm->LocationMessage().contains(FForm->LocationGrid()->item(c.row, 0)->text())) << c.text;
    EXPECT_EQ(FOptions->Location().City(), QStringLiteral("新宿区")) << c.text;
  }
  FForm->CancelButton()->click();
  EXPECT_TRUE(FForm->LocationMessage().isEmpty());
}

TEST_F(AdvOptionsForm, LineBreaksInAValueCannotAddKeys) {
  ShowLocation();
  SetCell(1, QStringLiteral("新宿区\r\n[UserLocation]\r\nLatitude=0\r\n[Evil]\nx=1"));
  FForm->ApplyButton()->click();
  ASSERT_FALSE(FForm->ApplyButton()->isEnabled());
  const QString ini = QString::fromUtf8(IniBytes());
  EXPECT_FALSE(ini.contains(QStringLiteral("\n[Evil]")));
  EXPECT_FALSE(ini.contains(QStringLiteral("\nLatitude=0")));
  TOptions again(IniPath(), std::make_shared<TFakeCredentialStore>());
  EXPECT_FLOAT_EQ(again.Location().Latitude(), FOptions->Location().Latitude());
  EXPECT_TRUE(again.Location().City().startsWith(QStringLiteral("新宿区")));
}

TEST_F(AdvOptionsForm, ToolStartsTheHelperFromTheExecutablesFolder) {
  ShowLocation();
  QString started;
  FForm->SetProgramRunner([&](const QString& path) {
    started = path;
    return false;
  });
  FForm->ToolButton()->click();
  EXPECT_EQ(started, QCoreApplication::applicationDirPath() + QStringLiteral("/SorivaHelper"));
  EXPECT_TRUE(FForm->LocationMessage().contains(QStringLiteral("SorivaHelper")));
}

TEST_F(AdvOptionsForm, NotificationApplyStoresTheListAndCountdown) {
  ASSERT_EQ(FForm->CurrentPage(), TAdvOptionsForm::pgNotification);
  const QString before = FOptions->Notification().GetList(5);
  FForm->VoiceChoices()->setCurrentRow(2);  // 報番号
  const int count = FForm->VoiceList()->count();
  for (QAbstractButton* b : FForm->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("追加")) b->click();
  ASSERT_EQ(FForm->VoiceList()->count(), count + 1);
  FForm->CountdownFirstBox()->setValue(45);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  FForm->ApplyButton()->click();
  // A stored list has "\\n" after every entry, the last one too.
  QString expected = before;
  if (!expected.endsWith(QStringLiteral("\\n"))) expected += QStringLiteral("\\n");
  EXPECT_EQ(FOptions->Notification().GetList(5), expected + QStringLiteral("報番号\\n"));
  EXPECT_EQ(FOptions->Notification().CountdownFirst(), 45);
  EXPECT_TRUE(QString::fromUtf8(IniBytes()).contains(QStringLiteral("CountdownFirst=45")));
}

TEST_F(AdvOptionsForm, MapDefaultShowsDefaultsAndStoresOnlyOnApply) {
  FForm->PageButton(TAdvOptionsForm::pgMap)->click();
  QCheckBox* sea = FForm->MapCheckBox(0);
  const bool stored = FOptions->JapanMap().IsSeaMono();
  sea->setChecked(!stored);
  EXPECT_EQ(sea->text(), !stored ? QStringLiteral("はい") : QStringLiteral("いいえ"));
  QSignalSpy redraw(FForm.get(), &TAdvOptionsForm::MapRedrawRequested);
  FForm->DefaultButton()->click();
  EXPECT_EQ(sea->isChecked(), FOptions->JapanMap().DefaultIsSeaMono());
  EXPECT_EQ(FOptions->JapanMap().IsSeaMono(), stored);
  EXPECT_TRUE(FForm->ApplyButton()->isEnabled());
  FForm->ApplyButton()->click();
  EXPECT_EQ(redraw.count(), 1);
  EXPECT_EQ(FOptions->JapanMap().IsSeaMono(), FOptions->JapanMap().DefaultIsSeaMono());
}
