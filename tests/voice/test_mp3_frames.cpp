// The frame walker on hand-built frames: lengths, sound detection, tags and broken files.
#include <gtest/gtest.h>

#include <cstring>

#include "mp3_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low count bits of value, highest first, as MP3 side information stores its fields.
// bitOffset may exceed 7 and carries into later bytes: offset 9 from byte 4 begins at byte 5 with
// mask 0x40. Zero bits are cleared too, so a field can be overwritten. The vector must already
// reach the last bit, since nothing is resized or checked here.
void PutBits(Bytes& b, size_t byteOffset, int bitOffset, int count, unsigned value) {
  for (int i = 0; i < count; ++i) {
    const int bit = bitOffset + i;
    const bool on = (value >> (count - 1 - i)) & 1;
    uint8_t& byte = b[byteOffset + bit / 8];
    const uint8_t mask = uint8_t(0x80 >> (bit % 8));
    byte = on ? (byte | mask) : (byte & ~mask);
  }
}

// MPEG-2 Layer III, 24 kHz, 48 kbit/s, mono, no CRC: 144 bytes, side information of 9 bytes.
Bytes Lsf24kMono(bool sound) {
  Bytes f(144, 0);
  f[0] = 0xFF, f[1] = 0xF3, f[2] = 0x64, f[3] = 0xC0;
  if (sound) {
    // In this format 8 bits of main_data_begin and 1 private bit come first, hence offset 9; the
    // 12-bit length then puts big_values at 21.
    PutBits(f, 4, 9, 12, 700);   // part2_3_length
    PutBits(f, 4, 21, 9, 120);   // big_values
  }
  return f;
}

// MPEG-1 Layer III, 44.1 kHz, 128 kbit/s, joint stereo; sound only in granule 1, channel 1.
Bytes Mpeg1Stereo(bool padding, bool sound) {
  // 144 * 128000 / 44100 is 417.96, cut to 417 bytes; the padding bit, 0x02 in the third header
  // byte, adds one.
  Bytes f(padding ? 418 : 417, 0);
  f[0] = 0xFF, f[1] = 0xFB, f[2] = uint8_t(0x90 | (padding ? 0x02 : 0)), f[3] = 0x44;
  if (sound) {
    // This gives 197, past the blocks of granule 0 and of granule 1, channel 0. A reader that
    // looks only at the first block would call the frame silent.
    const int at = 9 + 3 + 8 + 3 * 59;  // main_data_begin, private bits, scfsi, three blocks before
    PutBits(f, 4, at, 12, 500);
    PutBits(f, 4, at + 12, 9, 40);
  }
  return f;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Repeat(const Bytes& frame, int n) {
  Bytes all;
  for (int i = 0; i < n; ++i) all.insert(all.end(), frame.begin(), frame.end());
  return all;
}

}  // namespace

TEST(Mp3Frames, CountsFramesAndTheOnesThatCarrySound) {
  const Mp3Summary s = ReadMp3(Join({Repeat(Lsf24kMono(false), 3), Repeat(Lsf24kMono(true), 10),
                                     Repeat(Lsf24kMono(false), 2)}));
  ASSERT_TRUE(s.Valid) << s.Error;
  EXPECT_EQ(s.Frames, 15);
  EXPECT_EQ(s.SoundFrames, 10);
  EXPECT_EQ(s.SampleRate, 24000);
  EXPECT_EQ(s.SamplesPerFrame, 576);
  EXPECT_EQ(s.BitrateKbps, 48);
  EXPECT_TRUE(s.Mono);
  EXPECT_DOUBLE_EQ(s.Seconds(), 15 * 576 / 24000.0);
  EXPECT_DOUBLE_EQ(s.SoundSeconds(), 10 * 576 / 24000.0);
}

TEST(Mp3Frames, ReadsMpeg1StereoWithPaddingAndSecondGranule) {
  // The frames start at bytes 0, 417 and 835. If the padding byte of the second were ignored, the
  // third would be sought at 834 and sync lost.
  const Mp3Summary s = ReadMp3(Join({Mpeg1Stereo(false, true), Mpeg1Stereo(true, false), Mpeg1Stereo(true, true)}));
  ASSERT_TRUE(s.Valid) << s.Error;
  EXPECT_EQ(s.Frames, 3);
  EXPECT_EQ(s.SoundFrames, 2);
  EXPECT_EQ(s.SampleRate, 44100);
  EXPECT_EQ(s.SamplesPerFrame, 1152);
  EXPECT_FALSE(s.Mono);
}

TEST(Mp3Frames, SkipsTagsAndTheEncoderInfoFrame) {
  Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  // The tag is its 10-byte header plus the 20 bytes announced in the header's last byte.
  id3.resize(30, 0);
  Bytes info = Lsf24kMono(false);
  // The marker sits after the 4-byte header and 9 bytes of side information. The frame is
  // otherwise valid, so counting it would give 8 frames instead of 7.
  std::memcpy(info.data() + 4 + 9, "Info", 4);
  Bytes id3v1(128, 0);
  std::memcpy(id3v1.data(), "TAG", 3);
  const Mp3Summary s = ReadMp3(Join({id3, info, Repeat(Lsf24kMono(true), 7), id3v1}));
  ASSERT_TRUE(s.Valid) << s.Error;
  EXPECT_EQ(s.Frames, 7);
  EXPECT_EQ(s.SoundFrames, 7);
}

TEST(Mp3Frames, RejectsBrokenFiles) {
  Bytes layer2 = Lsf24kMono(true);
  layer2[1] = 0xF5;
  Bytes otherRate = Lsf24kMono(true);
  // At this rate the frame would need 156 bytes and only 144 follow, yet the case expects the rate
  // to be reported, not a truncation.
  otherRate[2] = 0x60;  // 22.05 kHz
  Bytes truncated = Repeat(Lsf24kMono(true), 4);
  // Leaves 566 bytes, so the fourth frame, starting at 3 * 144 = 432, is 10 bytes short.
  truncated.resize(truncated.size() - 10);
  Bytes garbage = Repeat(Lsf24kMono(true), 4);
  garbage[144 * 2] = 0x00;
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "no audio frames"},
      {"layer II", Repeat(layer2, 3), "not Layer III"},
      {"rate change", Join({Lsf24kMono(true), otherRate}), "sample rate"},
      {"cut last frame", truncated, "truncated frame at byte 432"},
      {"lost sync", garbage, "no frame sync at byte 288"},
      {"text file", Bytes(300, 'a'), "no frame sync at byte 0"},
  };
  for (const auto& c : cases) {
    const Mp3Summary s = ReadMp3(c.bytes);
    EXPECT_FALSE(s.Valid) << c.name;
    // Only a part of the message is compared, so its wording may grow, but the byte positions
    // named in the table are fixed.
    EXPECT_NE(s.Error.find(c.error), std::string::npos) << c.name << ": " << s.Error;
  }
}
