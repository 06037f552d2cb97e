/*
 * Each byte is XORed with the high byte of a 16-bit key, and the next key is derived from the
 * scrambled byte, which both directions have, so they stay in step.
 */
#include "common/scramble.h"

#include <cstdint>

#include "common/base64.h"

namespace {
constexpr uint16_t InitialKey = 0x5D3A;
constexpr uint16_t Multiplier = 0x7E19;
constexpr uint16_t Addend = 0x2C47;

// The sum can reach 255 + 65535 = 65790, so it is formed in 32 bits before the cut to 16.
uint16_t NextKey(uint8_t scrambled, uint16_t key) { return uint16_t((uint32_t(scrambled) + key) * Multiplier + Addend); }
}  // namespace

QByteArray Encrypt(const QByteArray& s) {
  if (s.isEmpty()) return QByteArray();
  QByteArray out(s.size(), '\0');
  uint16_t key = InitialKey;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const uint8_t c = uint8_t(s[i]) ^ uint8_t(key >> 8);
    key = NextKey(c, key);
    out[i] = char(c);
  }
  return Base64Encode(out);
}

QByteArray Decrypt(const QByteArray& s) {
  const QByteArray d = Base64Decode(s);
  if (d.isEmpty()) return s;
  QByteArray out(d.size(), '\0');
  uint16_t key = InitialKey;
  for (qsizetype i = 0; i < d.size(); ++i) {
    const uint8_t c = uint8_t(d[i]);
    out[i] = char(c ^ uint8_t(key >> 8));
    key = NextKey(c, key);
  }
  return out;
}
