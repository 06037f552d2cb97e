// The advanced options page inside the whole program (runtime and windows in this process): the
// notification test reaches the voice and sound threads (a stand-in player), the sound-file test
// plays its file, the map preview comes from the main page's map layer, and a pasted location,
// once applied, is the home of the estimates and of the map, and is in the INI file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/main_form.h"
#include "app/program.h"
#include "common/globals.h"
#include "common/platform.h"
#include "geo/geodesy.h"
#include "geo/map_coords.h"
#include "monitor/monitor_state.h"
#include "options/fake_credential_store.h"
#include "options/page/adv_options_form.h"
#include "sim/sim_ini.h"
#include "sound/sound_test_support.h"
#include "support/eventually.h"
#include "support/loopback_server.h"

TEST(EndToEnd, AdvancedOptionsReachTheRunningProgram) {
  TLoopbackServer site;
  site.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::WithStatus(404); });
  QTemporaryDir dir;
  AppDir = dir.path();
  AppClosing = false;
  ASSERT_GT(CopyStartUpFiles(QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp"), AppDir), 0);
  ASSERT_TRUE(UpdateIniFile(QDir(AppDir).filePath("Soriva.ini"), SimHostSettings(site.Port(), site.Port())));
  auto player = std::make_unique<TFakePlayer>();
  TFakePlayer* sound = player.get();
  TRuntimePlatform platform;
  platform.Player = std::move(player);
  platform.Credentials = std::make_shared<TFakeCredentialStore>();
  {
    TProgram program(std::chrono::steady_clock::now(), std::move(platform));
    TAdvOptionsForm* page = program.MainForm().AdvOptionsForm();
    ASSERT_TRUE(page);
    // Each sound ends as soon as it plays.
    auto played = [&](const QString& file) {
      return Eventually([&] {
        if (sound->State() == TMediaPlayer::psPlaying) sound->Finish();
        return sound->Loads().join('\n').contains(file);
      });
    };

    page->TestNotification(Qt::NoModifier);  // level 5, the first report of a new earthquake
    EXPECT_TRUE(played(QStringLiteral("Infos/Notification.mp3"))) << sound->Loads().join('\n').toStdString();
    EXPECT_TRUE(played(QStringLiteral("ReportNo/1.mp3")));

    page->SoundFileBox()->setText(QDir(AppDir).filePath("Sound/Infos/Canceled.mp3"));
    page->PlaySoundButton()->click();
    EXPECT_TRUE(played(QStringLiteral("Infos/Canceled.mp3")));

    page->ShowPage(TAdvOptionsForm::pgMap);
    page->PreviewButton()->click();
    EXPECT_EQ(page->PreviewImage().size(), QSize(960, 970));

    page->ShowPage(TAdvOptionsForm::pgLocation);
    const QPoint tokyo = HomeMapPos();
    page->PasteText(QStringLiteral("緯度=43.062100,経度=141.354400,エリア名=石狩地方中部,エリアコード=101,"
                                   "都道府県=北海道,市区町村=札幌市中央区,地盤増幅率=2.16"));
    page->ApplyButton()->click();
    EXPECT_NEAR(UserLocation().Point.x(), 141.3544, 1e-4);
    EXPECT_NEAR(UserLocation().Point.y(), 43.0621, 1e-4);
    EXPECT_FLOAT_EQ(UserLocation().AmpFactor, 2.16f);
    EXPECT_EQ(HomeMapPos(), LonLatToMapPos(QPointF(141.3544, 43.0621)));
    EXPECT_NE(HomeMapPos(), tokyo);
    QFile ini(QDir(AppDir).filePath("Soriva.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("City=札幌市中央区")));
  }
  AppClosing = false;
}
