// Writes a PCM WAV file of a sine tone (or silence), for the demo's sounds
// and the sound reader's fuzzing seeds.
//   wav_write OUT.wav [--hz F] [--seconds S] [--rate R] [--channels 1|2]
//             [--bits 8|16] [--fade S] [--fact] [--fmt 16|18|40] [--tag N]
//             [--junk N] [--title TEXT] [--title-after TEXT] [--unsized]
// --fade ramps the start and the end over S seconds, so that a looping
// sound does not click; --fact puts a fact chunk before the data chunk.
// The rest write the layouts other tools write: --fmt the format chunk's
// size (18: with an empty extension; 40: WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format); --tag another format tag (or, with --fmt 40, sub-format code)
// over the same samples, for files a player refuses; --junk a JUNK chunk of
// N bytes first (an odd N gets its pad byte); --title a LIST/INFO chunk
// naming the sound before the data, --title-after one after it; --unsized
// the RIFF and data sizes 0xFFFFFFFF, as a writer that cannot seek back
// leaves them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A chunk: its id, size and body, padded to an even length.
void PutChunk(std::string& s, const char* id, const std::string& body) {
  s += id;
  Put32(s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() % 2) s += '\0';
}

// A LIST/INFO chunk holding the title as its INAM entry.
void PutTitle(std::string& s, const std::string& title) {
  std::string entry = title + '\0';
  std::string body = "INFOINAM";
  Put32(body, static_cast<uint32_t>(entry.size()));
  if (entry.size() % 2) entry += '\0';
  PutChunk(s, "LIST", body + entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wav_write OUT.wav [--hz F] [--seconds S] [--rate R] [--channels 1|2] [--bits 8|16] "
                 "[--fade S] [--fact] [--fmt 16|18|40] [--tag N] [--junk N] [--title TEXT] [--title-after TEXT] "
                 "[--unsized]\n";
    return 2;
  }
  double hz = 440.0;
  double seconds = 1.0;
  double fade = 0.0;
  uint32_t rate = 22050;
  uint16_t channels = 1;
  uint16_t bits = 16;
  bool fact = false;
  int fmtSize = 16;
  int tag = 1;
  int junk = -1;
  bool unsized = false;
  std::string title;
  std::string titleAfter;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fact") {
      fact = true;
      continue;
    }
    if (a == "--unsized") {
      unsized = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "missing value after " << a << "\n";
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--hz") hz = std::atof(v);
    else if (a == "--seconds") seconds = std::atof(v);
    else if (a == "--rate") rate = static_cast<uint32_t>(std::atol(v));
    else if (a == "--channels") channels = static_cast<uint16_t>(std::atoi(v));
    else if (a == "--bits") bits = static_cast<uint16_t>(std::atoi(v));
    else if (a == "--fade") fade = std::atof(v);
    else if (a == "--fmt") fmtSize = std::atoi(v);
    else if (a == "--tag") tag = std::atoi(v);
    else if (a == "--junk") junk = std::atoi(v);
    else if (a == "--title") title = v;
    else if (a == "--title-after") titleAfter = v;
    else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || seconds < 0) {
    std::cerr << "channels 1 or 2, bits 8 or 16, a rate and a length\n";
    return 2;
  }
  if ((fmtSize != 16 && fmtSize != 18 && fmtSize != 40) || tag < 0 || tag > 0xffff || junk > 65536) {
    std::cerr << "format chunk 16, 18 or 40 bytes, a 16-bit tag, a JUNK chunk up to 65536 bytes\n";
    return 2;
  }
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t frameBytes = channels * (bits / 8u);
  const uint32_t dataBytes = frames * frameBytes;

  std::string out = "RIFF";
  Put32(out, 0);  // set once the file is whole
  out += "WAVE";
  if (junk >= 0) PutChunk(out, "JUNK", std::string(static_cast<size_t>(junk), '\0'));
  std::string format;
  Put16(format, static_cast<uint16_t>(fmtSize == 40 ? 0xFFFE : tag));
  Put16(format, channels);
  Put32(format, rate);
  Put32(format, rate * frameBytes);
  Put16(format, static_cast<uint16_t>(frameBytes));
  Put16(format, bits);
  if (fmtSize == 18) Put16(format, 0);
  if (fmtSize == 40) {
    Put16(format, 22);
    Put16(format, bits);                  // valid bits
    Put32(format, channels == 2 ? 3 : 4);  // front left and right, or centre
    Put16(format, static_cast<uint16_t>(tag));
    format += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  PutChunk(out, "fmt ", format);
  if (fact) {
    std::string count;
    Put32(count, frames);
    PutChunk(out, "fact", count);
  }
  if (!title.empty()) PutTitle(out, title);
  out += "data";
  Put32(out, unsized ? 0xFFFFFFFFu : dataBytes);
  const double fadeFrames = fade * rate;
  for (uint32_t i = 0; i < frames; ++i) {
    double gain = 0.5;
    if (fadeFrames > 0.0) {
      const double edge = std::min<double>(i, frames - 1 - i);
      if (edge < fadeFrames) gain *= edge / fadeFrames;
    }
    const double v = hz > 0.0 ? gain * std::sin(2.0 * M_PI * hz * i / rate) : 0.0;
    for (uint16_t c = 0; c < channels; ++c) {
      if (bits == 16) {
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
      } else {
        out += static_cast<char>(static_cast<uint8_t>(std::lround(128.0 + v * 127.0)));
      }
    }
  }
  if (dataBytes % 2) out += '\0';
  if (!titleAfter.empty()) PutTitle(out, titleAfter);
  const uint32_t riffSize = unsized ? 0xFFFFFFFFu : static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((riffSize >> (8 * i)) & 0xff);
  std::ofstream f(argv[1], std::ios::binary);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!f) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
