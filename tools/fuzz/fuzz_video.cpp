// Video files: the bytes read through the decoder's own byte source (from a
// memory stream), every step decoded to the end, a rewind and a second pass;
// then the same file opened as a world opens it, by a video texture with a
// sound manager on OpenAL Soft's null device, decoding on its thread for a
// moment before it is destroyed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/engine.h"
#include "fuzz_support.h"
#include "media/sound_manager.h"
#include "media/video_decoder.h"
#include "media/video_texture.h"

namespace {

// Steps of one pass: far more than any seed has, few enough to stay quick.
constexpr int kMaxSteps = 5000;

void DecodePass(ZVideoDecoder& d) {
  for (int i = 0; i < kMaxSteps; ++i) {
    const ZVideoDecoder::Step s = d.Next();
    if (s == ZVideoDecoder::Step::End) return;
    if (s == ZVideoDecoder::Step::Picture) {
      if (d.PictureTime() < 0) std::abort();
      // The whole picture is readable.
      const size_t bytes = size_t(d.Width()) * d.Height() * 3;
      volatile uint8_t sum = 0;
      for (size_t k = 0; k < bytes; k += 4093) sum += d.Picture()[k];
      sum += d.Picture()[bytes - 1];
    } else if (d.Sound().size() % size_t(d.SoundChannels()) != 0) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static ZEngine* engine = [] {
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto* e = new ZEngine();
    e->soundManager = new ZSoundManager(e);
    return e;
  }();
  static const std::string path = fuzz::ScratchFolder() + "/clip.mkv";
  if (size == 0) return 0;

  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  ZVideoDecoder d;
  if (d.Open(f, static_cast<int64_t>(size), true) == ZVideoDecoder::OpenStatus::Ok) {
    if (d.Width() <= 0 || d.Height() <= 0 || d.Width() > ZVideoDecoder::kMaxSide) std::abort();
    DecodePass(d);
    d.Rewind();
    DecodePass(d);
  }
  d.Close();

  fuzz::WriteFile(path, data, size);
  {
    ZVideoTexture video(engine, nullptr);
    if (!video.Open(fuzz::ToZ(path), 1)) std::abort();  // an existing file of a sane size opens
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    video.HandleGraphEvents(video.GetEventId());
    video.UploadFrame();
  }
  return 0;
}
