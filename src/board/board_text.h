#pragma once
// Text of the bulletin boards: the page encodings (Shift-JIS as code page 932, EUC-JP in its one
// Microsoft variant, UTF-8), entity decoding, tag removal and title cleaning.

#include <QByteArray>
#include <QString>

enum class THtmlEncoding { heUTF8, heShiftJIS, heEUCJP };

// Bytes of a page as text. Bytes that do not decode become U+FFFD, never dropped silently.
QString DecodeBoardText(const QByteArray& bytes, THtmlEncoding encoding);
// Text as bytes for a form value. Characters of the JIS variants that the Microsoft tables lack
// (wave dash, double vertical line, minus sign, cent, pound, not) are sent as their counterparts;
// anything else without a code becomes "?".
QByteArray EncodeBoardText(const QString& text, THtmlEncoding encoding);

// Character references decoded in one pass: named (&amp; &lt; &gt; &quot; &apos; &copy; &nbsp;)
// and numeric (&#169; &#x3042;). "&amp;lt;" gives "&lt;", not "<". Unknown references stay.
QString DecodeEntities(const QString& text);
// "<br>" (any case, with or without "/") to line breaks, every other tag removed.
QString TagsToPlainText(const QString& html);
// Board marks removed from a thread title: "[転載禁止]", "[無断転載禁止]", and the service's domain
// preceded by "©", "(c)" or "c"; trimmed.
QString CleanThreadTitle(const QString& title, const QString& domain);
