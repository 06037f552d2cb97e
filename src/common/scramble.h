#pragma once
// The scramble that earlier versions stored credentials in: a 16-bit running-key stream cipher
// wrapped in Base64. Byte strings in, byte strings out; Decrypt(Encrypt(s)) == s for every s. It
// hides nothing, so nothing is written in it any more; it serves to read (and recognise) old values.

#include <QByteArray>

QByteArray Encrypt(const QByteArray& s);
// A text that decodes to no bytes (shorter than four characters, for one) comes back unchanged.
QByteArray Decrypt(const QByteArray& s);
