#pragma once
// Base64 with the standard alphabet, "=" padding and no line breaks.

#include <QByteArray>

// (n + 2) / 3 * 4 characters for n bytes.
QByteArray Base64Encode(const QByteArray& data);
// Reads whole groups of four characters; characters after the last whole group are ignored.
// Per group: the first byte always; the second when the third character is not "="; the third
// when neither of the last two is "=". A character outside the alphabet counts as zero bits.
QByteArray Base64Decode(const QByteArray& text);
