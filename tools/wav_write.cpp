// Writes a PCM WAV file of a sine tone (or silence), for the demo's sounds
// and the sound reader's fuzzing seeds.
//   wav_write OUT.wav [--hz F] [--seconds S] [--rate R] [--channels 1|2]
//             [--bits 8|16] [--fade S] [--fact]
// --fade ramps the start and the end over S seconds, so that a looping
// sound does not click; --fact puts a fact chunk before the data chunk.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wav_write OUT.wav [--hz F] [--seconds S] [--rate R] [--channels 1|2] [--bits 8|16] "
                 "[--fade S] [--fact]\n";
    return 2;
  }
  double hz = 440.0;
  double seconds = 1.0;
  double fade = 0.0;
  uint32_t rate = 22050;
  uint16_t channels = 1;
  uint16_t bits = 16;
  bool fact = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--fact") {
      fact = true;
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
    else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || seconds < 0) {
    std::cerr << "channels 1 or 2, bits 8 or 16, a rate and a length\n";
    return 2;
  }
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  const uint32_t frameBytes = channels * (bits / 8u);
  const uint32_t dataBytes = frames * frameBytes;

  std::string out = "RIFF";
  Put32(out, dataBytes + (fact ? 48 : 36));
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * frameBytes);
  Put16(out, static_cast<uint16_t>(frameBytes));
  Put16(out, bits);
  if (fact) {
    out += "fact";
    Put32(out, 4);
    Put32(out, frames);
  }
  out += "data";
  Put32(out, dataBytes);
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
  std::ofstream f(argv[1], std::ios::binary);
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!f) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
