/*
 * Checks which sound files a voice request turns into, in what order, and when it interrupts a
 * sound that plays. The table tests hand requests straight to TNotifyAudio::Handle on the test
 * thread, with TFakeAudio in place of the sound thread, and then compare what lies in the shared
 * TSoundQueue. The steps of one TCase go to the same TNotifyAudio, so what it remembers of earlier
 * reports decides the later steps. Expected countdown names contain a time of day, so a
 * TScopedFakeClock must exist before RunCase runs. Two tests at the end use the real voice thread
 * through Start and VoiceQueue, the last of them with a real TAudio around a fake player.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>

#include "common/clock.h"
#include "common/globals.h"
#include "sound/notify_audio.h"
#include "sound_test_support.h"

using namespace std::chrono_literals;

namespace {
const QString Folder = QStringLiteral("/snd/");

// Stands in for the sound thread: says whether it plays, and shows a stop request as "STOP" in
// the sound queue, where it falls in order with the files.
class TFakeAudio final : public TAudioControl {
 public:
  explicit TFakeAudio(TSoundQueue& queue) : FQueue(queue) {}
  bool AudioPlaying() const override { return playing; }
  void RequestAudioStop() override { FQueue.Push(std::make_unique<TAudioRec>(TAudioRec{"STOP", ppHigh, 0})); }
  // Atomic because the voice thread may ask AudioPlaying once a test has called Start.
  std::atomic<bool> playing{false};

 private:
  // Must be the queue that TNotifyAudio fills: sharing it is what puts "STOP" in its place between
  // the files. The queue has to outlive this object.
  TSoundQueue& FQueue;
};

// The queued files below the sound folder; "!" marks ppHigh.
QStringList Drain(TSoundQueue& queue, float* volume = nullptr) {
  // Empties the queue, so the next step of a case sees nothing but its own sounds.
  QStringList out;
  while (auto rec = queue.Pop()) {
    if (rec->Filename == QLatin1String("STOP")) {
      out << "STOP";
      continue;
    }
    if (volume) *volume = rec->Volume;
    // "/snd/Infos/Canceled.mp3" becomes "Infos/Canceled.mp3". A name outside the folder is kept
    // whole, so a file looked up in the wrong place fails the comparison.
    QString name = rec->Filename.startsWith(Folder) ? rec->Filename.mid(Folder.size()) : rec->Filename;
    out << (rec->Priority == ppHigh ? "!" + name : name);
  }
  return out;
}

// One request, the state of the sound thread when it arrives, and the exact sequence it must
// queue. An empty expected list means that the request is not announced.
struct TStep {
  TNotifyLevel level;
  QString eq;
  bool playing;  // whether a sound plays when the request arrives
  // Runs inside RunCase, not when the table is built, so times based on CorrectedNow() come from
  // the fake clock. It may be null, which leaves the request's default values.
  std::function<void(TNotifyInfo&)> fill;
  QStringList expected;
};
// Steps that build on each other: a second step with the same eq is a later report of a known
// earthquake.
struct TCase {
  const char* name;
  std::vector<TStep> steps;
};

// Fields of a typical report: home intensity 4.2, S wave in 35 s, epicentre 350, M 6.3, 40 km.
void Typical(TNotifyInfo& r) {
  r.EstShindo = 4.2f;
  // At 12:00:00 on the fake clock this gives ReachTime20200101120035. The 35 s lie above RunCase's
  // default threshold of 30 s, so the countdown keeps its place in the word list.
  r.ReachTime = CorrectedNow() + 35s;
  r.EpicenterCode = 350;
  r.Magnitude = 6.3f;
  r.Depth = 40;
  r.MaxShindo = QStringLiteral("5弱");
}
void Report(int n, TNotifyInfo& r) {
  Typical(r);
  r.ReportNo = n;
}

// The words that follow the introduction in the default list of nlEstShindo, for report n.
QStringList EstShindoRest(int n) {
  // 4.2 is spoken as file 42 and magnitude 6.3 as file 63: the number files are named by tenths
  // without a point.
  return {QStringLiteral("ReportNo/%1.mp3").arg(n), "Infos/CP_Yoso_Shindo.mp3", "DecimalNumbers/42.mp3",
          "SecondsShorter/ReachTime20200101120035.mp3", "Shindo/Info_Middle.mp3", "Infos/EpiCenter.mp3",
          "AreaNames/350.mp3", "Infos/Magnitude.mp3", "DecimalNumbers/63.mp3"};
}
QStringList Intro2() { return {"Infos/Notification2.mp3", "Infos/EEW_Intro.mp3"}; }

// Hands each step's request to a new voice logic and compares what it queued.
void RunCase(const TCase& c, int countdownFirst = 30) {
  // Adds the case's name to a failure message, since the cases of a table share one TEST.
  SCOPED_TRACE(c.name);
  TSoundQueue sounds;
  TFakeAudio audio(sounds);
  // A new object for each case, so no earthquake or spoken alarm is carried over from the case
  // before. countdownFirst is the threshold in seconds below or at which the countdown moves
  // forward.
  TNotifyAudio notify({DefaultNotificationLists(), Folder, countdownFirst}, sounds, audio);
  int stepNo = 0;
  for (const TStep& step : c.steps) {
    auto request = std::make_unique<TNotifyInfo>(step.level);
    request->EqID = step.eq;
    if (step.fill) step.fill(*request);
    // Has to be set before Handle, which decides during the call whether to announce, drop or cut
    // in.
    audio.playing = step.playing;
    // Called directly instead of through VoiceQueue, so the sounds are complete when it returns
    // and no waiting is needed.
    notify.Handle(std::move(request));
    // Joined into one text, so that a failure shows both whole sequences side by side.
    EXPECT_EQ(Drain(sounds).join(", ").toStdString(), step.expected.join(", ").toStdString()) << "step " << stepNo;
    ++stepNo;
  }
}
}  // namespace

// The steps with playing set to true show the three outcomes of a request that meets a sound: it
// is dropped, or it cuts in with "STOP" first, or, as a first report, it cuts in whatever its
// class.
TEST(NotifyAudio, DecisionsBecomeSoundSequences) {
  // The first three entries are the alarm, the area and the words after it; mid(3) leaves the
  // estimate, the countdown and the situation. That remainder is what a repeated alert or one
  // without an area code speaks after its opening sound.
  const QStringList alertInCP = {"!Infos/NHK+Intro.mp3", "AreaNames/301.mp3", "Infos/AlarmAt.mp3",
                                 "Infos/CP_Yoso_Shindo.mp3", "DecimalNumbers/42.mp3",
                                 "SecondsShorter/ReachTime20200101120035.mp3", "Shindo/Info_Middle.mp3"};
  const TCase cases[] = {
      {"the first report of an earthquake gets the full introduction",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)}}},
      {"a later report at the same level starts with a beep",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)},
        {nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(2, r); },
         QStringList{"Effects/Beep.mp3"} + EstShindoRest(2)}}},
      {"a report at the same level while the first still plays is not announced",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)},
        {nlEstShindo, "E1", true, [](TNotifyInfo& r) { Report(2, r); }, {}}}},
      {"raising an earthquake from the lowest class cuts in with the full introduction",
       {{nlOthersm, "E1", false,
         [](TNotifyInfo& r) {
           Report(1, r);
           // The separator is the two characters backslash and n, not a line break. This list
           // replaces the level's default one: the first word gives the notification and its
           // introduction, the second the report number.
           r.StrList = QStringLiteral("通知音\\n報番号");
         },
         {"Infos/Notification.mp3", "Infos/EEW_Intro.mp3", "ReportNo/1.mp3"}},
        {nlEstShindo, "E1", true, [](TNotifyInfo& r) { Report(2, r); },
         QStringList{"STOP"} + Intro2() + EstShindoRest(2)}}},
      {"another earthquake's first report cuts in on the one that plays",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)},
        {nlEstShindo, "E2", true, [](TNotifyInfo& r) { Report(1, r); },
         QStringList{"STOP"} + Intro2() + EstShindoRest(1)}}},
      {"a first report cuts in on whatever plays (a reaction beep), at the lowest class too",
       {{nlOthersm, "E1", true,
         [](TNotifyInfo& r) {
           Report(1, r);
           // The short list keeps the sequence small; what counts here is that the playing sound
           // is stopped although nothing is known of E1 yet.
           r.StrList = QStringLiteral("通知音\\n報番号");
         },
         {"STOP", "Infos/Notification.mp3", "Infos/EEW_Intro.mp3", "ReportNo/1.mp3"}}}},
      {"an alert plays the alarm once, then a beep",
       {{nlAlertInCP, "E1", false,
         [](TNotifyInfo& r) {
           Report(1, r);
           r.AlertAreaCode = 301;
         },
         alertInCP},
        {nlAlertInCP, "E1", false,
         [](TNotifyInfo& r) {
           Report(2, r);
           // The area code is still set, yet the expected list has no area name: like the alarm,
           // the area is spoken once for an earthquake, while the estimate is repeated.
           r.AlertAreaCode = 301;
         },
         QStringList{"Effects/Beep.mp3"} + alertInCP.mid(3)}}},
      {"an estimate raised to an alert cuts in with the alarm",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)},
        {nlAlertInCP, "E1", true, [](TNotifyInfo& r) { Report(2, r); },
         QStringList{"STOP", "!Infos/NHK+Intro.mp3"} + alertInCP.mid(3)}}},
      {"a cancellation cuts in on an estimate",
       {{nlEstShindo, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, Intro2() + EstShindoRest(1)},
        {nlCancel, "E1", true, nullptr, {"STOP", "!Effects/Beep.mp3", "Infos/Canceled.mp3"}}}},
      {"a cancellation cuts in on an alert too",
       {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Report(1, r); }, QStringList{"!Infos/NHK+Intro.mp3"} + alertInCP.mid(3)},
        {nlCancel, "E1", true, nullptr, {"STOP", "!Effects/Beep.mp3", "Infos/Canceled.mp3"}}}},
      {"a cancellation of an unknown earthquake is dropped while a sound plays, spoken otherwise",
       {{nlCancel, "", true, nullptr, {}}, {nlCancel, "", false, nullptr, {"!Effects/Beep.mp3", "Infos/Canceled.mp3"}}}},
      {"the maximum-intensity class speaks depth and maximum intensity too",
       {{nlMaxShindo, "E1", false,
         [](TNotifyInfo& r) {
           // Number 3, but the first report this object hears of E1, so the full introduction is
           // still expected: it depends on what was announced before, not on the report number.
           Report(3, r);
           r.EstShindo = 5.6f;
           // 250 km falls in the class from 200 to below 300, hence Depth/200+.mp3.
           r.Depth = 250;
           r.MaxShindo = QStringLiteral("6強");
         },
         {"Infos/Notification2.mp3", "Infos/EEW_Intro.mp3", "ReportNo/3.mp3", "Infos/CP_Yoso_Shindo.mp3",
          "DecimalNumbers/56.mp3", "SecondsShorter/ReachTime20200101120035.mp3", "Infos/EpiCenter.mp3",
          "AreaNames/350.mp3", "Infos/Magnitude.mp3", "DecimalNumbers/63.mp3", "Depth/200+.mp3",
          "Shindo/MaxShindo_6+.mp3", "Shindo/Info_High.mp3"}}}},
      {"no estimate: no seconds, and the reason instead of the situation",
       {{nlEstShindo, "E1", false,
         [](TNotifyInfo& r) {
           Report(1, r);
           // A negative estimate is spoken as 00, and the countdown word gives no sound.
           r.EstShindo = -1;
           r.CalcResult = crDepthNG;
           r.StrList = QStringLiteral("現在地の予想震度\\n猶予時間\\n状況情報");
         },
         {"Infos/CP_Yoso_Shindo.mp3", "DecimalNumbers/00.mp3", "Infos/crDepthNG.mp3"}},
        {nlEstShindo, "E2", false,
         [](TNotifyInfo& r) {
           Report(1, r);
           r.EstShindo = 2;
           // The estimate of 2 does not help here: a CalcResult other than crOK is enough to
           // silence the countdown and to replace the situation by the reason.
           r.CalcResult = crDistanceNG;
           r.StrList = QStringLiteral("猶予時間\\n状況情報");
         },
         {"Infos/crDistanceNG.mp3"}}}},
      {"unknown words are skipped; the user's sounds are found at the top of the folder",
       {{nlOthersm, "E1", false,
         [](TNotifyInfo& r) { r.StrList = QStringLiteral("ユーザー音源1\\n知らない語\\n\\nユーザー音源2\\n最大震度"); },
         {"UserSound1.mp3", "UserSound2.mp3"}}}},
  };

  // Can follow the table because the fill functions read the clock only when RunCase calls them.
  TScopedFakeClock clock;  // 2020/01/01 12:00:00
  for (const TCase& c : cases) RunCase(c);
}

// A warning for the home area (word list 0) whose S wave is due in the given time.
void Warning(int reportNo, std::chrono::milliseconds sWaveIn, TNotifyInfo& r) {
  Report(reportNo, r);
  r.AlertAreaCode = 301;
  // Must come after Report, which sets the arrival to 35 s from now.
  r.ReachTime = CorrectedNow() + sWaveIn;
}
// The stamp is minutes and seconds within the hour of 12, so "0029" stands for 12:00:29. A time
// before 12:00:00 has to be written out in full.
QString Countdown(const char* stamp) { return QStringLiteral("SecondsShorter/ReachTime2020010112%1.mp3").arg(stamp); }

// Checks the limit on both sides. 29.9 s and 30.0 s move the countdown forward and 30.1 s does
// not, although 30.0 and 30.1 share the stamp 0030: the decision uses the exact time, while the
// file name drops the fraction.
TEST(NotifyAudio, TheCountdownFollowsTheChimeWhenTheSWaveIsClose) {
  const QStringList area = {"AreaNames/301.mp3", "Infos/AlarmAt.mp3"};
  const QStringList estimate = {"Infos/CP_Yoso_Shindo.mp3", "DecimalNumbers/42.mp3"};
  const QStringList status = {"Shindo/Info_Middle.mp3"};
  const QStringList chime = {"!Infos/NHK+Intro.mp3"};
  // The order of the word list, with the countdown after the estimate.
  const auto inOrder = [&](const char* stamp) { return chime + area + estimate + QStringList{Countdown(stamp)} + status; };
  // The same sounds with the countdown taken out of its place and put right after the chime;
  // nothing is lost or said twice.
  const auto countdownFirst = [&](const char* stamp) { return chime + QStringList{Countdown(stamp)} + area + estimate + status; };
  struct TRow {
    TCase c;
    // In seconds; handed to RunCase as the countdownFirst setting. The row with 10 shows that the
    // limit is not fixed at 30.
    int threshold;
  };
  const TRow rows[] = {
      {{"29.9 s: moved",
        {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, 29900ms, r); }, countdownFirst("0029")}}},
       30},
      {{"30.0 s: moved", {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, 30s, r); }, countdownFirst("0030")}}},
       30},
      {{"30.1 s: in the user's order",
        {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, 30100ms, r); }, inOrder("0030")}}},
       30},
      {{"the threshold is the setting's",
        {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, 10s, r); }, countdownFirst("0010")},
         {nlAlertInCP, "E2", false, [](TNotifyInfo& r) { Warning(1, 10100ms, r); }, inOrder("0010")}}},
       10},
      {{"a later report: no chime again, a fresh countdown right after the beep",
        {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, 25s, r); }, countdownFirst("0025")},
         {nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(2, 18s, r); },
          QStringList{"Effects/Beep.mp3", Countdown("0018")} + area.mid(2) + estimate + status}}},
       30},
      {{"an estimate: the countdown follows the notification and its introduction",
        {{nlEstShindo, "E1", false,
          [](TNotifyInfo& r) {
            Report(1, r);
            // 20 s is within the limit of 30, so the countdown goes ahead of the report number but
            // stays behind both introduction files.
            r.ReachTime = CorrectedNow() + 20s;
          },
          Intro2() + QStringList{Countdown("0020"), "ReportNo/1.mp3"} + estimate +
              QStringList{"Shindo/Info_Middle.mp3", "Infos/EpiCenter.mp3", "AreaNames/350.mp3", "Infos/Magnitude.mp3",
                          "DecimalNumbers/63.mp3"}}}},
       30},
      {{"without a chime the countdown comes first",
        {{nlEstShindo, "E1", false,
          [](TNotifyInfo& r) {
            Report(1, r);
            r.ReachTime = CorrectedNow() + 5s;
            // The list names the estimate first and the countdown second, and has no opening sound
            // to stay behind, so the countdown moves to the very front.
            r.StrList = QStringLiteral("現在地の予想震度\\n猶予時間");
          },
          QStringList{Countdown("0005")} + estimate}}},
       30},
      {{"once the S wave is there its arrival is said once, then the countdown stops",
        {{nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(1, -2s, r); },
          chime + QStringList{QStringLiteral("SecondsShorter/ReachTime20200101115958.mp3")} + area + estimate + status},
         {nlAlertInCP, "E1", false, [](TNotifyInfo& r) { Warning(2, -3s, r); },
          QStringList{"Effects/Beep.mp3"} + estimate + status}}},
       30},
  };
  TScopedFakeClock clock;  // 2020/01/01 12:00:00
  for (const TRow& row : rows) RunCase(row.c, row.threshold);
}

TEST(NotifyAudio, EverySoundOfARequestHasItsVolume) {
  TSoundQueue sounds;
  TFakeAudio audio(sounds);
  TNotifyAudio notify({DefaultNotificationLists(), Folder}, sounds, audio);
  auto request = std::make_unique<TNotifyInfo>(nlMagnitude);
  request->EqID = "E1";
  // Differs from the default of 0.5, so a file queued without the request's volume is noticed.
  request->Volume = 0.7f;
  notify.Handle(std::move(request));
  int count = 0;
  while (auto rec = sounds.Pop()) {
    EXPECT_FLOAT_EQ(rec->Volume, 0.7f) << rec->Filename.toStdString();
    ++count;
  }
  // Without the count, an empty queue would pass the loop above.
  EXPECT_EQ(count, 11);
}

TEST(NotifyAudio, ANewRequestStartsWithTheDefaultValues) {
  // Gives the constructor and the comparison below the same instant; with a running clock the two
  // values of CorrectedNow() could differ.
  TScopedFakeClock clock;
  const TNotifyInfo r(nlMagnitude);
  EXPECT_EQ(r.NotifyLevel, nlMagnitude);
  EXPECT_TRUE(r.EqID.isEmpty());
  EXPECT_EQ(r.CalcResult, crOK);
  EXPECT_EQ(r.ReportNo, 1);
  EXPECT_EQ(r.Depth, 10);
  EXPECT_EQ(r.ReachTime, CorrectedNow());
  EXPECT_FLOAT_EQ(r.Volume, 0.5f);
}

// Below 150 km the depth is cut down to a multiple of ten, with 10 as the least: 149 gives 140,
// and 0, 9 and -5 give 10. From 150 there is one class up to 199, then one for each hundred,
// ending with 500+ for 700 too.
TEST(NotifyAudio, DepthClasses) {
  const std::pair<int, const char*> cases[] = {
      {0, "10"},     {9, "10"},     {10, "10"},    {45, "40"},    {149, "140"},  {150, "150+"},
      {199, "150+"}, {250, "200+"}, {350, "300+"}, {450, "400+"}, {700, "500+"}, {-5, "10"},
  };
  for (const auto& [depth, name] : cases)
    EXPECT_EQ(TNotifyAudio::DepthFile(depth), QStringLiteral("Depth/%1.mp3").arg(name)) << depth;
}

// The suffixes 弱 and 強 turn into - and + in the file name. Text that is not an intensity gives an
// empty name, and so does "5-", the form used in the file names themselves.
TEST(NotifyAudio, MaximumIntensityFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"5弱", "Shindo/MaxShindo_5-.mp3"}, {"6強", "Shindo/MaxShindo_6+.mp3"}, {"7", "Shindo/MaxShindo_7.mp3"},
      {"1", "Shindo/MaxShindo_1.mp3"},    {"不明", ""},                       {"", ""},
      {"弱", ""},                         {"5-", ""},                         {"5.5", ""},
  };
  for (const auto& [text, file] : cases)
    EXPECT_EQ(TNotifyAudio::MaxShindoFile(QString::fromUtf8(text)), QString::fromUtf8(file)) << text;
}

// 7.25, 7.75 and 0.25 are exact in binary, so their tenfold values are true ties: 72.5 goes to 72,
// 77.5 to 78 and 2.5 to 02. Values below 1 keep a leading zero, because the files have two digits.
TEST(NotifyAudio, DecimalNumbersRoundHalfToEvenWithTwoDigits) {
  const std::pair<float, const char*> cases[] = {
      {5.3f, "53"}, {0.5f, "05"}, {7.25f, "72"}, {7.75f, "78"}, {0.25f, "02"}, {0.0f, "00"}, {9.0f, "90"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(TNotifyAudio::DecimalNumber(value), QString(text)) << value;
}

TEST(NotifyAudio, TheThreadAnnouncesQueuedRequestsAndStopsAtOnce) {
  TSoundQueue sounds;
  TFakeAudio audio(sounds);
  {
    // The inner block destroys notify, and so ends its thread, while the queue and the fake audio
    // still exist.
    TNotifyAudio notify({DefaultNotificationLists(), Folder}, sounds, audio);
    notify.Start();
    auto request = std::make_unique<TNotifyInfo>(nlCancel);
    notify.VoiceQueue().Push(std::move(request));
    // Waits for both sounds; draining after the first would split the sequence.
    ASSERT_TRUE(Eventually([&] { return sounds.Count() == 2; }));
    EXPECT_EQ(Drain(sounds), (QStringList{"!Effects/Beep.mp3", "Infos/Canceled.mp3"}));
  }
  // Many starts and stops, with requests left in the queue for the destructor to free.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    TNotifyAudio notify({DefaultNotificationLists(), Folder}, sounds, audio);
    notify.Start();
    // Leaves 0, 1 or 2 requests in turn, so the destructor meets both an empty and a filled queue.
    for (int k = 0; k < i % 3; ++k) notify.VoiceQueue().Push(std::make_unique<TNotifyInfo>(nlOthersm));
  }
  // 200 rounds in 5 s allow 25 ms each, so a destructor that waited out a longer polling interval
  // would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(NotifyAudio, ARaisedReportCutsOffTheSoundThreadAndOnlyTheNewSequencePlays) {
  QTemporaryDir folder;
  // ReportNo/1 and 2 exist although neither may be played: a leftover of the first sequence or an
  // announced second report would then show up in Loads(). ReportNo/3 is left out on purpose.
  for (const char* name : {"Infos/Notification.mp3", "Infos/Notification2.mp3", "Infos/EEW_Intro.mp3",
                           "ReportNo/1.mp3", "ReportNo/2.mp3"}) {
    // QFile::open does not create directories, so the subfolder has to be made first.
    QDir(folder.path()).mkpath(QFileInfo(folder.filePath(name)).path());
    QFile f(folder.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto fake = std::make_unique<TFakePlayer>();
  // The player's ownership passes to audio in the next line; this pointer is valid as long as
  // audio lives.
  TFakePlayer* player = fake.get();
  TAudio audio([] { return TAudioConfig{}; }, std::move(fake));
  audio.Start();
  // Declared after audio and therefore destroyed first, since it uses audio and its queue.
  TNotifyAudio notify({DefaultNotificationLists(), folder.path()}, audio.SoundQueue(), audio);
  notify.Start();
  auto request = [&](TNotifyLevel level, int reportNo) {
    auto r = std::make_unique<TNotifyInfo>(level);
    r->EqID = "E1";
    r->ReportNo = reportNo;
    r->StrList = QStringLiteral("通知音\\n報番号");
    notify.VoiceQueue().Push(std::move(r));
  };
  const auto file = [&](const char* name) { return folder.filePath(name); };

  request(nlOthersm, 1);
  // The first file must be playing before the next requests are sent; otherwise report 2 could
  // arrive in silence and be announced.
  ASSERT_TRUE(Eventually([&] { return player->Current() == file("Infos/Notification.mp3"); }));
  request(nlOthersm, 2);  // same class while it plays: not announced
  request(nlEstShindo, 3);  // raised: cuts in
  ASSERT_TRUE(Eventually([&] { return player->Current() == file("Infos/Notification2.mp3"); }));
  // Ends the current file by hand, so the test decides when the sound thread moves on.
  player->Finish();
  ASSERT_TRUE(Eventually([&] { return player->Current() == file("Infos/EEW_Intro.mp3"); }));
  player->Finish();
  // An empty Current() alone could be a gap between two files; AudioPlaying() must be false as
  // well before the list of loads is compared.
  ASSERT_TRUE(Eventually([&] { return player->Current().isEmpty() && !audio.AudioPlaying(); }));
  EXPECT_EQ(player->Loads(), (QStringList{file("Infos/Notification.mp3"), file("Infos/Notification2.mp3"),
                                          file("Infos/EEW_Intro.mp3")}))
      << "the first sequence's rest was dropped; report 3 has no file";
}
