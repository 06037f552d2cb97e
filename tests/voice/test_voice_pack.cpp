// The shipped voice pack against the names the voice logic asks for: every such file is there,
// is a small mono MP3 and plays at least 0.15 s of sound; nothing else is shipped.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <set>

#include "sound/audio.h"
#include "sound/notify_audio.h"
#include "geo/tables.h"
#include "mp3_frames.h"
#include "support/test_paths.h"

namespace {

const QString kSoundDir = QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp/Sound/");
constexpr double kMinSeconds = 0.15;

// Codes of the epicentre and area tables: the program's embedded tables, else the files in
// resources/tables, else the public data folder. Empty when none can be read.
std::set<int> RegionCodes(QString* source) {
  const QString candidates[] = {QStringLiteral(":/"), QStringLiteral(SORIVA_SOURCE_DIR "/resources/tables/"),
                                DataDir().isEmpty() ? QString() : DataDir() + QStringLiteral("/jma/")};
  for (const QString& base : candidates) {
    if (base.isEmpty()) continue;
    const bool embedded = base == QStringLiteral(":/");
    const auto epicentres = PrepareEpicenterList(base + (embedded ? "Epicenter" : "Epicenter.csv"));
    const auto areas = PrepareAreaList(base + (embedded ? "AreaName" : "AreaName.csv"));
    if (epicentres.empty() || areas.empty()) continue;
    std::set<int> codes;
    for (const auto& e : epicentres) codes.insert(e.Code);
    for (const auto& a : areas) codes.insert(a.Code);
    *source = base;
    return codes;
  }
  return {};
}

// Every file name below the sound folder that the voice logic can produce, apart from the
// user's own sounds (UserSound1/2.mp3), which the user supplies.
std::set<QString> FixedNames() {
  std::set<QString> names = {
      "Effects/Beep.mp3",         "Effects/Beep0.mp3",        "Effects/Beep3.mp3",
      "Infos/NHK+Intro.mp3",      "Infos/AlarmAt.mp3",        "Infos/Notification.mp3",
      "Infos/Notification2.mp3",  "Infos/EEW_Intro.mp3",      "Infos/Canceled.mp3",
      "Infos/EpiCenter.mp3",      "Infos/Magnitude.mp3",      "Infos/CP_Yoso_Shindo.mp3",
      "Infos/crDepthNG.mp3",      "Infos/crDistanceNG.mp3",   "Shindo/Info_High.mp3",
      "Shindo/Info_Middle.mp3",
  };
  // Magnitudes and intensities 0.0 ... 9.9.
  for (int tenths = 0; tenths < 100; ++tenths)
    names.insert("DecimalNumbers/" + TNotifyAudio::DecimalNumber(float(tenths) / 10.0f) + ".mp3");
  // Report numbers as the early-warning feed numbers them; a later one stays silent.
  for (int n = 1; n <= 99; ++n) names.insert(QStringLiteral("ReportNo/%1.mp3").arg(n));
  for (int km = 0; km <= 800; ++km) names.insert(TNotifyAudio::DepthFile(km));
  for (const char* text : {"0", "1", "2", "3", "4", "5", "6", "7", "5弱", "5強", "6弱", "6強"})
    names.insert(TNotifyAudio::MaxShindoFile(QString::fromUtf8(text)));
  // Seconds left: from 5 s after the S wave arrived to 200 s before it, in quarter seconds.
  const TDateTime reach = TDateTime::Encode(2024, 1, 1, 12, 0, 0);
  const QString placeholder = QStringLiteral("/pack/SecondsShorter/ReachTime") +
                              reach.ToString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".mp3");
  for (int ms = -5000; ms <= 200000; ms += 250) {
    const QFileInfo converted(TAudio::ConvertFilename(placeholder, reach - std::chrono::milliseconds(ms)));
    names.insert(QStringLiteral("SecondsShorter/") + converted.fileName());
  }
  return names;
}

std::set<QString> AreaNameFiles(const std::set<int>& codes) {
  std::set<QString> names;
  for (int code : codes) names.insert(QStringLiteral("AreaNames/%1.mp3").arg(code, 3, 10, QLatin1Char('0')));
  return names;
}

QString Join(const std::vector<QString>& list) {
  QString text;
  for (const QString& s : list) text += "\n  " + s;
  return text;
}

}  // namespace

TEST(VoicePack, NameSetsCoverTheVoiceLogicsClasses) {
  const std::set<QString> names = FixedNames();
  // 16 fixed files, 100 numbers, 99 report numbers, 19 depth classes, 12 intensities, 14 seconds.
  EXPECT_EQ(names.size(), 16u + 100 + 99 + 19 + 12 + 14);
  for (const char* name : {"DecimalNumbers/05.mp3", "DecimalNumbers/53.mp3", "Depth/10.mp3", "Depth/140.mp3",
                           "Depth/500+.mp3", "Shindo/MaxShindo_5-.mp3", "Shindo/MaxShindo_6+.mp3",
                           "SecondsShorter/0-.mp3", "SecondsShorter/120-.mp3", "SecondsShorter/120+.mp3"})
    EXPECT_TRUE(names.count(QString::fromUtf8(name))) << name;
}

TEST(VoicePack, HoldsEveryFileTheVoiceCanAskFor) {
  QString source;
  const std::set<int> codes = RegionCodes(&source);
  if (codes.empty()) GTEST_SKIP() << "no epicentre/area table found (embedded, resources/tables, SORIVA_DATA_DIR)";
  EXPECT_GE(codes.size(), 343u + 28u) << "tables from " << source.toStdString();

  std::set<QString> expected = FixedNames();
  expected.merge(AreaNameFiles(codes));
  std::vector<QString> missing;
  for (const QString& name : expected)
    if (!QFileInfo(kSoundDir + name).isFile()) missing.push_back(name);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing:" << Join(missing).toStdString();

  // Nothing the voice never asks for (a misspelt name would never be played).
  std::vector<QString> stray;
  QDirIterator it(kSoundDir, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString rel = QDir(kSoundDir).relativeFilePath(it.next());
    if (!expected.count(rel)) stray.push_back(rel);
  }
  EXPECT_TRUE(stray.empty()) << stray.size() << " not asked for:" << Join(stray).toStdString();
}

TEST(VoicePack, EveryFileIsASmallMonoMp3WithEnoughSound) {
  std::set<QString> files = FixedNames();
  QString source;
  files.merge(AreaNameFiles(RegionCodes(&source)));
  qint64 totalBytes = 0;
  int checked = 0;
  std::vector<QString> bad;
  for (const QString& name : files) {
    const QString path = kSoundDir + name;
    if (!QFileInfo(path).isFile()) continue;  // reported by HoldsEveryFileTheVoiceCanAskFor
    ++checked;
    totalBytes += QFileInfo(path).size();
    const Mp3Summary s = ReadMp3File(path.toStdString());
    QString problem;
    if (!s.Valid)
      problem = QString::fromStdString(s.Error);
    else if (!s.Mono || (s.SampleRate != 22050 && s.SampleRate != 24000) || s.BitrateKbps > 64)
      problem = QStringLiteral("%1 Hz, %2, %3 kbit/s").arg(s.SampleRate).arg(s.Mono ? "mono" : "stereo").arg(s.BitrateKbps);
    else if (s.Seconds() < kMinSeconds || s.SoundSeconds() < kMinSeconds)
      problem = QStringLiteral("%1 s long, %2 s of sound").arg(s.Seconds()).arg(s.SoundSeconds());
    if (!problem.isEmpty()) bad.push_back(name + ": " + problem);
  }
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(bad.empty()) << Join(bad).toStdString();
  EXPECT_LT(totalBytes, 6 * 1000 * 1000) << "the pack has grown: " << totalBytes << " bytes";
}

// With sox at hand, decode every file: it must reach speech level somewhere and never clip.
TEST(VoicePack, EveryFileDecodesToAudibleUnclippedSound) {
  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  if (sox.isEmpty()) GTEST_SKIP() << "sox not installed";
  std::set<QString> files = FixedNames();
  QString source;
  files.merge(AreaNameFiles(RegionCodes(&source)));
  std::vector<QString> bad;
  for (const QString& name : files) {
    const QString path = kSoundDir + name;
    if (!QFileInfo(path).isFile()) continue;
    QProcess p;
    p.start(sox, {path, QStringLiteral("-n"), QStringLiteral("stats")});
    ASSERT_TRUE(p.waitForFinished(30000));
    double peakDb = 0, windowRmsDb = -200, seconds = 0;
    bool havePeak = false, haveRms = false, haveLength = false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n')) {
      const QStringList f = line.simplified().split(' ');
      if (line.startsWith(QLatin1String("Pk lev dB"))) peakDb = f.last().toDouble(&havePeak);
      if (line.startsWith(QLatin1String("RMS Pk dB"))) windowRmsDb = f.last().toDouble(&haveRms);
      if (line.startsWith(QLatin1String("Length s"))) seconds = f.last().toDouble(&haveLength);
    }
    if (p.exitCode() != 0 || !havePeak || !haveRms || !haveLength)
      bad.push_back(name + ": sox could not decode it");
    else if (seconds < kMinSeconds || windowRmsDb < -24.0 || peakDb > -0.1)
      bad.push_back(name + QStringLiteral(": %1 s, loudest 50 ms at %2 dB, peak %3 dB").arg(seconds).arg(windowRmsDb).arg(peakDb));
  }
  EXPECT_TRUE(bad.empty()) << Join(bad).toStdString();
}
