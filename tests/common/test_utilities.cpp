/*
 * Checks the small shared helpers: the owning queue, the interval timer, the two date parsers,
 * Base64, the scrambling built on it, and the file name filter. Most tests feed a table of inputs
 * through one function and compare the results. The timer tests run on a fake clock, and the
 * parser tests also check whether a refusal is logged. Base64 is compared with Qt's own encoder,
 * and its decoder is then used to look inside scrambled values.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "common/base64.h"
#include "common/clock.h"
#include "common/date_parse.h"
#include "common/globals.h"
#include "common/queue_ex.h"
#include "common/safe_file_name.h"
#include "common/scramble.h"
#include "common/timer_ex.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {
// Holds each value from 0 to 255 once, so zero bytes and values above 127 are covered, which C
// string literals in the tables do not reach.
QByteArray AllByteValues() {
  QByteArray bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[i] = char(i);
  return bytes;
}

// The same seed gives the same bytes, so a failure can be repeated.
QByteArray RandomBytes(int n, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(n, '\0');
  for (char& b : bytes) b = char(random.bounded(256));
  return bytes;
}
}  // namespace

TEST(TQueueEx, FirstInFirstOutAndNullIgnored) {
  TQueueEx<int> queue;
  EXPECT_EQ(queue.Pop(), nullptr);
  queue.Push(std::make_unique<int>(1));
  // A null item is dropped at Push. Were it stored, Pop() could not tell it from an empty queue,
  // which also gives null.
  queue.Push(nullptr);
  queue.Push(std::make_unique<int>(2));
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_EQ(*queue.Pop(), 1);
  EXPECT_EQ(*queue.Pop(), 2);
  EXPECT_EQ(queue.Pop(), nullptr);
  EXPECT_EQ(queue.Count(), 0);
}

TEST(TTimerEx, TimesOutAfterItsIntervalOnTheCorrectedClock) {
  TScopedFakeClock clock;
  TTimerEx timer(1000);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(timer.IsTimeOut()) << "disabled";
  clock->Advance(5s);
  EXPECT_FALSE(timer.IsTimeOut()) << "a disabled timer never times out";

  timer.SetEnabled(true);
  EXPECT_EQ(timer.StartTime(), CorrectedNow());
  EXPECT_FALSE(timer.IsTimeOut()) << "right after enabling";
  clock->Advance(999ms);
  EXPECT_FALSE(timer.IsTimeOut());
  // The limit is inclusive: 999 ms is too early, exactly 1000 ms is a time-out.
  clock->Advance(1ms);
  EXPECT_TRUE(timer.IsTimeOut()) << "1 s after enabling";
  clock->Advance(1h);
  EXPECT_TRUE(timer.IsTimeOut()) << "stays timed out until enabled again";

  timer.SetEnabled(false);
  EXPECT_FALSE(timer.IsTimeOut());
  EXPECT_TRUE(timer.StartTime().IsZero());
  EXPECT_TRUE(timer.EndTime().IsZero());
}

TEST(TTimerEx, ResetIntervalTakesEffectAtTheNextEnabling) {
  TScopedFakeClock clock;
  TTimerEx timer(1000);
  timer.SetEnabled(true);
  // The interval is taken when the timer is enabled. The period under way still ends after 1 s;
  // the new 60 s count from the next SetEnabled(true), which also restarts a timer that is already
  // enabled.
  timer.ResetInterval(60'000);
  clock->Advance(1s);
  EXPECT_TRUE(timer.IsTimeOut()) << "the running period keeps its interval";
  timer.SetEnabled(true);
  clock->Advance(59'999ms);
  EXPECT_FALSE(timer.IsTimeOut());
  clock->Advance(1ms);
  EXPECT_TRUE(timer.IsTimeOut());
}

TEST(TTimerEx, AClockStepNeitherHastensNorDelaysTheTimeOut) {
  TScopedFakeClock clock;
  // The corrected clock is the machine clock minus the offset. An offset of -600,000 moves it 10
  // minutes ahead, which could end the period at once; +600,000 moves it back, which could delay
  // the end by 10 minutes. In both cases the time-out must come after 1 s of elapsed time.
  for (int64_t stepMs : {-600'000, 600'000}) {
    SCOPED_TRACE(stepMs);
    TTimerEx timer(1000);
    timer.SetEnabled(true);
    TimeOffsetMs = stepMs;  // a clock correction moves the corrected clock by 10 minutes
    EXPECT_FALSE(timer.IsTimeOut());
    clock->Advance(1s);
    EXPECT_TRUE(timer.IsTimeOut());
    // Back to zero before the next round, because the offset is global and outlives the timer and
    // the fake clock.
    TimeOffsetMs = 0;
  }
}

struct TDateCase {
  const char* text;
  // An empty {} is the zero date, the result for any text the parsers refuse.
  TDateTime expected;
  bool logged;  // a part that is not a number is logged
};

class StrToDateTimeExCases : public testing::TestWithParam<TDateCase> {};

// There are two kinds of refusal. A wrong length or an impossible date gives zero silently; text
// of the right length with a part that is not a number also logs one error.
TEST_P(StrToDateTimeExCases, ParsesOnlyFourteenDigits) {
  TLogCapture log;
  const TDateCase& c = GetParam();
  EXPECT_EQ(StrToDateTimeEx(QString::fromUtf8(c.text)), c.expected) << c.text;
  const auto records = log.Take();
  if (c.logged) {
    ASSERT_EQ(records.size(), 1u) << c.text;
    EXPECT_EQ(records[0].LogType, ltError);
    EXPECT_EQ(records[0].Message1, "StrToDateTimeEx");
    EXPECT_FALSE(records[0].Message2.isEmpty());
  } else {
    EXPECT_TRUE(records.empty()) << c.text;
  }
}

// The full-width row has 14 characters after decoding from UTF-8, so it passes the length check
// and fails as a number, with a log line.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToDateTimeExCases,
    testing::Values(TDateCase{"20200114181456", TDateTime::Encode(2020, 1, 14, 18, 14, 56), false},
                    TDateCase{"20240229000000", TDateTime::Encode(2024, 2, 29), false},
                    TDateCase{"2020011418145", {}, false},     // 13 characters
                    TDateCase{"202001141814560", {}, false},   // 15 characters
                    TDateCase{"", {}, false},
                    TDateCase{"20201314181456", {}, false},    // month 13
                    TDateCase{"20210230120000", {}, false},    // 30 February
                    TDateCase{"20200114240000", {}, false},    // hour 24
                    TDateCase{"20200114186000", {}, false},    // minute 60
                    TDateCase{"2020/01/14 18:", {}, true},     // 14 characters, not digits
                    TDateCase{"2020011418145x", {}, true},
                    TDateCase{"２０２００１１４１８１４５６", {}, true}));  // full-width digits

class StrToDateTimeEx2Cases : public testing::TestWithParam<TDateCase> {};

// The length selects the layout: 19 characters mean a two-digit hour, 18 a one-digit hour, and
// other lengths are refused without a log line. A short seconds part therefore also gives 18
// characters and is read in the one-digit layout, where it fails as a number.
TEST_P(StrToDateTimeEx2Cases, ReadsTwoAndOneDigitHours) {
  TLogCapture log;
  const TDateCase& c = GetParam();
  EXPECT_EQ(StrToDateTimeEx2(QString::fromUtf8(c.text)), c.expected) << c.text;
  const auto records = log.Take();
  if (c.logged) {
    ASSERT_EQ(records.size(), 1u) << c.text;
    EXPECT_EQ(records[0].Message1, "StrToDateTimeEx2");
  } else {
    EXPECT_TRUE(records.empty()) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrToDateTimeEx2Cases,
    testing::Values(TDateCase{"2020/01/14 18:14:56", TDateTime::Encode(2020, 1, 14, 18, 14, 56), false},
                    TDateCase{"2020/01/14 8:14:56", TDateTime::Encode(2020, 1, 14, 8, 14, 56), false},
                    TDateCase{"2020/01/14 08:14:56", TDateTime::Encode(2020, 1, 14, 8, 14, 56), false},
                    // Separators are not checked.
                    TDateCase{"2020-01-14T18:14:56", TDateTime::Encode(2020, 1, 14, 18, 14, 56), false},
                    TDateCase{"2020-01-14T8.14.56", TDateTime::Encode(2020, 1, 14, 8, 14, 56), false},
                    TDateCase{"2020/01/14 18:14", {}, false},        // other length
                    TDateCase{"2020/01/14 18:14:56.0", {}, false},
                    TDateCase{"2020/02/30 18:14:56", {}, false},     // impossible date
                    TDateCase{"2020/01/14 24:00:00", {}, false},
                    TDateCase{"2020/01/14 ab:14:56", {}, true},
                    TDateCase{"2020/01/14 18:14:5", {}, true}));     // 18 characters: minute "8:"

// Both fields are C strings and end at the first zero byte, so data with zero bytes is tested
// separately.
struct TBase64Vector {
  const char* plain;
  const char* encoded;
};

TEST(Base64, KnownVectors) {
  // RFC 4648, section 10.
  const TBase64Vector vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                   {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                   {"foobar", "Zm9vYmFy"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(Base64Encode(v.plain), QByteArray(v.encoded)) << v.plain;
    EXPECT_EQ(Base64Decode(v.encoded), QByteArray(v.plain)) << v.encoded;
  }
}

TEST(Base64, AgreesWithQtForEveryLengthAndByte) {
  for (int n = 0; n <= 40; ++n) {
    const QByteArray data = RandomBytes(n, quint32(n + 1));
    const QByteArray encoded = Base64Encode(data);
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // Lengths 0 to 40 cover all three remainders, and so each amount of padding.
    EXPECT_EQ(encoded.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(encoded, data.toBase64()) << n;
    EXPECT_EQ(Base64Decode(encoded), data) << n;
  }
  EXPECT_EQ(Base64Decode(Base64Encode(AllByteValues())), AllByteValues());
  EXPECT_EQ(Base64Encode(AllByteValues()), AllByteValues().toBase64());
}

TEST(Base64, DecodingRules) {
  // The expected plain text comes first and the input second, as in the struct. These inputs are
  // irregular on purpose, and the decoder answers with what it could read rather than with an
  // error.
  const TBase64Vector cases[] = {
      {"foo", "Zm9vYg"},   // characters after the last whole group are ignored
      {"", "Zm9"},         // no whole group
      {"f", "Zg=A"},       // a pad in third place ends the group after one byte
      {"f", "Zg=="},
      {"fo", "Zm8="},      // only the fourth a pad: two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.encoded), QByteArray(c.plain)) << c.encoded;
  // Groups are decoded one by one: "Zm8=" gives "fo", then "Zm9v" gives "foo".
  EXPECT_EQ(Base64Decode("Zm8=Zm9v"), QByteArray("fofoo")) << "a pad does not end the decoding";
}

TEST(Scramble, RoundTrips) {
  const QByteArray inputs[] = {QByteArray(),
                               "a",
                               "consumer secret",
                               QString("アクセストークン").toUtf8(),
                               AllByteValues(),
                               QByteArray(300, '\0'),
                               RandomBytes(1000, 7)};
  for (const QByteArray& s : inputs) {
    const QByteArray scrambled = Encrypt(s);
    EXPECT_EQ(Decrypt(scrambled), s);
    // The scrambled form is Base64 on the outside. Decoding that layer gives as many bytes as went
    // in, so no header or padding is added.
    EXPECT_EQ(Base64Decode(scrambled).size(), s.size()) << "one scrambled byte per byte";
  }
  EXPECT_TRUE(Encrypt(QByteArray()).isEmpty());
}

TEST(Scramble, HidesTheText) {
  const QByteArray plain(12, 'a');
  // The Base64 layer is removed first, so that the comparison is between raw bytes of equal
  // length.
  const QByteArray scrambled = Base64Decode(Encrypt(plain));
  EXPECT_NE(scrambled, plain);
  // The running key changes with every byte: a repeated byte does not give a repeated byte.
  EXPECT_NE(scrambled.count(scrambled[0]), scrambled.size());
}

// A change made alike in Encrypt and Decrypt would still pass the round trip, so both directions
// are held to a fixed pair here.
TEST(Scramble, StoredValuesStayReadable) {
  // Values written by earlier runs must decrypt the same forever: the constants are fixed.
  // (The value was worked out from the constants independently of this code.)
  EXPECT_EQ(Encrypt("secret"), QByteArray("Lh7A4R8f"));
  EXPECT_EQ(Decrypt("Lh7A4R8f"), "secret");
}

// Fewer than four characters make no whole Base64 group, so these inputs decode to nothing and
// Decrypt returns them as they came. Four characters are enough to be treated as scrambled, even
// if they were meant as plain text.
TEST(Scramble, TextThatDecodesToNothingComesBackUnchanged) {
  for (const QByteArray& s : {QByteArray(), QByteArray("x"), QByteArray("abc"), QByteArray("Zm9")})
    EXPECT_EQ(Decrypt(s), s);
  EXPECT_EQ(Decrypt("AAAA").size(), 3) << "a whole group is unscrambled";
}

TEST(SafeFileName, KeepsSafeCharactersOnly) {
  // Unsafe characters become "_" one for one and leading dots are dropped: "../../.bashrc" keeps
  // its inner dots but not the first two. A name with nothing left, such as "...", gives the
  // fallback.
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"20260829090601.jpg", "20260829090601.jpg"},
      {"quake", "quake"},
      {"../../.bashrc", "_.._.bashrc"},
      {"a/b\\c:d*e?.jpg", "a_b_c_d_e_.jpg"},
      {"...", "fallback"},
      {"", "fallback"},
      {"火山.jpg", "__.jpg"},
      {"地震_x-1", "___x-1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SafeFileName(QString::fromUtf8(c.Name), QStringLiteral("fallback")), QString::fromUtf8(c.Expected)) << c.Name;
  // Long names are cut to 100 characters; the fallback is not used for them.
  EXPECT_EQ(SafeFileName(QString(300, QLatin1Char('a')), QStringLiteral("x")).size(), 100);
}
