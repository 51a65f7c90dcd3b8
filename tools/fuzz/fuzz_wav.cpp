// The sound file reader: an arbitrary file read as a WAV header, then its
// sample data handed out chunk by chunk, from memory (a cached sound) and
// from disk (a streamed one). An accepted file is also played for a moment
// on OpenAL Soft's null device, as a world plays it, so that its format and
// rate reach OpenAL.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/engine.h"
#include "fuzz_support.h"
#include "media/sound.h"
#include "media/sound_manager.h"

namespace {

void ReadAll(ZWavSource& source) {
  ZWavFormat format;
  if (ReadWavHeader(source, format) != ZWavStatus::Ok) return;
  if (format.frameBytes == 0 || format.headerSize + static_cast<uint64_t>(format.dataSize) > source.Size()) {
    std::abort();
  }
  const ZChunkPlan plan = PlanChunks(format.dataSize, format.frameBytes);
  if (plan.chunk == 0 || plan.chunk % format.frameBytes || plan.bufferCount < 1 || plan.bufferCount > 8) {
    std::abort();
  }
  std::vector<uint8_t> buffer(plan.chunk);
  ZChunkReader reader(source, format, plan, buffer.data());
  uint64_t total = 0;
  while (!reader.UsedUp()) {
    const uint32_t n = reader.Take();
    if (n % format.frameBytes || n > plan.chunk) std::abort();
    total += n;
  }
  if (total > format.dataSize) std::abort();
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
  ReadAll(image);

  fuzz::WriteFile(path, data, size);
  ZWavSource file;
  if (!file.OpenFile(fuzz::ToZ(path))) std::abort();
  ReadAll(file);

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
