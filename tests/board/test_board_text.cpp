#include <gtest/gtest.h>

#include "board/board_text.h"

namespace {

struct TRoundTrip {
  const char* what;
  THtmlEncoding encoding;
  QByteArray bytes;
  const char16_t* text;
};

}  // namespace

// Bytes of each page encoding read as the expected characters and written back byte for byte:
// the wave dash row, NEC specials (circled digits, Roman numerals, ㈱) and an IBM extension.
TEST(BoardText, EncodingsRoundTripTheSpecialRows) {
  const TRoundTrip cases[] = {
      {"sjis wave dash", THtmlEncoding::heShiftJIS, "\x81\x60", u"\uFF5E"},
      {"sjis NEC circled 1", THtmlEncoding::heShiftJIS, "\x87\x40", u"\u2460"},
      {"sjis NEC roman I", THtmlEncoding::heShiftJIS, "\x87\x54", u"\u2160"},
      {"sjis NEC kabu", THtmlEncoding::heShiftJIS, "\x87\x8A", u"\u3231"},
      {"sjis IBM taka", THtmlEncoding::heShiftJIS, "\xFB\xFC", u"\u9AD9"},
      {"sjis double bar", THtmlEncoding::heShiftJIS, "\x81\x61", u"\u2225"},
      {"sjis minus", THtmlEncoding::heShiftJIS, "\x81\x7C", u"\uFF0D"},
      {"sjis kana text", THtmlEncoding::heShiftJIS, "\x92\x6E\x90\x6B\x83\x58\x83\x8C", u"地震スレ"},
      {"euc wave dash", THtmlEncoding::heEUCJP, "\xA1\xC1", u"\uFF5E"},
      {"euc NEC circled 1", THtmlEncoding::heEUCJP, "\xAD\xA1", u"\u2460"},
      {"euc NEC roman I", THtmlEncoding::heEUCJP, "\xAD\xB5", u"\u2160"},
      {"euc NEC kabu", THtmlEncoding::heEUCJP, "\xAD\xEA", u"\u3231"},
      {"euc IBM taka", THtmlEncoding::heEUCJP, "\xFC\xE2", u"\u9AD9"},
      {"euc kana text", THtmlEncoding::heEUCJP, "\xC3\xCF\xBF\xCC\xA5\xB9\xA5\xEC", u"地震スレ"},
      {"utf8", THtmlEncoding::heUTF8, "\xE3\x80\x9C", u"\u301C"},
  };
  for (const TRoundTrip& c : cases) {
    const QString text = DecodeBoardText(c.bytes, c.encoding);
    EXPECT_EQ(text, QString::fromUtf16(c.text)) << c.what;
    EXPECT_EQ(EncodeBoardText(text, c.encoding), c.bytes) << c.what;
  }
}

// Characters typed from the JIS tables (a wave dash from most input methods on Linux) are sent
// as the codes the boards read, not as "?".
TEST(BoardText, JisVariantsAreSentAsTheirMicrosoftCodes) {
  const struct {
    const char16_t* typed;
    QByteArray sjis, euc;
  } cases[] = {
      {u"\u301C", "\x81\x60", "\xA1\xC1"}, {u"\u2016", "\x81\x61", "\xA1\xC2"}, {u"\u2212", "\x81\x7C", "\xA1\xDD"},
      {u"\u00AC", "\x81\xCA", "\xA2\xCC"}, {u"\u00A2", "\x81\x91", "\xA1\xF1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBoardText(QString::fromUtf16(c.typed), THtmlEncoding::heShiftJIS), c.sjis);
    EXPECT_EQ(EncodeBoardText(QString::fromUtf16(c.typed), THtmlEncoding::heEUCJP), c.euc);
  }
}

// One pass: a reference produced by decoding is never decoded again.
TEST(BoardText, EntitiesDecodeInOnePass) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"1 &lt; 2 &gt; 0", "1 < 2 > 0"},
      {"&quot;a&quot; &apos;b&apos;", "\"a\" 'b'"},
      {"&copy; &#169; &#xA9;", "© © ©"},
      {"&#12354;&#x3044;", "あい"},
      {"&unknown; &amp", "&unknown; &amp"},
      {"&#0; &#xD800; &#x110000;", "&#0; &#xD800; &#x110000;"},
      {"R&D", "R&D"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BoardText, TitleMarksAndTagsGo) {
  EXPECT_EQ(CleanThreadTitle(QStringLiteral("地震スレ Part3 [転載禁止]©sim.board"), QStringLiteral("sim.board")),
            QStringLiteral("地震スレ Part3"));
  EXPECT_EQ(CleanThreadTitle(QStringLiteral("[無断転載禁止](c)sim.board 雑談"), QStringLiteral("sim.board")),
            QStringLiteral("雑談"));
  EXPECT_EQ(TagsToPlainText(QStringLiteral("a<BR>b<br/>c <b>d</b>")), QStringLiteral("a\nb\nc d"));
}
