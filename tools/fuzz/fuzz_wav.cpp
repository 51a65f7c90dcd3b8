// The sound file reader: an arbitrary file read as a WAV header, then its
// sample data handed out chunk by chunk, from memory (a cached sound) and
// from disk (a streamed one). An accepted file is also played for a moment
// on OpenAL Soft's null device, as a world plays it, so that its format and
// rate reach OpenAL.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "fuzz_support.h"
#include "media/sound.h"
#include "media/sound_manager.h"

namespace {

// What a play hands to OpenAL: the format and every chunk's bytes, checked
// as they come.
struct Played {
  ZWavStatus status = ZWavStatus::Unsupported;
  ZWavFormat format;
  std::vector<uint8_t> bytes;
};

Played ReadAll(ZWavSource& source) {
  Played p;
  p.status = ReadWavHeader(source, p.format);
  if (p.status != ZWavStatus::Ok) return p;
  const ZWavFormat& format = p.format;
  if (format.frameBytes == 0 || format.headerSize + static_cast<uint64_t>(format.dataSize) > source.Size()) {
    std::abort();
  }
  const ZChunkPlan plan = PlanChunks(format.dataSize, format.frameBytes);
  if (plan.chunk == 0 || plan.chunk % format.frameBytes || plan.bufferCount < 1 || plan.bufferCount > 8) {
    std::abort();
  }
  std::vector<uint8_t> buffer(plan.chunk);
  ZChunkReader reader(source, format, plan, buffer.data());
  while (!reader.UsedUp()) {
    const uint32_t n = reader.Take();
    if (n % format.frameBytes || n > plan.chunk) std::abort();
    p.bytes.insert(p.bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  if (p.bytes.size() > format.dataSize) std::abort();
  return p;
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
  static const std::string path = fuzz::ScratchFolder() + "/sound.wav";

  ZWavSource image;
  image.UseImage(data, size);
  const Played fromImage = ReadAll(image);

  // A cached sound and a streamed one play the same.
  fuzz::WriteFile(path, data, size);
  ZWavSource file;
  if (!file.OpenFile(fuzz::ToZ(path))) std::abort();
  const Played fromFile = ReadAll(file);
  if (fromFile.status != fromImage.status || fromFile.bytes != fromImage.bytes ||
      fromFile.format.headerSize != fromImage.format.headerSize ||
      fromFile.format.alFormat != fromImage.format.alFormat) {
    std::abort();
  }

  image.UseImage(data, size);
  ZWavFormat format;
  if (ReadWavHeader(image, format) == ZWavStatus::Ok) {
    const std::vector<uint8_t> bytes(data, data + size);
    ZSound sound(engine, u"fuzz", fuzz::ToZ(path), &bytes);
    sound.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sound.Stop();
    engine->soundManager->Update();
  }
  return 0;
}
