#pragma once
// A small MPEG audio Layer III reader: walks the frame headers of a whole file and reads each
// granule's side information, enough to tell how long a file plays and how much of it carries
// sound, without decoding.

#include <cstdint>
#include <string>
#include <vector>

struct Mp3Summary {
  bool Valid = false;     // every byte from the first frame to the end belongs to a frame (or a tag)
  std::string Error;      // why not, with the byte offset
  int Frames = 0;         // audio frames (the encoder's Xing/Info frame is not counted)
  int SoundFrames = 0;    // frames in which some granule codes spectral values (big_values > 0)
  int SampleRate = 0;     // of the first frame; Valid is false when a later frame differs
  int SamplesPerFrame = 0;
  bool Mono = false;
  int BitrateKbps = 0;    // of the first audio frame

  double Seconds() const { return SampleRate ? double(Frames) * SamplesPerFrame / SampleRate : 0.0; }
  double SoundSeconds() const {
    return SampleRate ? double(SoundFrames) * SamplesPerFrame / SampleRate : 0.0;
  }
};

Mp3Summary ReadMp3(const std::vector<uint8_t>& bytes);
Mp3Summary ReadMp3File(const std::string& path);
