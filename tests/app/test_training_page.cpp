#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_form.h"
#include "app/program.h"
#include "app/side_menu.h"
#include "app/test_runtime.h"
#include "common/globals.h"
#include "training/training_form.h"

// The training page in the whole program: it lies in the training tab, reads the data file of the
// data folder and sends into the early warning's queue only while the early warning is on.
TEST(TrainingPage, TheProgramWiresThePageToTheEarlyWarningAndTheMainPage) {
  QTemporaryDir dir;
  TLoopbackServer site;
  site.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::WithStatus(404); });
  AppDir = dir.path();
  AppClosing = false;
  UpdateIniFile(QDir(AppDir).filePath(QStringLiteral("Soriva.ini")), SimHostSettings(site.Port(), site.Port()));
  QFile data(QDir(AppDir).filePath(QStringLiteral("EEWData.txt")));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  data.write("2020/05/01-10:00:00,NOW,288,142.9,38.1,6.0,24km,1\n"
             "  =>>2020/05/01-10:00:00,1,142.7,38.2,6.0,10,4,1\n"
             "  =>>2020/05/01-10:05:00,2,142.7,38.2,6.0,10,4,1\n");
  data.close();
  TRuntimePlatform platform;
  platform.Player = std::make_unique<TFakePlayer>();
  platform.Credentials = std::make_shared<TFakeCredentialStore>();
  {
    TProgram program(std::chrono::steady_clock::now(), std::move(platform));
    TTrainingForm& page = program.Training();
    auto* tabs = program.MainForm().findChild<QStackedWidget*>(QStringLiteral("TabControl1"));
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(tabs->widget(tpTraining)->isAncestorOf(&page));
    program.MainForm().show();
    TMVItem* entry = nullptr;
    for (auto* item : program.MainForm().findChildren<TMVItem*>())
      if (item->Tag() == tpTraining) entry = item;
    ASSERT_TRUE(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_EQ(tabs->currentIndex(), tpTraining);

    page.SpeedButton2Click();
    page.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentIndex(1);
    page.SpeedButton1Click();
    ASSERT_EQ(page.List().Listed().size(), 1u);

    program.Runtime().SetEEW(false);
    page.StartListed(0);
    EXPECT_EQ(page.StatusText(), "開始できません: 緊急地震速報がオフです");
    EXPECT_EQ(tabs->currentIndex(), tpTraining);

    // The first report is due at once: it goes out and the main page comes up.
    program.Runtime().SetEEW(true);
    page.StartListed(0);
    EXPECT_EQ(page.StatusText(), "訓練実施中 1/2");
    EXPECT_EQ(tabs->currentIndex(), tpMain);

    // The early warning goes off during the drill: the drill stops at its next look.
    program.Runtime().SetEEW(false);
    page.Timer1Timer();
    EXPECT_EQ(page.StatusText(), "訓練中止: 緊急地震速報がオフになりました (1/2)");
  }
  AppClosing = false;
}
