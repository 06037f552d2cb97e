/*
 * Converts between bytes and Base64 text by packing three bytes, or four six-bit characters, into
 * one 24-bit number and slicing it the other way. The decoder looks characters up in a table built
 * at compile time from the encoder's alphabet.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int Pad = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  // Zero-filled, so a character outside the alphabet reads the same as "A".
  std::array<int8_t, 256> table{};
  for (int i = 0; i < 64; ++i) table[uint8_t(Alphabet[i])] = int8_t(i);
  table[uint8_t('=')] = Pad;
  return table;
}
constexpr auto DecodeTable = MakeDecodeTable();
}  // namespace

QByteArray Base64Encode(const QByteArray& data) {
  const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
  const qsizetype n = data.size();
  QByteArray out;
  out.reserve((n + 2) / 3 * 4);
  for (qsizetype i = 0; i < n; i += 3) {
    const qsizetype left = n - i;
    // Missing bytes count as zero: the lone byte 0x4D gives 0x4D0000, sliced into 19 and 16, hence
    // "TQ==".
    const uint32_t v = uint32_t(in[i]) << 16 | (left > 1 ? uint32_t(in[i + 1]) << 8 : 0u) | (left > 2 ? in[i + 2] : 0u);
    out += Alphabet[(v >> 18) & 63];
    out += Alphabet[(v >> 12) & 63];
    out += left > 1 ? Alphabet[(v >> 6) & 63] : '=';
    out += left > 2 ? Alphabet[v & 63] : '=';
  }
  return out;
}

QByteArray Base64Decode(const QByteArray& text) {
  QByteArray out;
  const qsizetype groups = text.size() / 4;
  out.reserve(groups * 3);
  for (qsizetype g = 0; g < groups; ++g) {
    int c[4];
    for (int k = 0; k < 4; ++k) c[k] = DecodeTable[uint8_t(text[g * 4 + k])];
    // Pad must become 0 here, since -1 as unsigned would set every bit of v.
    const auto bits = [&](int k) { return uint32_t(c[k] == Pad ? 0 : c[k]); };
    const uint32_t v = bits(0) << 18 | bits(1) << 12 | bits(2) << 6 | bits(3);
    out += char(v >> 16);
    if (c[2] == Pad) continue;
    out += char(v >> 8);
    if (c[3] == Pad) continue;
    out += char(v);
  }
  return out;
}
