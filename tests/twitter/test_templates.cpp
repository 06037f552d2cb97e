/*
 * Checks how a post template is stored as one string and how it is rendered. An item is bracketed
 * literal text, a token in angle brackets or the name of a field; the stored form joins items with
 * a backslash and a "t", two characters and not a real tab. The table builds values from an event,
 * renders them and compares both the text and the picture flag.
 */
#include <gtest/gtest.h>

#include "hooks/hook_event.h"
#include "twitter/tweet_template.h"

TEST(TweetTemplate, StoredTextSplitsBackIntoItsItems) {
  EXPECT_EQ(SplitTemplate(QStringLiteral("現在時間\\t[現在]")), QStringList({"現在時間", "[現在]"}));
  EXPECT_TRUE(SplitTemplate(QString()).isEmpty());
  // The separator also occurs inside the brackets here, and the split must leave that item whole.
  const QStringList withTab{"[a\\tb]", "<改行>", "最終報"};
  EXPECT_EQ(SplitTemplate(JoinTemplate(withTab)), withTab);
  // Empty items are dropped, so no separator is left at the front.
  EXPECT_EQ(JoinTemplate({"", "報番号"}), "報番号");
  EXPECT_EQ(JoinTemplate(DefaultTemplate(pkEEW)).count(QStringLiteral("\\t")), 32);
}

namespace {
THookEvent Warning() {
  THookEvent e;
  e.Kind = hkEEWFinal;
  e.Time = TDateTime::Encode(2011, 3, 11, 14, 47, 30);
  e.ReportID = QStringLiteral("20110311144640");
  e.ReportNo = 15;
  e.IsWarning = true;
  e.IsFinal = true;
  e.OccurTime = TDateTime::Encode(2011, 3, 11, 14, 46, 18);
  e.Magnitude = 8.1f;
  e.Epicenter = QStringLiteral("三陸沖");
  e.EpicenterAt = QPointF(142.9, 38.1);
  e.Depth = QStringLiteral("10");
  e.MaxIntensity = QStringLiteral("7");
  e.EstIntensity = 5.7f;
  e.SecondsToS = 12;
  return e;
}
}  // namespace

TEST(TweetTemplate, RenderTable) {
  const TDateTime now = TDateTime::Encode(2011, 3, 11, 14, 47, 31);
  THookEvent detection;
  detection.Kind = hkShakingEnd;
  detection.Summary = QStringLiteral("14:46:40>>14:49:10-宮城県:830gal,岩手県:420gal,福島県:310gal");
  THookEvent forecast = Warning();
  forecast.IsWarning = forecast.IsFinal = false;
  forecast.ReportNo = 3;
  // A negative value means the S wave has arrived and renders as "S波到達済み". The two reset fields
  // render as nothing, which is why the expected text has a bare "M" followed by the comma.
  forecast.SecondsToS = -4;
  forecast.EstIntensity.reset();
  forecast.Magnitude.reset();

  struct Case {
    const char* name;
    TTemplateValues values;
    QStringList items;
    QString text;
    bool picture;
  };
  const Case cases[] = {
      {"warning, default template", EEWTemplateValues(Warning(), now), DefaultTemplate(pkEEW),
       "[緊急地震速報]14:47:31現在\n第15報（最終報）　\n発生：14:46:18\n震源：三陸沖　N38.1 E142.9　10km\n"
       "規模：M8.1　最大震度7\n予想：震度6弱　S波到達まで12秒　警報",
       true},
      {"forecast, fields missing", EEWTemplateValues(forecast, now),
       {"報番号", "最終報", "<半角スペース>", "[M]", "マグニチュード", "<カンマ>", "S波の猶予時間", "<全角スペース>", "現在地の警報", "震央コード"},
       "第3報 M,S波到達済み　予報", false},
      {"detection, default template", MonitorTemplateValues(detection, now), DefaultTemplate(pkMonitor),
       "[強震モニタ監視]14:47:31現在\n　検出：14:46:40\n推定震度：\n3都道府県で検出\n宮城県:830gal、岩手県:420gal、福島県:310gal",
       true},
      {"history entry", JMATemplateValues(Warning(), now),
       {"発生日時", "<半角スペース>", "震央", "<半角スペース>", "地震の規模", "<改行>", "[深さ]", "震源の深さ"},
       "2011/03/11 14:46 三陸沖 M8.1\n深さ10km", false},
      {"empty template", EEWTemplateValues(Warning(), now), {}, "", false},
  };
  for (const Case& c : cases) {
    // Rendering sets WantsPicture on the values it is given, so each case works on a copy and the
    // flag is read after the render.
    TTemplateValues values = c.values;
    EXPECT_EQ(RenderTemplate(c.items, values), c.text) << c.name;
    EXPECT_EQ(values.WantsPicture, c.picture) << c.name;
  }
}

// Each その他 caption adds the token it names.
TEST(TweetTemplate, OtherCaptionsAddTheTokenTheyName) {
  ASSERT_EQ(OtherItemCaptions().size(), 5);
  // Starts at 1 because the first caption has no token of this form.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(OtherItemToken(i), "<" + OtherItemCaptions()[i] + ">");
}
