// How long the shipped voice pack takes to say a warning, played through the real voice and sound
// threads' logic: each queued file "plays" for its length read from its MP3 frames, on the fake
// clock, and the seconds left until the S wave are worked out when that file starts, as in the
// program.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "../sound/sound_test_support.h"
#include "common/clock.h"
#include "common/globals.h"
#include "geo/shindo.h"
#include "geo/sojihyo.h"
#include "mp3_frames.h"
#include "sound/audio.h"
#include "sound/notify_audio.h"

using namespace std::chrono_literals;

namespace {

const QString kSoundDir = QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp/Sound/");
// From the end of one file to the start of the next: one round of the sound thread.
constexpr auto kChangeOver = 50ms;
// The goals for a warning whose S wave is due within the countdown threshold.
constexpr double kCountdownWithin = 4.0;
constexpr double kWholeWithin = 8.0;

// The home of the default settings (Location: Tokyo, 23 wards) and its area code.
const QPointF kHome(139.6928, 35.6896);
constexpr float kHomeAmpFactor = 1.44f;
constexpr int kHomeAreaCode = 350;

struct TPlayed {
  QString File;  // below the sound folder
  double Start;  // seconds after the request
  double Length;
};

// The voice thread, the sound thread with a player that plays nothing, and the clock they read.
struct TVoiceRig {
  TVoiceRig() {
    auto fake = std::make_unique<TFakePlayer>();
    Player = fake.get();
    Audio = std::make_unique<TAudio>([] { return TAudioConfig{}; }, std::move(fake));
    Notify = std::make_unique<TNotifyAudio>(TNotifyAudioConfig{DefaultNotificationLists(), kSoundDir},
                                            Audio->SoundQueue(), *Audio);
  }

  // Hands the request to the voice logic and plays what it queued to the end.
  std::vector<TPlayed> Announce(std::unique_ptr<TNotifyInfo> request) {
    const TDateTime asked = CorrectedNow();
    Notify->Handle(std::move(request));
    std::vector<TPlayed> played;
    for (int guard = 0; guard < 64; ++guard) {
      Audio->Service();
      const QString file = Player->Current();
      if (file.isEmpty()) break;
      const Mp3Summary mp3 = ReadMp3File(file.toStdString());
      EXPECT_TRUE(mp3.Valid) << file.toStdString() << ": " << mp3.Error;
      played.push_back({QDir(kSoundDir).relativeFilePath(file),
                        double((CorrectedNow() - asked).count()) / 1000.0, mp3.Seconds()});
      Clock->Advance(std::chrono::milliseconds(std::lround(mp3.Seconds() * 1000)) + kChangeOver);
      Player->Finish();
    }
    return played;
  }

  TScopedFakeClock Clock;
  TFakePlayer* Player = nullptr;
  std::unique_ptr<TAudio> Audio;
  std::unique_ptr<TNotifyAudio> Notify;
};

QStringList Files(const std::vector<TPlayed>& played) {
  QStringList out;
  for (const TPlayed& p : played) out << p.File;
  return out;
}

const TPlayed* Countdown(const std::vector<TPlayed>& played) {
  for (const TPlayed& p : played)
    if (p.File.startsWith(QLatin1String("SecondsShorter/"))) return &p;
  return nullptr;
}

double End(const std::vector<TPlayed>& played) {
  return played.empty() ? 0.0 : played.back().Start + played.back().Length;
}

// A warning for the home area (word list 0) with the longest situation phrase.
std::unique_ptr<TNotifyInfo> HomeWarning(std::chrono::milliseconds sWaveIn) {
  auto r = std::make_unique<TNotifyInfo>(nlAlertInCP);
  r->EqID = QStringLiteral("W1");
  r->AlertAreaCode = kHomeAreaCode;
  r->EstShindo = 5.6f;
  r->ReachTime = CorrectedNow() + sWaveIn;
  r->Volume = 0.8f;
  return r;
}

}  // namespace

TEST(AnnouncementTiming, AWarningReachesTheCountdownInTime) {
  struct TRow {
    int sWaveIn;  // seconds from the request to the S wave
    QStringList files;
    double countdownBy;  // 0: no goal (the full sequence, unchanged)
  };
  const QStringList rest = {"AreaNames/350.mp3", "Infos/AlarmAt.mp3", "Infos/CP_Yoso_Shindo.mp3",
                            "DecimalNumbers/56.mp3", "Shindo/Info_High.mp3"};
  const TRow rows[] = {
      // The countdown file starts after the chime: less than ten seconds are left by then.
      {10, QStringList{"Infos/NHK+Intro.mp3", "SecondsShorter/0-.mp3"} + rest, kCountdownWithin},
      {25, QStringList{"Infos/NHK+Intro.mp3", "SecondsShorter/20-.mp3"} + rest, kCountdownWithin},
      {60,
       {"Infos/NHK+Intro.mp3", "AreaNames/350.mp3", "Infos/AlarmAt.mp3", "Infos/CP_Yoso_Shindo.mp3",
        "DecimalNumbers/56.mp3", "SecondsShorter/50-.mp3", "Shindo/Info_High.mp3"},
       0},
  };
  std::printf("S wave in | countdown starts | countdown file | whole announcement\n");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.sWaveIn);
    TVoiceRig rig;
    const std::vector<TPlayed> played = rig.Announce(HomeWarning(std::chrono::seconds(row.sWaveIn)));
    EXPECT_EQ(Files(played).join(", ").toStdString(), row.files.join(", ").toStdString());
    const TPlayed* countdown = Countdown(played);
    ASSERT_NE(countdown, nullptr);
    std::printf("%6d s  | %10.2f s     | %-14s | %.2f s\n", row.sWaveIn, countdown->Start,
                qPrintable(countdown->File.mid(15)), End(played));
    if (row.countdownBy > 0) EXPECT_LE(countdown->Start, row.countdownBy);
    EXPECT_LE(End(played), kWholeWithin);
  }
}

// The first warning of 2011-03-11 (report 4: 三陸沖, M7.2, 10 km, origin 14:46:18, received
// 14:46:48) as the tracked earthquake requests it for the default home: a warning elsewhere
// (word list 1), the home estimate and S arrival from the real tables.
TEST(AnnouncementTiming, TheFirstWarningOf2011) {
  TVoiceRig rig;
  rig.Clock->SetNow(TDateTime::Encode(2011, 3, 11, 14, 46, 48));
  const QPointF epicentre(142.7, 38.2);
  const TDateTime origin = TDateTime::Encode(2011, 3, 11, 14, 46, 18);
  const auto table = LoadSojihyo();
  ASSERT_TRUE(table && !table->empty());
  float pSec = -1, sSec = -1;
  TDateTime pTime, sTime;
  ASSERT_TRUE(EEWLocationToSec(kHome, *table, epicentre, origin, 10, pSec, sSec, pTime, sTime));

  auto r = std::make_unique<TNotifyInfo>(nlAlertInOtherArea);
  r->EqID = QStringLiteral("20110311144640");
  r->StrList = DefaultNotificationLists()[1];
  r->ReportNo = 4;
  r->EpicenterCode = 288;
  r->EstShindo = GetShindo(kHome, kHomeAmpFactor, epicentre, 7.2f, 10);
  r->Magnitude = 7.2f;
  r->Depth = 10;
  r->MaxShindo = QStringLiteral("5弱");
  r->ReachTime = sTime;
  r->Volume = 0.8f;
  const double sWaveIn = double((sTime - CorrectedNow()).count()) / 1000.0;
  const QString estimate =
      QStringLiteral("DecimalNumbers/%1.mp3").arg(TNotifyAudio::DecimalNumber(r->EstShindo));

  const std::vector<TPlayed> played = rig.Announce(std::move(r));
  const TPlayed* countdown = Countdown(played);
  ASSERT_NE(countdown, nullptr);
  std::printf("2011 report 4: S wave in %.1f s, countdown (%s) at %.2f s, whole %.2f s\n", sWaveIn,
              qPrintable(countdown->File), countdown->Start, End(played));
  // The S wave is far from Tokyo (about a minute), so the user's order stays.
  EXPECT_GT(sWaveIn, 30.0);
  const QStringList expected = {"Infos/NHK+Intro.mp3", "Infos/CP_Yoso_Shindo.mp3", estimate,
                                countdown->File,       "Infos/EpiCenter.mp3",      "AreaNames/288.mp3",
                                "Infos/Magnitude.mp3", "DecimalNumbers/72.mp3",    "Shindo/MaxShindo_5-.mp3"};
  EXPECT_EQ(Files(played).join(", ").toStdString(), expected.join(", ").toStdString());
  // The seconds said are those left when the file starts (to the second of the arrival), in tens.
  const int left = int(sWaveIn + double(sTime.TruncSecond().Ms() - sTime.Ms()) / 1000.0 - countdown->Start);
  EXPECT_EQ(countdown->File, QStringLiteral("SecondsShorter/%1-.mp3").arg(left / 10 * 10));
  // The pack is short enough that even the user's order reaches the countdown in time here.
  EXPECT_LE(countdown->Start, kCountdownWithin);
}
