// One playable sound: a PCM WAV file streamed from disk or from the sound
// manager's cache through one OpenAL source and a queue of at most eight
// buffers. Each play runs on a worker thread the sound owns; the UI thread
// creates, positions, starts, stops and destroys sounds, the worker reads the
// shared settings and writes only its OpenAL objects and end-of-play flags.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "core/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZEngine;
class ZObject;

// A named attachment point of a registered sound: on an actor whose model
// name (byModelName non-zero) or instance name (zero) is ownerName, the part
// called partName.
struct ZSoundLink {
  ZString linkName;
  int32_t byModelName = 0;
  ZString ownerName;
  ZString partName;
};

// Where a sound's bytes come from: an open file or a whole image in memory.
// Every read takes at most the bytes that are there.
class ZWavSource {
 public:
  ZWavSource() = default;
  ~ZWavSource() { Close(); }
  ZWavSource(const ZWavSource&) = delete;
  ZWavSource& operator=(const ZWavSource&) = delete;

  bool OpenFile(ZStringView path);
  void UseImage(const uint8_t* bytes, size_t size);
  void Close();
  bool IsOpen() const { return file_ != nullptr || image_ != nullptr; }
  uint64_t Size() const { return size_; }
  bool Seek(uint64_t offset);
  // Bytes actually read.
  size_t Read(uint8_t* dest, size_t n);

 private:
  FILE* file_ = nullptr;
  const uint8_t* image_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

// What a WAV header says, once accepted.
struct ZWavFormat {
  int32_t channels = 0;
  int32_t bits = 0;
  uint32_t sampleRate = 0;
  int32_t alFormat = 0;
  uint32_t headerSize = 0;
  uint32_t dataSize = 0;    // cut to the bytes that are there
  uint32_t frameBytes = 0;  // channels x bytes per sample
};

enum class ZWavStatus { Ok, Unsupported, Compressed };

// Finds the format and data chunks from the start of the source and checks
// the format; headerSize is where the samples start.
ZWavStatus ReadWavHeader(ZWavSource& source, ZWavFormat& format);
// The message for a refused header.
ZStringView WavStatusMessage(ZWavStatus status);

// How a play of `dataSize` bytes is cut: the chunk (whole frames, at least
// one) and the number of buffers queued at the start (1..8).
struct ZChunkPlan {
  uint32_t chunk = 0;
  int32_t bufferCount = 0;
};
ZChunkPlan PlanChunks(uint32_t dataSize, uint32_t frameBytes);
// The whole frames in n bytes.
inline uint32_t WholeFrames(uint64_t n, uint32_t frameBytes) {
  return static_cast<uint32_t>(n - n % frameBytes);
}

// Hands out one play's sample data a chunk at a time, in whole frames. The
// data counts as used up once less than a frame is left or the source gives
// out early.
class ZChunkReader {
 public:
  ZChunkReader(ZWavSource& source, const ZWavFormat& format, const ZChunkPlan& plan, uint8_t* chunkBuffer);
  // Bytes put into the chunk buffer, a multiple of the frame; 0 once used up.
  uint32_t Take();
  bool UsedUp() const { return usedUp_; }

 private:
  ZWavSource& source_;
  uint32_t frame_;
  uint32_t chunk_;
  uint8_t* buffer_;
  uint64_t remaining_;
  bool usedUp_;
};

class ZSound {
 public:
  static constexpr int kMaxBuffers = 8;
  static constexpr float kDefaultDistance = 1.0e9f;

  // A registered or ambient sound; `cachedBytes` null streams from disk.
  ZSound(ZEngine* engine, ZStringView name, ZStringView path, const std::vector<uint8_t>* cachedBytes);
  // An instance of a registered sound for one actor event.
  ZSound(const ZSound& tmpl, ZActor* owner, ZStringView linkName, ZStringView targetName, const ZVec3& position,
         int32_t eventId);
  // Stops first: the thread never outlives its sound.
  ~ZSound();
  ZSound& operator=(const ZSound&) = delete;

  // 0, or 1 when a disk-streamed sound's file cannot be opened. A sound
  // plays once in its life; later calls do nothing.
  int Play();
  // Asks the thread to end and waits for it.
  void Stop();
  // Per frame on the UI thread: follows the camera, the linked part or the
  // fixed place.
  void UpdatePosition();
  bool AttachToActor(ZActor* actor, ZStringView linkName);
  bool AddLink(ZStringView linkName, int32_t byModelName, ZStringView ownerName, ZStringView partName);

  const ZString& GetName() const { return name_; }
  const std::vector<ZSoundLink>& GetLinks() const { return links_; }
  ZActor* GetActor() const { return actor_; }
  ZActor* GetOwner() const { return owner_; }
  const ZString& GetLinkName() const { return linkName_; }
  const ZString& GetTargetName() const { return targetName_; }
  int32_t GetEventId() const { return eventId_; }
  float GetMaxDistance() const { return maxDistance_; }
  float GetReferenceDistance() const { return referenceDistance_; }
  float GetRolloff() const { return rolloff_; }
  // The loop settings: seconds between plays, their jitter, the first wait.
  float GetInterval() const { return interval_; }
  float GetJitter() const { return jitter_; }
  float GetWait() const { return wait_; }
  ZVec3 GetPosition() const;
  void SetPosition(const ZVec3& p);
  bool IsFinished() const { return finished_.load(); }
  bool IsLooping() const { return looping_; }
  void SetLooping(bool on) {
    if (on) looping_ = true;
  }
  void SetPaused(bool on) { paused_.store(on); }
  bool IsPaused() const { return paused_.load(); }
  void SetAbort(bool on);
  void SetGain(float gain) { gain_.store(gain); }
  void EnableGain() { gainDriven_ = true; }
  void FixAtCamera() { fixedAtCamera_ = true; }
  void SetFalloff(float maxDistance, float referenceDistance, float rolloff) {
    maxDistance_ = maxDistance;
    referenceDistance_ = referenceDistance;
    rolloff_ = rolloff;
  }
  void SetLoop(float interval, float jitter, float delay, bool playOnce) {
    interval_ = interval;
    jitter_ = jitter;
    looping_ = !playOnce;
    wait_ = delay;
  }
  const ZString& GetPath() const { return path_; }
  bool IsCached() const { return cachedBytes_ != nullptr; }
  bool HasThread() const { return thread_.joinable(); }
  // A worker thread is streaming (it has not ended yet).
  bool IsRunning() const { return running_.load(); }

  // What the worker did, for tests and tools.
  int32_t PlaysStarted() const { return playsStarted_.load(); }
  uint32_t LastChunkSize() const { return chunkSize_.load(); }
  int32_t LastBufferCount() const { return bufferCount_.load(); }
  uint32_t CurrentSource() const { return source_.load(); }
  // Times a source that ran dry was started again.
  int32_t DryRestarts() const { return dryRestarts_.load(); }
  // Lengthens every poll of the streaming loop, so tests can starve a
  // source; 0 in the program.
  static void SetExtraPollDelay(int ms);
  // Milliseconds from Play to the first source start; -1 before it.
  int64_t FirstPlayDelayMs() const { return firstPlayDelayMs_.load(); }

 private:
  enum class PlayEnd { Over, Stopped, Aborted, Failed };

  void Stream();
  PlayEnd PlayOnce(ZWavSource& source, const ZWavFormat& format, const ZChunkPlan& plan);
  void ReleaseAl(uint32_t& source, uint32_t* buffers, int32_t count);
  // Sleeps up to ms; wakes at once on a stop or abort request.
  void Nap(int ms);
  bool StopOrAbort() const { return stopRequested_.load() || abort_.load(); }
  bool EnginePaused() const;
  void Report(ZStringView text);
  void ReportAlError(const char16_t* call, int error);

  ZEngine* engine_;
  ZString name_;
  ZString path_;
  ZString targetName_;
  ZString linkName_;
  ZString linkPartName_;
  std::vector<ZSoundLink> links_;
  ZActor* owner_ = nullptr;
  ZActor* actor_ = nullptr;
  ZObject* linkedPart_ = nullptr;
  ZVec3 basePosition_;
  int32_t eventId_ = -1;
  const std::vector<uint8_t>* cachedBytes_ = nullptr;

  // Settings: written on the UI thread before the play starts, read by the
  // worker after (the thread start orders them).
  float maxDistance_ = kDefaultDistance;
  float referenceDistance_ = kDefaultDistance;
  float rolloff_ = 1.0f;
  bool looping_ = false;
  bool gainDriven_ = false;
  bool fixedAtCamera_ = false;
  float interval_ = 0.0f;
  float jitter_ = 0.0f;
  float wait_ = 0.0f;
  float waited_ = 0.0f;
  bool playing_ = false;  // UI thread only

  // Shared with the worker.
  mutable std::mutex positionMutex_;
  ZVec3 position_;
  std::atomic<float> gain_{0.0f};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> abort_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> running_{false};
  std::mutex napMutex_;
  std::condition_variable napWake_;

  // Worker-side state and what it reports.
  ZWavSource file_;
  std::vector<uint8_t> chunkBuffer_;
  std::atomic<int32_t> playsStarted_{0};
  std::atomic<uint32_t> chunkSize_{0};
  std::atomic<int32_t> bufferCount_{0};
  std::atomic<uint32_t> source_{0};
  std::atomic<int64_t> firstPlayDelayMs_{-1};
  std::atomic<int32_t> dryRestarts_{0};
  int64_t playCalledNs_ = 0;

  std::thread thread_;
};
