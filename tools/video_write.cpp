// Writes the small test videos: colour bars, 64 x 48, 30 frames per second,
// lossless (FFV1, 8-bit RGB, in Matroska), so every decoded pixel is known;
// optionally with a 440 Hz sine sound track (16-bit PCM, mono).
//
//   video_write <out.mkv> [seconds] [tone]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/clip_encoder.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRate = 30;
constexpr int kSoundRate = 22050;
// Eight bars, R, G, B; the top quarter shows each bar's complement.
constexpr unsigned char kBars[8][3] = {{200, 100, 30}, {30, 200, 100}, {100, 30, 200}, {250, 250, 10},
                                       {10, 250, 250}, {250, 10, 250}, {128, 64, 192}, {20, 40, 60}};

bool Write(const char* path, int seconds, bool tone) {
  ZClipEncoder clip;
  ZClipEncoder::Video video;
  video.width = kWidth;
  video.height = kHeight;
  video.rate = AVRational{kRate, 1};
  if (!clip.Open(path, video, tone ? kSoundRate : 0)) return false;
  const int perFrame = kSoundRate / kRate;
  std::vector<int16_t> sound(perFrame);
  for (int i = 0; i < seconds * kRate; ++i) {
    AVFrame* frame = clip.Picture();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* c = kBars[x / 8];
        const bool top = y < kHeight / 4;
        // The bottom-right pixel counts the frames.
        const bool counter = x == kWidth - 1 && y == kHeight - 1;
        const int r = counter ? i : top ? 255 - c[0] : c[0];
        const int g = top ? 255 - c[1] : c[1];
        const int b = top ? 255 - c[2] : c[2];
        // Bytes B, G, R, unused (the 32-bit word 0RGB, little-endian).
        uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 0;
      }
    }
    if (!clip.SendPicture(i)) return false;
    if (tone) {
      for (int k = 0; k < perFrame; ++k) {
        const double t = static_cast<double>(i * perFrame + k) / kSoundRate;
        sound[k] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * t));
      }
      if (!clip.SendSound(sound.data(), perFrame, static_cast<int64_t>(i) * perFrame)) return false;
    }
  }
  return clip.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: video_write <out.mkv> [seconds] [tone]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const bool tone = argc > 3 && std::string(argv[3]) == "tone";
  return Write(argv[1], seconds, tone) ? 0 : 1;
}
