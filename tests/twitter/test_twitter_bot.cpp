/*
 * Takes the bot through authorisation and posting against a simulated provider on a fake clock.
 * The steps build on each other: a request token, then the authorisation page, then the exchange
 * of the PIN shown there for an access token, which signs the later requests. The fixture records
 * the messages and the address the bot wants to open, and the tests judge by these and by what the
 * provider received. Faults are switched on and off with requests to the simulator's own control
 * path.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/clock.h"
#include "sim_provider.h"
#include "twitter/oauth.h"

namespace {
struct TMessages {
  QStringList Lines;
  // The callback holds a pointer to this object, so the object must stay in place and outlive the
  // bot that uses it.
  TMessageCallBack CallBack() {
    return [this](const QString& a, const QString& b) { Lines << a + QStringLiteral(" | ") + b; };
  }
  // Searches everything recorded since the test began, so a match may come from an earlier call
  // than the latest one.
  bool Has(const QString& start) const {
    for (const QString& l : Lines)
      if (l.startsWith(start)) return true;
    return false;
  }
};

class TwitterBotTest : public ::testing::Test {
 protected:
  TScopedFakeClock FClock{TDateTime::Encode(2026, 3, 11, 14, 46, 0)};
  // Initialised from FClock and therefore declared after it; provider and bot then start from the
  // same time.
  TSimProvider FSim{FClock->NowJst()};
  TMessages FMessages;
  QString FOpened;

  std::unique_ptr<TTwitterBot> Bot(const QString& secret = QString::fromLatin1(TSimOAuth::DefaultConsumerSecret)) {
    auto bot = std::make_unique<TTwitterBot>(QString::fromLatin1(TSimOAuth::DefaultConsumerKey), secret,
                                             FMessages.CallBack(), FSim.Endpoints());
    // Records the address instead of starting a browser; the result true lets RequestVerifier
    // succeed.
    bot->SetOpenUrl([this](const QString& url) {
      FOpened = url;
      return true;
    });
    return bot;
  }
  // Steps 1 to 3 as the page runs them, the PIN read from the authorisation page.
  bool Authorise(TTwitterBot& bot) {
    // RequestVerifier is what fills FOpened, so the PIN can be read only after it has succeeded.
    if (!bot.GetRequestToken() || !bot.RequestVerifier()) return false;
    return bot.GetAccessToken(FSim.PinOnPage(FOpened));
  }
};
}  // namespace

TEST_F(TwitterBotTest, PinFlowThenPostReachesTheProvider) {
  auto bot = Bot();
  EXPECT_EQ(bot->OAuthStep(), osStart);
  ASSERT_TRUE(bot->GetRequestToken()) << FMessages.Lines.join('\n').toStdString();
  EXPECT_EQ(bot->OAuthStep(), osRequestTokenReceived);
  ASSERT_TRUE(bot->RequestVerifier());
  EXPECT_TRUE(FOpened.startsWith(FSim.Base() + "/oauth/authorize?oauth_token=req-"));
  const QString pin = FSim.PinOnPage(FOpened);
  ASSERT_FALSE(pin.isEmpty());
  ASSERT_TRUE(bot->GetAccessToken(pin)) << FMessages.Lines.join('\n').toStdString();
  EXPECT_EQ(bot->OAuthStep(), osAuthorized);
  EXPECT_TRUE(bot->AccessToken().startsWith("acc-"));
  EXPECT_FALSE(bot->AccessTokenSecret().isEmpty());

  // The percent sign, ampersand, spaces and Japanese letters each need encoding somewhere on the
  // way, and the provider must still receive the text unchanged.
  const QByteArray answer = bot->PostTweet(QStringLiteral("テスト投稿 50% & more"));
  EXPECT_FALSE(ParseTweetAnswer(answer).Id.isEmpty());
  ASSERT_EQ(FSim.OAuth().Posts().size(), 1u);
  EXPECT_TRUE(QString::fromUtf8(FSim.OAuth().Posts().front()).contains(QStringLiteral("テスト投稿 50% & more")));
  EXPECT_TRUE(FMessages.Has("Info: PostTweet | OK"));

  // A restored access token signs as well, and a picture goes up first.
  auto again = Bot();
  // This bot skips the PIN steps and has just the token pair, as after a restart of the program.
  again->SetAccessToken(bot->AccessToken(), bot->AccessTokenSecret());
  QTemporaryDir dir;
  const QString picture = dir.filePath("shot.gif");
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("GIF89a-not-really");
  file.close();
  EXPECT_FALSE(again->PostTweet(QStringLiteral("with picture"), picture).isEmpty()) << FMessages.Lines.join('\n').toStdString();
  ASSERT_EQ(FSim.OAuth().Posts().size(), 2u);
  // The post refers to the picture by the id from the upload, so the upload has to be finished
  // before the post body is built.
  EXPECT_TRUE(FSim.OAuth().Posts().back().contains("\"media_ids\":[\"18"));
}

TEST_F(TwitterBotTest, AWrongConsumerSecretIsReportedNotSilent) {
  auto bot = Bot(QStringLiteral("wrong"));
  EXPECT_FALSE(bot->GetRequestToken());
  EXPECT_EQ(bot->OAuthStep(), osStart);
  EXPECT_TRUE(FMessages.Has("Error: GetRequestToken | HTTP 401: signature does not match"));
}

// A token answer without both values is an error with a message, not a silent stop.
TEST_F(TwitterBotTest, MissingTokenIsReported) {
  // The fault stays on for every later request until it is cleared, so it also has to be set again
  // for the third step below.
  FSim.Get("/_sim/x?set=missing-token");
  auto bot = Bot();
  EXPECT_FALSE(bot->GetRequestToken());
  EXPECT_EQ(bot->OAuthStep(), osStart);
  EXPECT_TRUE(FMessages.Has("Error: GetRequestToken | no oauth_token_secret in the answer"));

  FSim.Get("/_sim/x?clear");
  // The same bot can start over after the failure; nothing from the incomplete answer gets in the
  // way.
  ASSERT_TRUE(bot->GetRequestToken());
  ASSERT_TRUE(bot->RequestVerifier());
  const QString pin = FSim.PinOnPage(FOpened);
  FSim.Get("/_sim/x?set=missing-token");
  EXPECT_FALSE(bot->GetAccessToken(pin));
  EXPECT_NE(bot->OAuthStep(), osAuthorized);
  // The token that did arrive is not kept without its secret, so the bot cannot look half
  // authorised.
  EXPECT_TRUE(bot->AccessToken().isEmpty());
  EXPECT_TRUE(FMessages.Has("Error: GetAccessToken | no oauth_token_secret in the answer"));
}

TEST_F(TwitterBotTest, UnauthorizedPostIsReported) {
  auto bot = Bot();
  ASSERT_TRUE(Authorise(*bot));
  FSim.Get("/_sim/x?set=unauthorized");
  EXPECT_TRUE(bot->PostTweet(QStringLiteral("x")).isEmpty());
  EXPECT_TRUE(FMessages.Has("Error: PostTweet | HTTP 401: switched to unauthorized"));
  EXPECT_TRUE(FSim.OAuth().Posts().empty());
}

// After a 429 no request goes out before the reset time the answer named; then posts go again.
TEST_F(TwitterBotTest, RateLimitIsRespected) {
  auto bot = Bot();
  ASSERT_TRUE(Authorise(*bot));
  FSim.Get("/_sim/x?set=rate-limit&seconds=120");
  EXPECT_TRUE(bot->PostTweet(QStringLiteral("one")).isEmpty());
  EXPECT_TRUE(FMessages.Has("Error: PostTweet | HTTP 429"));
  EXPECT_EQ(bot->HeldUntil(), FClock->NowJst() + std::chrono::seconds(120));
  // The provider's request count shows whether the second post was held back locally; an empty
  // result alone would not tell that from a refusal by the provider.
  const size_t requests = FSim.Site().Log().Count();
  FClock->Advance(std::chrono::seconds(119));
  EXPECT_TRUE(bot->PostTweet(QStringLiteral("two")).isEmpty());
  EXPECT_TRUE(FMessages.Has("Error: PostTweet | rate limited until"));
  EXPECT_EQ(FSim.Site().Log().Count(), requests);
  EXPECT_EQ(FSim.OAuth().RateLimitViolations(), 0);
  // This makes 120 s in all, exactly the reset time. The hold is over at that moment, not one step
  // later.
  FClock->Advance(std::chrono::seconds(1));
  EXPECT_FALSE(bot->PostTweet(QStringLiteral("three")).isEmpty());
  ASSERT_EQ(FSim.OAuth().Posts().size(), 1u);
  EXPECT_TRUE(FSim.OAuth().Posts().front().contains("three"));
}

// The PIN goes out as digits only; anything else is refused before a request.
TEST_F(TwitterBotTest, PinMustBeDigits) {
  auto bot = Bot();
  ASSERT_TRUE(bot->GetRequestToken());
  ASSERT_TRUE(bot->RequestVerifier());
  const size_t requests = FSim.Site().Log().Count();
  // A space between digits, an appended parameter and an empty text are all refused, and the
  // request count below stays the same.
  for (const QString& pin : {QStringLiteral("12 34"), QStringLiteral("1234&oauth_token=x"), QStringLiteral("")})
    EXPECT_FALSE(bot->GetAccessToken(pin));
  EXPECT_EQ(FSim.Site().Log().Count(), requests);
  EXPECT_TRUE(FMessages.Has("Error: GetAccessToken | the PIN must be digits only"));
  // Spaces around the PIN are trimmed, and the refused attempts have not used up the request
  // token.
  EXPECT_TRUE(bot->GetAccessToken(QStringLiteral(" ") + FSim.PinOnPage(FOpened) + QStringLiteral(" ")));
}

// The timeline and configuration bodies come back exactly as sent (no percent-decoding).
TEST_F(TwitterBotTest, QueryBodiesAreReturnedAsReceived) {
  auto bot = Bot();
  EXPECT_TRUE(bot->GetTweets().isEmpty());  // not authorised: nothing, no request
  ASSERT_TRUE(Authorise(*bot));
  // Decoding would turn "%25" into "%" here and "%41" into "A" in the next answer, so both bodies
  // would show it.
  EXPECT_EQ(bot->GetTweets(), R"([{"id_str":"1","text":"50%25 off? 100% sure: a+b"}])");
  EXPECT_EQ(bot->GetConfiguration(), R"({"characters_reserved_per_media":23,"short_url_length":23,"note":"%41"})");
}
