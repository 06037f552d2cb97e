/*
 * Converts page bytes to text and back, and strips entities, tags and title marks. Both directions
 * ask CodecFor for a codec and use QString's own UTF-8 conversion when it returns null. The text
 * helpers are separate steps for callers to combine: tags have to be removed before entities are
 * decoded, or a decoded "<" could pass for the start of a tag.
 */
#include "board_text.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace {

// The lookups run once, on first use. Qt owns the codecs, so the pointers are never deleted here.
QTextCodec* CodecFor(THtmlEncoding encoding) {
  // Both names give the Microsoft tables (NEC and IBM extensions, U+FF5E for 0x8160).
  static QTextCodec* const sjis = QTextCodec::codecForName("CP932");
  static QTextCodec* const euc = QTextCodec::codecForName("EUC-JP");
  switch (encoding) {
    case THtmlEncoding::heShiftJIS: return sjis;
    case THtmlEncoding::heEUCJP: return euc;
    case THtmlEncoding::heUTF8: break;
  }
  return nullptr;
}

// JIS-table characters and the Microsoft-table characters that share their codes.
QString ToMicrosoftVariants(QString text) {
  static const std::pair<char16_t, char16_t> pairs[] = {
      {u'\u301C', u'\uFF5E'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uFF0D'},
      {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00AC', u'\uFFE2'}};
  // Each character in the table is a single UTF-16 unit, so it can be replaced in place: U+2212
  // becomes U+FF0D. No replacement is itself a key of the table, so a character changes once at
  // most.
  for (QChar& c : text)
    for (const auto& [jis, ms] : pairs)
      if (c.unicode() == jis) c = QChar(ms);
  return text;
}

}  // namespace

QString DecodeBoardText(const QByteArray& bytes, THtmlEncoding encoding) {
  if (QTextCodec* codec = CodecFor(encoding)) return codec->toUnicode(bytes);
  return QString::fromUtf8(bytes);
}

QByteArray EncodeBoardText(const QString& text, THtmlEncoding encoding) {
  if (QTextCodec* codec = CodecFor(encoding)) return codec->fromUnicode(ToMicrosoftVariants(text));
  return text.toUtf8();
}

QString DecodeEntities(const QString& text) {
  // The digit limits keep every number within uint: at most 9999999 in decimal and FFFFFF in
  // hexadecimal.
  static const QRegularExpression ref(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  for (auto it = ref.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    // Copies the text between two references. For "a&gt;b" that is "a", then from moves to 5 and
    // the "b" is added after the loop. Decoded output is never scanned again.
    out += QStringView(text).mid(from, m.capturedStart() - from);
    from = m.capturedEnd();
    const QString name = m.captured(1);
    QString decoded;
    if (name.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
      const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
      // No NUL, surrogates or values beyond Unicode.
      if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t c = code;
        // Goes through UCS-4 because a code above U+FFFF needs two UTF-16 units.
        decoded = QString::fromUcs4(&c, 1);
      }
    } else {
      static const std::pair<const char*, const char16_t*> named[] = {
          {"amp", u"&"}, {"lt", u"<"}, {"gt", u">"}, {"quot", u"\""}, {"apos", u"'"}, {"copy", u"\u00A9"}, {"nbsp", u" "}};
      for (const auto& [n, v] : named)
        if (name == QLatin1String(n)) decoded = QString::fromUtf16(v);
    }
    // Empty means unknown or rejected, so the reference is copied as it stood. Names are compared
    // with case, so "&AMP;" stays too.
    out += decoded.isEmpty() ? m.captured(0) : decoded;
  }
  out += QStringView(text).mid(from);
  return out;
}

QString TagsToPlainText(const QString& html) {
  static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
  QString text = html;
  // Has to run before the general removal, which would delete <br> without leaving a break. A "<"
  // that no ">" closes before the next "<" stays: "1<2<b>x</b>" gives "1<2x".
  text.replace(br, QStringLiteral("\n"));
  text.remove(tag);
  return text;
}

QString CleanThreadTitle(const QString& title, const QString& domain) {
  QString t = title;
  t.remove(QStringLiteral("[無断転載禁止]"));
  t.remove(QStringLiteral("[転載禁止]"));
  // With an empty domain the removals below would strip every "©" and every letter "c" from the
  // title.
  if (!domain.isEmpty()) {
    t.remove(QStringLiteral("©") + domain);
    t.remove(QStringLiteral("(c)") + domain);
    t.remove(QStringLiteral("c") + domain);
  }
  return t.simplified();
}
