#pragma once
// Scrambling of stored credentials: a 16-bit running-key stream cipher wrapped in Base64.
// Byte strings in, byte strings out; Decrypt(Encrypt(s)) == s for every s. This hides a value
// from a glance, nothing more.

#include <QByteArray>

QByteArray Encrypt(const QByteArray& s);
// A text that decodes to no bytes (shorter than four characters, for one) comes back unchanged.
QByteArray Decrypt(const QByteArray& s);
