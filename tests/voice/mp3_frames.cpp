/*
 * Steps through an MP3 buffer from header to header and counts the frames and those that carry
 * sound. Tags at the front and back are cut off first; after that each frame's computed length
 * gives the place of the next header, so a stray byte or a cut end surfaces as an error with its
 * offset. A failed read returns early with Valid still false, and counts gathered up to then
 * remain in the summary.
 */
#include "mp3_frames.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Kbit/s by the header's four-bit index. Index 0 means free format and 15 is forbidden;
// ParseHeader refuses both with one test for values of 0 or less.
constexpr int kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
constexpr int kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
constexpr int kRateV1[3] = {44100, 48000, 32000};

struct Header {
  bool Mpeg1 = false;
  int SampleRate = 0;
  int BitrateKbps = 0;
  int Length = 0;  // bytes, header included
  int SamplesPerFrame = 0;
  bool Mono = false;
  bool Crc = false;
};

// Empty error text when the four bytes at p are a usable Layer III header.
std::string ParseHeader(const uint8_t* p, Header& h) {
  // Reads four bytes without a length check, so the caller must have made sure they exist. The
  // sync mark is eleven set bits: the whole first byte and the top three of the second.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return "no frame sync";
  const int version = (p[1] >> 3) & 3;  // 0 = 2.5, 2 = 2, 3 = 1
  if (version == 1) return "reserved MPEG version";
  if (((p[1] >> 1) & 3) != 1) return "not Layer III";
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (rateIndex == 3) return "reserved sample rate";
  h.Mpeg1 = version == 3;
  h.BitrateKbps = (h.Mpeg1 ? kBitrateV1 : kBitrateV2)[bitrateIndex];
  if (h.BitrateKbps <= 0) return "free-format or bad bitrate";
  h.SampleRate = kRateV1[rateIndex] / (h.Mpeg1 ? 1 : version == 2 ? 2 : 4);
  h.SamplesPerFrame = h.Mpeg1 ? 1152 : 576;
  const int padding = (p[2] >> 1) & 1;
  // 144000 is 1152 samples / 8 bits * 1000, and 72000 the same for 576 samples. At 128 kbit/s and
  // 44100 Hz this gives 417 after integer division, or 418 with padding.
  h.Length = (h.Mpeg1 ? 144000 : 72000) * h.BitrateKbps / h.SampleRate + padding;
  h.Mono = (p[3] >> 6) == 3;
  h.Crc = (p[1] & 1) == 0;
  return {};
}

// Reads the highest bit first and may cross bytes: offset 12 with count 9 takes the last four bits
// of byte 1 and the first five of byte 2.
unsigned Bits(const uint8_t* data, int bitOffset, int count) {
  unsigned v = 0;
  for (int i = 0; i < count; ++i) {
    const int bit = bitOffset + i;
    v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return v;
}

int SideInfoBytes(const Header& h) { return h.Mpeg1 ? (h.Mono ? 17 : 32) : (h.Mono ? 9 : 17); }

// True when some granule of the frame codes spectral values.
bool HasSound(const uint8_t* side, const Header& h) {
  const int channels = h.Mono ? 1 : 2;
  const int granules = h.Mpeg1 ? 2 : 1;
  // Skips the fields before the first granule block. For MPEG-1 stereo that is 9 + 3 + 8 = 20
  // bits, and four blocks of 59 bring it to 256 bits, the 32 bytes of SideInfoBytes.
  const int start = h.Mpeg1 ? 9 + (h.Mono ? 5 : 3) + 4 * channels : 8 + (h.Mono ? 1 : 2);
  const int block = h.Mpeg1 ? 59 : 63;
  for (int g = 0; g < granules; ++g)
    for (int c = 0; c < channels; ++c) {
      const int at = start + (g * channels + c) * block;
      const unsigned part23 = Bits(side, at, 12);
      const unsigned bigValues = Bits(side, at + 12, 9);
      if (part23 > 0 && bigValues > 0) return true;
    }
  return false;
}

std::string At(const char* what, size_t offset) { return std::string(what) + " at byte " + std::to_string(offset); }

}  // namespace

Mp3Summary ReadMp3(const std::vector<uint8_t>& bytes) {
  Mp3Summary s;
  size_t pos = 0;
  const size_t size = bytes.size();
  if (size >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0) {
    // The tag size has seven bits per byte: 00 00 02 01 means 2 * 128 + 1 = 257, so the audio
    // starts at byte 267, or ten later with a footer.
    const size_t tagSize = (size_t(bytes[6] & 0x7F) << 21) | (size_t(bytes[7] & 0x7F) << 14) |
                           (size_t(bytes[8] & 0x7F) << 7) | size_t(bytes[9] & 0x7F);
    pos = 10 + tagSize + ((bytes[5] & 0x10) ? 10 : 0);
  }
  size_t end = size;
  if (end >= pos + 128 && std::memcmp(bytes.data() + end - 128, "TAG", 3) == 0) end -= 128;
  if (pos + 4 > end) {
    s.Error = "no audio frames";
    return s;
  }
  bool first = true;
  while (pos < end) {
    Header h;
    if (pos + 4 > end) {
      s.Error = At("truncated header", pos);
      return s;
    }
    if (std::string e = ParseHeader(bytes.data() + pos, h); !e.empty()) {
      s.Error = At(e.c_str(), pos);
      return s;
    }
    if (first) {
      s.SampleRate = h.SampleRate;
      s.SamplesPerFrame = h.SamplesPerFrame;
      s.Mono = h.Mono;
    } else if (h.SampleRate != s.SampleRate || h.Mono != s.Mono) {
      s.Error = At("sample rate or channel mode changes", pos);
      return s;
    }
    if (pos + size_t(h.Length) > end) {
      s.Error = At("truncated frame", pos);
      return s;
    }
    const size_t sideAt = pos + 4 + (h.Crc ? 2 : 0);
    // Keeps the reads in HasSound inside this frame.
    if (sideAt + size_t(SideInfoBytes(h)) > pos + size_t(h.Length)) {
      s.Error = At("frame shorter than its side information", pos);
      return s;
    }
    const uint8_t* tag = bytes.data() + sideAt + SideInfoBytes(h);
    // The encoder's information frame can only be the first one, with its mark right after the
    // side information. The length is tested before the four bytes are compared.
    const bool infoFrame = first && tag + 4 <= bytes.data() + pos + h.Length &&
                           (std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0);
    if (!infoFrame) {
      // Tests Frames and not first, because an information frame may have come before the first
      // audio frame.
      if (s.Frames == 0) s.BitrateKbps = h.BitrateKbps;
      ++s.Frames;
      if (HasSound(bytes.data() + sideAt, h)) ++s.SoundFrames;
    }
    first = false;
    // The smallest length the tables allow is 24 bytes, so the loop always moves on.
    pos += size_t(h.Length);
  }
  if (s.Frames == 0) {
    s.Error = "no audio frames";
    return s;
  }
  s.Valid = true;
  return s;
}

Mp3Summary ReadMp3File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Mp3Summary s;
    s.Error = "cannot open " + path;
    return s;
  }
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadMp3(bytes);
}
