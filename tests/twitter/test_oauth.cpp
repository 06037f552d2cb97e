/*
 * Checks request signing and answer parsing of twitter/oauth.h against fixed inputs. Parameters go
 * as decoded name and value pairs into OAuthBaseString, OAuthSignature signs the result with two
 * secrets, and OAuthHeader writes pairs out as a header. The answer parsers return either the
 * wanted values or an error text. Malformed tokens, headers and escapes have to fail as a whole
 * instead of giving partial results.
 */
#include <gtest/gtest.h>

#include <set>

#include "common/clock.h"
#include "twitter/oauth.h"

// RFC 5849 section 3.4.1.1: the base string of its example request, from the decoded parameters
// of the query, the form body and the protocol.
TEST(OAuth, BaseStringOfTheRfcExample) {
  const TOAuthParams params{{"b5", "=%3D"},
                            {"a3", "a"},
                            {"c@", ""},
                            {"a2", "r b"},
                            {"oauth_consumer_key", "9djdj82h48djs9d2"},
                            {"oauth_token", "kkg2d1bg8f75shh5"},
                            {"oauth_signature_method", "HMAC-SHA1"},
                            {"oauth_timestamp", "137131201"},
                            {"oauth_nonce", "7d8f3e4a"},
                            {"c2", ""},
                            {"a3", "2 q"}};
  // Names and values are encoded, sorted and joined, then the joined text is encoded again: r b
  // becomes r%20b and then r%2520b. The two a3 pairs are ordered by value, 2 q before a. c@
  // precedes c2 because its encoded form c%40 continues with a percent sign, which sorts below a
  // digit.
  EXPECT_EQ(OAuthBaseString("POST", "http://example.com/request", params),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
            "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1"
            "%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

// RFC 5849 section 1.2: the three signed requests of the printing-service example.
TEST(OAuth, SignaturesOfTheRfcExamples) {
  struct Case {
    const char* method;
    const char* url;
    TOAuthParams params;
    const char* tokenSecret;
    const char* signature;
  };
  // In the GET case file and size belong to the query; they are signed as parameters, and the URL
  // is passed without them.
  const Case cases[] = {
      {"POST", "https://photos.example.net/initiate",
       {{"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131200"}, {"oauth_nonce", "wIjqoS"}, {"oauth_callback", "http://printer.example.com/ready"}},
       "", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
      {"POST", "https://photos.example.net/token",
       {{"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_token", "hh8y41x9cueuliin"},
        {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_timestamp", "137131201"}, {"oauth_nonce", "walatlh"},
        {"oauth_verifier", "hfdp7dh39dks9884"}},
       "hdhd0244k9j7ao03", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
      {"GET", "http://photos.example.net/photos",
       {{"file", "vacation.jpg"}, {"size", "original"}, {"oauth_consumer_key", "dpx95u4j0o4d8s18"},
        {"oauth_token", "nnpp935s01sl7vtp"}, {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"}, {"oauth_nonce", "chapoH"}},
       "pfkkdhi9sl3r4s00", "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
  };
  // The HMAC key joins the consumer secret, the same for all three requests, and the token secret
  // with an ampersand.
  for (const Case& c : cases)
    EXPECT_EQ(OAuthSignature(OAuthBaseString(c.method, c.url, c.params), "kd24iq12o263ja94", c.tokenSecret), c.signature)
        << c.url;
}

TEST(OAuth, PercentEncodingTable) {
  // Letters, digits and - . _ ~ pass unchanged; other bytes become a percent sign and two
  // upper-case hex digits, so 地震 gives six escapes, one per UTF-8 byte. The zero byte needs the
  // explicit length 2, since a C string would end there.
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"-._~", "-._~"},
      {" ", "%20"},
      {"+", "%2B"},
      {"*", "%2A"},
      {"%", "%25"},
      {"&=?/:", "%26%3D%3F%2F%3A"},
      {"!'()", "%21%27%28%29"},
      {QByteArray("\x00\x7f", 2), "%00%7F"},
      {"地震", "%E5%9C%B0%E9%9C%87"},
      {"\xe2\x98\x83", "%E2%98%83"},
      {"", ""},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(OAuthEncode(plain), encoded) << plain.toStdString();
    EXPECT_EQ(OAuthDecode(encoded), plain);
  }
  // A cut-off or non-hex escape gives no value at all, which differs from the valid empty result
  // in the table.
  EXPECT_FALSE(OAuthDecode("%2"));
  EXPECT_FALSE(OAuthDecode("%zz"));
}

TEST(OAuth, HeaderRoundTripsThroughTheParser) {
  const TOAuthParams params{{"oauth_consumer_key", "key"}, {"oauth_signature", "a/b+c="}, {"oauth_callback", "oob"}};
  const QByteArray header = OAuthHeader(params);
  // The header keeps the order of the list, unlike the sorted base string.
  EXPECT_EQ(header, R"(OAuth oauth_consumer_key="key", oauth_signature="a%2Fb%2Bc%3D", oauth_callback="oob")");
  EXPECT_EQ(ParseOAuthHeader(header), params);
  EXPECT_FALSE(ParseOAuthHeader("Basic abc"));
  EXPECT_FALSE(ParseOAuthHeader("OAuth a=b"));
}

TEST(OAuth, TokenAnswers) {
  struct Case {
    QByteArray body;
    QByteArray token, secret;
    bool error;
  };
  // Field order, extra fields and a trailing line break do not matter, and s%2B1 decodes to s+1.
  // If either half is missing or cannot be decoded, both stay empty, so a caller does not get half
  // a pair.
  const Case cases[] = {
      {"oauth_token=t1&oauth_token_secret=s1&oauth_callback_confirmed=true", "t1", "s1", false},
      {"oauth_token_secret=s%2B1&user_id=5&oauth_token=t1\r\n", "t1", "s+1", false},
      {"oauth_token=t1&oauth_callback_confirmed=true", "", "", true},
      {"oauth_token_secret=s1", "", "", true},
      {"<html>error</html>", "", "", true},
      {"oauth_token=t1&oauth_token_secret=%zz", "", "", true},
      {"", "", "", true},
  };
  for (const Case& c : cases) {
    const TOAuthTokens t = ParseTokenAnswer(c.body);
    EXPECT_EQ(t.Token, c.token) << c.body.toStdString();
    EXPECT_EQ(t.Secret, c.secret) << c.body.toStdString();
    EXPECT_EQ(!t.Error.isEmpty(), c.error) << c.body.toStdString();
  }
}

TEST(OAuth, PostAndUploadAnswers) {
  EXPECT_EQ(ParseTweetAnswer(R"({"data":{"id":"123","text":"x"}})").Id, "123");
  EXPECT_EQ(ParseTweetAnswer(R"({"title":"Unauthorized","detail":"bad token","status":401})").Error, "bad token");
  EXPECT_EQ(ParseTweetAnswer(R"({"errors":[{"message":"Rate limit exceeded","code":88}]})").Error, "Rate limit exceeded");
  EXPECT_FALSE(ParseTweetAnswer("not json").Error.isEmpty());
  // The id must be a JSON string; a number held as a double is exact only up to 2^53.
  EXPECT_FALSE(ParseTweetAnswer(R"({"data":{"id":5}})").Error.isEmpty());
  EXPECT_EQ(ParseMediaAnswer(R"({"media_id":7,"media_id_string":"7"})").Id, "7");
}

// Nonces come from the system's random source: a stopped clock does not repeat them.
TEST(OAuth, NoncesDoNotRepeatUnderAStoppedClock) {
  TScopedFakeClock clock;
  std::set<QByteArray> seen;
  for (int i = 0; i < 2000; ++i) {
    const QByteArray nonce = OAuthNonce();
    ASSERT_EQ(nonce.size(), 32);
    // The cast matters: std::isalnum is undefined for negative char values other than EOF.
    for (const char c : nonce) ASSERT_TRUE(std::isalnum(uchar(c)));
    seen.insert(nonce);
  }
  // The set drops duplicates, so 2000 entries mean 2000 different nonces.
  EXPECT_EQ(seen.size(), 2000u);
}
