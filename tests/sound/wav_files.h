// WAV images made in the tests: a PCM header with the data chunk (or a fact
// chunk and then the data chunk) at byte 36, and a tone or silence as data;
// or any run of chunks after the RIFF header.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct WavSpec {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  uint32_t dataBytes = 0;
  char chunkAt36 = 'd';  // 'd' data, 'f' fact then data, 'L' a LIST chunk and no data
  int64_t declared = -1;  // data size written in the header; -1: dataBytes
  double toneHz = 0.0;    // 0: silence
};

inline void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

inline std::string MakeWav(const WavSpec& w) {
  const size_t header = w.chunkAt36 == 'f' ? 56 : 44;
  std::string s(header + w.dataBytes, '\0');
  s.replace(0, 4, "RIFF");
  Put32(s, 4, static_cast<uint32_t>(s.size() - 8));
  s.replace(8, 8, "WAVEfmt ");
  Put32(s, 16, 16);
  Put16(s, 20, w.format);
  Put16(s, 22, w.channels);
  Put32(s, 24, w.rate);
  const uint32_t frame = w.channels * (w.bits / 8 ? w.bits / 8 : 1);
  Put32(s, 28, w.rate * frame);
  Put16(s, 32, static_cast<uint16_t>(frame));
  Put16(s, 34, w.bits);
  const uint32_t declared = w.declared >= 0 ? static_cast<uint32_t>(w.declared) : w.dataBytes;
  if (w.chunkAt36 == 'f') {
    s.replace(36, 4, "fact");
    Put32(s, 40, 4);
    Put32(s, 44, w.dataBytes / (frame ? frame : 1));
    s.replace(48, 4, "data");
    Put32(s, 52, declared);
  } else if (w.chunkAt36 == 'L') {
    s.replace(36, 4, "LIST");
    Put32(s, 40, declared);
  } else {
    s.replace(36, 4, "data");
    Put32(s, 40, declared);
  }
  if (w.toneHz > 0.0 && w.bits == 16) {
    const uint32_t frames = w.dataBytes / frame;
    for (uint32_t i = 0; i < frames; ++i) {
      const double v = 12000.0 * std::sin(2.0 * M_PI * w.toneHz * i / w.rate);
      for (int c = 0; c < w.channels; ++c) Put16(s, header + i * frame + c * 2, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
  } else if (w.bits == 8) {
    for (size_t i = header; i < s.size(); ++i) s[i] = static_cast<char>(0x80);
  }
  return s;
}

// One chunk of a RIFF file: its id, its body and the size written for it
// (-1: the body's). An odd body gets its pad byte unless `pad` is false.
struct RiffChunk {
  std::string id;
  std::string body;
  int64_t declared = -1;
  bool pad = true;
};

// A "fmt " body: 16 bytes, or with an extension of `extra` bytes after its
// size word (18 bytes: an empty one).
inline std::string FmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int extra = -1) {
  std::string s(extra < 0 ? 16 : 18 + extra, '\0');
  Put16(s, 0, format);
  Put16(s, 2, channels);
  Put32(s, 4, rate);
  const uint32_t frame = channels * (bits / 8 ? bits / 8 : 1);
  Put32(s, 8, rate * frame);
  Put16(s, 12, static_cast<uint16_t>(frame));
  Put16(s, 14, bits);
  if (extra >= 0) Put16(s, 16, static_cast<uint16_t>(extra));
  return s;
}

// A WAVE_FORMAT_EXTENSIBLE body (40 bytes) whose sub-format has the given
// format code (1: PCM).
inline std::string ExtensibleBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subFormat) {
  std::string s = FmtBody(0xFFFE, channels, rate, bits, 22);
  Put16(s, 18, bits);                          // valid bits
  Put32(s, 20, channels == 2 ? 3u : 4u);       // front left and right, or centre
  Put16(s, 24, subFormat);
  s.replace(26, 14, std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
  return s;
}

inline std::string Riff(const std::vector<RiffChunk>& chunks) {
  std::string s = "RIFF....WAVE";
  for (const RiffChunk& c : chunks) {
    s += c.id;
    std::string size(4, '\0');
    Put32(size, 0, c.declared >= 0 ? static_cast<uint32_t>(c.declared) : static_cast<uint32_t>(c.body.size()));
    s += size;
    s += c.body;
    if (c.pad && c.body.size() % 2) s += '\0';
  }
  Put32(s, 4, static_cast<uint32_t>(s.size() - 8));
  return s;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace vtest
