// Fuzzing of the board parsers: the first byte picks the parser, the rest is its input (decoded
// in the page's encoding). A parser may refuse anything, but never reads outside its data or
// crashes. Entity decoding never lengthens a text; Shift-JIS text re-encoded reads the same.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/board_parse.h"
#include "board/board_post.h"
#include "board/board_text.h"
#include "board/board_url.h"
#include "board/next_thread.h"

namespace {

// libFuzzer counts a return as a pass, so a broken rule has to end the process: abort() is a crash
// to it, and it keeps the input.
void Fail(const char* what) {
  std::fprintf(stderr, "board_fuzz: %s\n", what);
  std::abort();
}

// Caption and BodyText are called only to run them over fuzzed posts; their results are dropped.
void Touch(const std::vector<TBoardPost>& posts) {
  for (const TBoardPost& p : posts) {
    (void)p.Caption();
    (void)p.BodyText();
    for (const QString& link : p.Links)
      if (!IsWebLink(link)) Fail("a post link is no web address");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a byte there is no selector, and size - 1 would wrap to a huge length. One byte is
  // enough: the parser then gets empty text.
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString sjis = DecodeBoardText(bytes, THtmlEncoding::heShiftJIS);
  // The remainder sends any byte to one of the seven cases, 9 to case 2 for example, so no default
  // is needed.
  switch (data[0] % 7) {
    case 0:
      for (const TBoardMenuEntry& e : ParseBoardMenu(sjis))
        if (!e.IsCategory() && !IsWebLink(e.Url)) Fail("a board without a web address");
      break;
    case 1:
      for (const TThreadEntry& t : ParseSubject(sjis, QStringLiteral("sim.board"))) {
        if (t.Key.isEmpty() || t.Count < 0) Fail("a thread without key or with a negative count");
        (void)RankThreads({t}, t.Title);
      }
      break;
    case 2: {
      QString title;
      Touch(ParseDat(sjis, QStringLiteral("http://jump.x/?"), &title));
      break;
    }
    case 3:
      Touch(ParseRawMode(DecodeBoardText(bytes, THtmlEncoding::heEUCJP)));
      (void)ParseRawModeAddress(QString::fromUtf8(bytes));
      break;
    case 4: {
      const QString text = QString::fromUtf8(bytes);
      // Sizes are in UTF-16 units: an ampersand entity of five may shrink to one, but no text may
      // grow.
      if (DecodeEntities(text).size() > text.size()) Fail("entity decoding lengthened the text");
      (void)TagsToPlainText(text);
      (void)CleanThreadTitle(text, QStringLiteral("sim.board"));
      (void)SearchPatterns(text);
      break;
    }
    case 5:
      if (const auto form = ParseConfirmForm(sjis)) (void)EncodeFields(*form, THtmlEncoding::heShiftJIS);
      break;
    case 6:
      // Bytes that could not be decoded became U+FFFD, which Shift-JIS cannot hold, so such text
      // is left out of the round trip.
      if (!sjis.contains(QChar::ReplacementCharacter) &&
          DecodeBoardText(EncodeBoardText(sjis, THtmlEncoding::heShiftJIS), THtmlEncoding::heShiftJIS) != sjis)
        Fail("Shift-JIS text reads differently after encoding");
      (void)AuthorityRoot(QString::fromUtf8(bytes));
      (void)BoardAlpha(QString::fromUtf8(bytes));
      (void)SafeFileName(sjis);
      break;
  }
  return 0;
}
