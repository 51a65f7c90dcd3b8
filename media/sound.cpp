#include "media/sound.h"

#include <AL/al.h>

#include <chrono>
#include <cstring>

#include "actor/actor.h"
#include "core/engine.h"
#include "foundation/math/matrix4.h"
#include "core/world.h"
#include "media/sound_manager.h"
#include "model/object.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "render/camera.h"

namespace {

constexpr uint32_t kLargestChunk = 262144;
constexpr float kDegToRad = 0.017453292f;
std::atomic<int> gExtraPollMs{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The point in the owning model's frame of a point given in the part's own
// frame, following the part's current pose.
ZVec3 LinkPointInModel(const ZObject& part, const ZVec3& point) { return part.objectMatrix.TransformPoint(point); }

}  // namespace

// ---- Byte sources ----

bool ZWavSource::OpenFile(ZStringView path) {
  Close();
  const std::string real = plat::ResolvePath(path);
  FILE* f = std::fopen(real.c_str(), "rb");
  if (!f) return false;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return false;
  }
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return false;
  }
  file_ = f;
  size_ = static_cast<uint64_t>(end);
  pos_ = 0;
  return true;
}

void ZWavSource::UseImage(const uint8_t* bytes, size_t size) {
  Close();
  image_ = bytes;
  size_ = size;
  pos_ = 0;
}

void ZWavSource::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  image_ = nullptr;
  size_ = 0;
  pos_ = 0;
}

bool ZWavSource::Seek(uint64_t offset) {
  if (offset > size_) return false;
  if (file_ && std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  pos_ = offset;
  return true;
}

size_t ZWavSource::Read(uint8_t* dest, size_t n) {
  const uint64_t left = size_ - pos_;
  if (n > left) n = static_cast<size_t>(left);
  if (n == 0) return 0;
  size_t got = 0;
  if (file_) {
    got = std::fread(dest, 1, n, file_);
  } else if (image_) {
    std::memcpy(dest, image_ + pos_, n);
    got = n;
  }
  pos_ += got;
  return got;
}

// ---- WAV header ----

namespace {

// Where the two chunks the player needs lie in the file.
struct WavLayout {
  uint64_t fmtAt = 0;
  uint32_t fmtSize = 0;
  uint64_t dataAt = 0;
  uint32_t declared = 0;
};

// The sub-format of a PCM WAVE_FORMAT_EXTENSIBLE header, after its first two
// bytes (the format code).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Sample data past this offset could not be named by a 32-bit header size.
constexpr uint64_t kLastDataOffset = 0xFFFFFFFFu;

enum class ChunkWalk {
  Found,      // both chunks
  NoData,     // the whole file walked, the format chunk found, no data chunk
  DoesNotWalk,
};

// Walks the chunks after the 12-byte RIFF header: each an id, a size and
// the body, padded to an even length. The first "fmt " and "data" chunks
// count. The file bounds the walk, not the sizes the file states (writers
// that cannot seek leave them at 0xFFFFFFFF); every step moves on by at
// least 8 bytes, so the walk ends. It has read the whole file when no chunk
// ran past the end (the last one may lack its pad byte, and fewer than 8
// bytes may follow it).
ChunkWalk WalkChunks(ZWavSource& source, WavLayout& layout) {
  bool haveFmt = false;
  bool haveData = false;
  uint64_t at = 12;
  uint64_t lastEnd = at;
  while (!(haveFmt && haveData) && at + 8 <= source.Size()) {
    uint8_t head[8];
    if (!source.Seek(at) || source.Read(head, 8) != 8) return ChunkWalk::DoesNotWalk;
    const uint32_t size = Le32(head + 4);
    const uint64_t body = at + 8;
    if (!haveFmt && std::memcmp(head, "fmt ", 4) == 0) {
      haveFmt = true;
      layout.fmtAt = body;
      layout.fmtSize = size;
    } else if (!haveData && std::memcmp(head, "data", 4) == 0) {
      if (body > kLastDataOffset) return ChunkWalk::DoesNotWalk;
      haveData = true;
      layout.dataAt = body;
      layout.declared = size;
    }
    lastEnd = body + size;
    at = lastEnd + (size & 1u);
  }
  if (haveFmt && haveData) return ChunkWalk::Found;
  if (haveFmt && lastEnd <= source.Size()) return ChunkWalk::NoData;
  return ChunkWalk::DoesNotWalk;
}

// The fixed layout older files were read by: a 16-byte format chunk at byte
// 12 and, at byte 36, the data chunk or a 12-byte fact chunk before it.
// Files whose chunks do not walk still play as they always did. With
// exactIds only a "data" chunk at byte 36, or "fact" there and "data" at
// 48, is taken: for a file whose walk found no data chunk because a wrong
// size stepped over it (a format chunk said to be 18 bytes over a 16-byte
// body lands the walk inside the data chunk's header, and over silence it
// steps through the zero samples to the end), while a file that really
// holds no data chunk stays refused.
bool FixedLayout(ZWavSource& source, WavLayout& layout, bool exactIds) {
  uint8_t h[56];
  if (!source.Seek(0) || source.Read(h, 44) != 44) return false;
  if (exactIds ? std::memcmp(h + 36, "data", 4) == 0 : h[36] == 'd') {
    layout.dataAt = 44;
    layout.declared = Le32(h + 40);
  } else if (exactIds ? std::memcmp(h + 36, "fact", 4) == 0 : h[36] == 'f') {
    if (source.Read(h + 44, 12) != 12) return false;
    if (exactIds && std::memcmp(h + 48, "data", 4) != 0) return false;
    layout.dataAt = 56;
    layout.declared = Le32(h + 52);
  } else {
    return false;
  }
  layout.fmtAt = 20;
  layout.fmtSize = 16;
  return true;
}

}  // namespace

ZWavStatus ReadWavHeader(ZWavSource& source, ZWavFormat& format) {
  WavLayout layout;
  // A file that walks to its end without a data chunk has no samples unless
  // one lies where the fixed layout has it; files whose chunks do not walk
  // are read by the fixed layout as before.
  const ChunkWalk walk = WalkChunks(source, layout);
  if (walk != ChunkWalk::Found && !FixedLayout(source, layout, walk == ChunkWalk::NoData))
    return ZWavStatus::Unsupported;
  // The format chunk: tag, channels, rate, byte rate, block size, bits and,
  // for WAVE_FORMAT_EXTENSIBLE, the extension with the sub-format.
  uint8_t f[40] = {};
  const size_t want = layout.fmtSize < sizeof f ? layout.fmtSize : sizeof f;
  if (want < 16 || !source.Seek(layout.fmtAt)) return ZWavStatus::Unsupported;
  const size_t got = source.Read(f, want);
  if (got < 16) return ZWavStatus::Unsupported;
  const uint16_t tag = Le16(f);
  if (tag == kFormatExtensible) {
    if (got < 40 || Le16(f + 16) < 22 || Le16(f + 24) != kFormatPcm ||
        std::memcmp(f + 26, kPcmGuidTail, sizeof kPcmGuidTail) != 0) {
      return ZWavStatus::Compressed;
    }
  } else if (tag != kFormatPcm) {
    return ZWavStatus::Compressed;
  }
  const int channels = Le16(f + 2);
  const int bits = Le16(f + 14);
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return ZWavStatus::Unsupported;
  format.channels = channels;
  format.bits = bits;
  format.sampleRate = Le32(f + 4);
  format.alFormat = channels == 1 ? (bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8)
                                  : (bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8);
  format.headerSize = static_cast<uint32_t>(layout.dataAt);
  const uint64_t present = source.Size() > layout.dataAt ? source.Size() - layout.dataAt : 0;
  format.dataSize = layout.declared > present ? static_cast<uint32_t>(present) : layout.declared;
  format.frameBytes = static_cast<uint32_t>(channels * (bits / 8));
  return ZWavStatus::Ok;
}

ZStringView WavStatusMessage(ZWavStatus status) {
  switch (status) {
    case ZWavStatus::Compressed:
      return u"Compressed wav files are unsupported!";
    case ZWavStatus::Unsupported:
      return u"Unsupported wav file type!";
    case ZWavStatus::Ok:
      break;
  }
  return u"";
}

ZChunkPlan PlanChunks(uint32_t dataSize, uint32_t frameBytes) {
  if (frameBytes == 0) frameBytes = 1;
  uint32_t chunk = kLargestChunk;
  if (dataSize >= 2 && dataSize <= kLargestChunk) {
    do chunk /= 2;
    while (chunk >= dataSize);
  }
  // OpenAL takes only whole sample frames.
  chunk = WholeFrames(chunk, frameBytes);
  if (chunk < frameBytes) chunk = frameBytes;
  ZChunkPlan plan;
  plan.chunk = chunk;
  const uint64_t count = static_cast<uint64_t>(dataSize) / chunk + 1;
  plan.bufferCount = count > ZSound::kMaxBuffers ? ZSound::kMaxBuffers : static_cast<int32_t>(count);
  return plan;
}

ZChunkReader::ZChunkReader(ZWavSource& source, const ZWavFormat& format, const ZChunkPlan& plan,
                           uint8_t* chunkBuffer)
    : source_(source),
      frame_(format.frameBytes ? format.frameBytes : 1),
      chunk_(plan.chunk),
      buffer_(chunkBuffer),
      remaining_(format.dataSize),
      usedUp_(false) {
  if (!source_.Seek(format.headerSize) || remaining_ < frame_) {
    usedUp_ = true;
    remaining_ = 0;
  }
}

uint32_t ZChunkReader::Take() {
  if (usedUp_) return 0;
  const uint32_t n = WholeFrames(remaining_ < chunk_ ? remaining_ : chunk_, frame_);
  const size_t got = n ? source_.Read(buffer_, n) : 0;
  remaining_ -= got;
  if (got < n || remaining_ < frame_) {
    usedUp_ = true;
    remaining_ = 0;
  }
  return WholeFrames(got, frame_);
}

// ---- The sound ----

void ZSound::SetExtraPollDelay(int ms) { gExtraPollMs.store(ms); }

ZSound::ZSound(ZEngine* engine, ZStringView name, ZStringView path, const std::vector<uint8_t>* cachedBytes)
    : engine_(engine), name_(name), path_(path), cachedBytes_(cachedBytes) {}

ZSound::ZSound(const ZSound& tmpl, ZActor* owner, ZStringView linkName, ZStringView targetName,
               const ZVec3& position, int32_t eventId)
    : engine_(tmpl.engine_),
      name_(tmpl.name_),
      path_(tmpl.path_),
      targetName_(targetName),
      linkName_(linkName),
      links_(tmpl.links_),
      owner_(owner),
      basePosition_(position),
      eventId_(eventId),
      cachedBytes_(tmpl.cachedBytes_),
      maxDistance_(tmpl.maxDistance_),
      referenceDistance_(tmpl.referenceDistance_),
      rolloff_(tmpl.rolloff_),
      looping_(tmpl.looping_),
      interval_(tmpl.interval_),
      jitter_(tmpl.jitter_),
      waited_(tmpl.waited_),
      position_(position) {}

ZSound::~ZSound() { Stop(); }

ZVec3 ZSound::GetPosition() const {
  std::lock_guard<std::mutex> lock(positionMutex_);
  return position_;
}

void ZSound::SetPosition(const ZVec3& p) {
  std::lock_guard<std::mutex> lock(positionMutex_);
  position_ = p;
}

void ZSound::SetAbort(bool on) {
  {
    std::lock_guard<std::mutex> lock(napMutex_);
    abort_.store(on);
  }
  if (on) napWake_.notify_all();
}

int ZSound::Play() {
  if (playing_) return 0;
  playing_ = true;
  stopRequested_.store(false);
  if (cachedBytes_) {
    file_.UseImage(cachedBytes_->data(), cachedBytes_->size());
  } else if (!file_.OpenFile(path_)) {
    return 1;
  }
  playCalledNs_ = NowNs();
  running_.store(true);
  thread_ = std::thread(&ZSound::Stream, this);
  return 0;
}

void ZSound::Stop() {
  {
    std::lock_guard<std::mutex> lock(napMutex_);
    stopRequested_.store(true);
  }
  napWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ZSound::Nap(int ms) {
  std::unique_lock<std::mutex> lock(napMutex_);
  napWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return StopOrAbort(); });
}

bool ZSound::EnginePaused() const { return engine_ && (engine_->pause.load() || engine_->guiPause.load()); }

void ZSound::Report(ZStringView text) {
  if (engine_ && engine_->soundManager) engine_->soundManager->QueueMessage(u"", text);
}

void ZSound::ReportAlError(const char16_t* call, int error) {
  const char* what = alGetString(error);
  Report(ZString(call) + plat::Utf8ToUtf16(what ? what : ""));
}

void ZSound::Stream() {
  ZWavFormat format;
  const ZWavStatus status = ReadWavHeader(file_, format);
  if (status != ZWavStatus::Ok) {
    Report(WavStatusMessage(status));
    file_.Close();
    running_.store(false);
    return;
  }
  const ZChunkPlan plan = PlanChunks(format.dataSize, format.frameBytes);
  chunkBuffer_.assign(plan.chunk, 0);
  chunkSize_.store(plan.chunk);

  // A looping sound without one whole sample frame would start its empty
  // play again at once, for ever: it plays nothing and sleeps until it is
  // stopped or aborted.
  if (looping_ && format.dataSize < format.frameBytes) {
    std::unique_lock<std::mutex> lock(napMutex_);
    napWake_.wait(lock, [this] { return StopOrAbort(); });
  }

  // Each thread draws its own sequence from the same seed.
  plat::Random random(1);
  float wait = wait_;
  float waited = waited_;
  bool failed = false;
  while (!stopRequested_.load()) {
    if (abort_.load()) break;
    if (paused_.load() || EnginePaused()) {
      Nap(10);
      continue;
    }
    if (looping_ && wait > waited) {
      Nap(50);
      waited += 0.05f;
      continue;
    }
    if (looping_) {
      const int r = random.Next();
      wait = interval_ + jitter_ * (2.0f * static_cast<float>(r) / 32767.0f - 1.0f);
      if (wait < 0.0f) wait = 0.0f;
      waited = 0.0f;
    }
    const PlayEnd end = PlayOnce(file_, format, plan);
    if (end == PlayEnd::Failed) {
      failed = true;
      break;
    }
    if (end == PlayEnd::Aborted) break;
    if (end == PlayEnd::Over && !looping_) stopRequested_.store(true);
  }
  file_.Close();
  if (!failed && !abort_.load()) finished_.store(true);
  abort_.store(false);
  running_.store(false);
}

void ZSound::ReleaseAl(uint32_t& source, uint32_t* buffers, int32_t count) {
  if (source) {
    alSourceStop(source);
    // Detaching the queue lets the buffers go even when some were not yet
    // processed.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    source = 0;
    source_.store(0);
  }
  if (count > 0) alDeleteBuffers(count, buffers);
  alGetError();
}

ZSound::PlayEnd ZSound::PlayOnce(ZWavSource& file, const ZWavFormat& format, const ZChunkPlan& plan) {
  const int32_t count = plan.bufferCount;
  bufferCount_.store(count);
  ALuint buffers[kMaxBuffers] = {};
  ALuint source = 0;
  alGetError();
  alGenBuffers(count, buffers);
  if (alGetError() != AL_NO_ERROR) return PlayEnd::Failed;

  ZChunkReader reader(file, format, plan, chunkBuffer_.data());

  // Every buffer gets data before it is queued, an empty one too: OpenAL
  // refuses to queue a buffer that was never filled.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t n = reader.Take();
    alBufferData(buffers[i], format.alFormat, chunkBuffer_.data(), static_cast<ALsizei>(n),
                 static_cast<ALsizei>(format.sampleRate));
    const ALenum err = alGetError();
    if (err != AL_NO_ERROR) {
      ReportAlError(u"alBufferData", err);
      ReleaseAl(source, buffers, count);
      return PlayEnd::Failed;
    }
  }
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    source = 0;
    ReleaseAl(source, buffers, count);
    return PlayEnd::Failed;
  }
  source_.store(source);
  alDistanceModel(AL_EXPONENT_DISTANCE_CLAMPED);
  const ZVec3 start = GetPosition();
  const float startPos[3] = {start.x, start.y, start.z};
  alSourcef(source, AL_MAX_DISTANCE, maxDistance_);
  alSourcefv(source, AL_POSITION, startPos);
  alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance_);
  alSourcef(source, AL_ROLLOFF_FACTOR, rolloff_);
  alSourceQueueBuffers(source, count, buffers);
  ALenum err = alGetError();
  if (err != AL_NO_ERROR) {
    ReportAlError(u"alqueuebuffer", err);
    ReleaseAl(source, buffers, count);
    return PlayEnd::Failed;
  }
  if (gainDriven_) alSourcef(source, AL_GAIN, gain_.load());
  alSourcePlay(source);
  err = alGetError();
  if (err != AL_NO_ERROR) {
    ReportAlError(u"alsourceplay", err);
    ReleaseAl(source, buffers, count);
    return PlayEnd::Failed;
  }
  playsStarted_.fetch_add(1);
  if (firstPlayDelayMs_.load() < 0) firstPlayDelayMs_.store((NowNs() - playCalledNs_) / 1000000);

  for (;;) {
    while ((paused_.load() || EnginePaused()) && !StopOrAbort()) {
      alSourcePause(source);
      Nap(10);
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(source);
    if (!fixedAtCamera_ || gainDriven_) {
      const ZVec3 p = GetPosition();
      const float pos[3] = {p.x, p.y, p.z};
      alSourcefv(source, AL_POSITION, pos);
    }
    if (gainDriven_) alSourcef(source, AL_GAIN, gain_.load());
    Nap(5 + gExtraPollMs.load());
    if (StopOrAbort()) {
      const bool aborted = !stopRequested_.load();
      ReleaseAl(source, buffers, count);
      return aborted ? PlayEnd::Aborted : PlayEnd::Stopped;
    }

    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
      ALuint buffer = 0;
      alGetError();
      alSourceUnqueueBuffers(source, 1, &buffer);
      err = alGetError();
      if (err != AL_NO_ERROR) {
        ReportAlError(u"alunqueuebuffer", err);
        ReleaseAl(source, buffers, count);
        return PlayEnd::Failed;
      }
      const uint32_t n = reader.Take();
      if (n > 0) {
        alBufferData(buffer, format.alFormat, chunkBuffer_.data(), static_cast<ALsizei>(n),
                     static_cast<ALsizei>(format.sampleRate));
        alSourceQueueBuffers(source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
          ReleaseAl(source, buffers, count);
          return PlayEnd::Failed;
        }
      }
    }
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (reader.UsedUp() && queued == 0) break;
    if (processed > 0 && queued > 0) {
      // A source that ran dry stops; it still has data to play.
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_STOPPED) {
        alSourcePlay(source);
        dryRestarts_.fetch_add(1);
      }
    }
  }
  ReleaseAl(source, buffers, count);
  return PlayEnd::Over;
}

// ---- Position and links (UI thread) ----

void ZSound::UpdatePosition() {
  ZCamera* camera = engine_ && engine_->world ? engine_->world->currentCamera : nullptr;
  if (fixedAtCamera_) {
    if (!camera) return;
    const ZVec3 eye = camera->GetPosition();
    SetPosition(eye);
    const ZVec3 at = camera->GetLookAt().Subtract(eye);
    const float pos[3] = {eye.x, eye.y, eye.z};
    const float orientation[6] = {at.x, at.y, at.z, 0.0f, 0.0f, 1.0f};
    alListenerfv(AL_POSITION, pos);
    alListenerfv(AL_ORIENTATION, orientation);
    return;
  }
  if (actor_) {
    // An instance whose link matched no part is never played; it keeps its
    // place.
    if (!linkedPart_) return;
    const ZModel& model = *actor_;
    ZVec3 q = LinkPointInModel(*linkedPart_, basePosition_);
    q = q.Subtract(model.pivot);
    ZMatrix4 rotation;
    for (int axis = 0; axis < 3; ++axis) rotation.Rotate(axis, model.rotation[axis] * kDegToRad);
    q = rotation.TransformPoint(q).Add(model.position);
    SetPosition(q);
    return;
  }
  SetPosition(basePosition_);
}

bool ZSound::AttachToActor(ZActor* actor, ZStringView linkName) {
  actor_ = actor;
  if (!actor) return false;
  for (const ZSoundLink& link : links_) {
    const ZString& ownerName = link.byModelName ? actor->firstName : actor->secondName;
    if (link.ownerName != ownerName) continue;
    for (ZObject* part : actor->objects) {
      if (!part || part->name != link.partName) continue;
      if (link.linkName == linkName) {
        linkedPart_ = part;
        linkName_ = link.linkName;
        linkPartName_ = link.partName;
        return true;
      }
    }
  }
  return false;
}

bool ZSound::AddLink(ZStringView linkName, int32_t byModelName, ZStringView ownerName, ZStringView partName) {
  for (const ZSoundLink& link : links_) {
    if (link.linkName == linkName) return false;
  }
  links_.push_back({ZString(linkName), byModelName, ZString(ownerName), ZString(partName)});
  return true;
}
