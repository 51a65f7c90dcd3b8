// A looping video shown as a 1024 x 1024 texture on one mesh object. The
// file is decoded on a thread of the video's own (FFmpeg, media/
// video_decoder): each taken frame is scaled into the frame buffer under a
// lock, the UI thread uploads it once per frame, and the end of the stream
// reaches the UI thread as a queued WM_VIDEO_EVENT, answered by rewinding.
// The sound track plays on an OpenAL source of the video's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text.h"

class ZEngine;
class ZObject;
class ZVideoDecoder;

namespace plat {
struct Window;
}  // namespace plat

class ZVideoTexture {
 public:
  static constexpr int kSide = 1024;
  static constexpr size_t kFrameBytes = size_t{kSide} * kSide * 3;
  // The shortest media time between two taken frames, in milliseconds.
  static constexpr int64_t kFrameGapMs = 66;
  // Files larger than this are refused.
  static constexpr int64_t kMaxFileSize = 2000000000;

  // What the decoder was last asked to do (the graph's state).
  enum class State { Stopped, Paused, Running };

  // The object becomes the video texture's owner.
  ZVideoTexture(ZEngine* engine, ZObject* owner);
  // Stops and joins the decoder thread and the sound before freeing
  // anything; delists the owner and deletes the texture.
  virtual ~ZVideoTexture();
  ZVideoTexture(const ZVideoTexture&) = delete;
  ZVideoTexture& operator=(const ZVideoTexture&) = delete;

  // False only when the file cannot be opened or its size is refused; a
  // file the decoder cannot play still opens, with a black texture.
  bool Open(ZStringView fileName, int absolute);
  // The owner's draw: binds the frame and runs or pauses the decoder with
  // the engine's pause state.
  void Bind();
  // Once per frame (texture manager update): uploads a new frame.
  void UploadFrame();
  // A video event handed on by the main window; other videos' ids are
  // ignored.
  void HandleGraphEvents(long eventId);
  // One decoded frame of `width` x `height` packed BGR pixels (the size
  // given to SetFrameFormat), `time` its media time in 100 ns units. Taken
  // at most once per 66 ms of media time; the frame at time 0 is dropped.
  // The decoder thread calls it; tests may call it while no thread runs.
  int ProcessSample(const uint8_t* bgr, int64_t time);
  // The size and row order of the frames ProcessSample takes (set by the
  // open from the stream).
  void SetFrameFormat(int width, int height, bool topDown);

  ZObject* GetOwner() const { return owner_; }
  // An object that shows this video without owning it (one video per file,
  // however many objects show it).
  void AddSharer(ZObject* object);
  // `object` goes away: a sharer leaves the video; the owner hands it to
  // its first sharer, so the others keep playing, or deletes it when none
  // is left. Clears `object->videoTexture`.
  static void Release(ZObject* object);
  const ZString& GetRequestedName() const { return requestedName_; }
  const ZString& GetPath() const { return path_; }
  int GetTextureId() const { return textureId_; }
  int GetEventId() const { return eventId_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  bool IsTopDown() const { return topDown_; }
  bool IsGraphReleased() const { return graphReleased_.load(); }
  bool IsFrameReady() const { return frameReady_.load(); }
  bool IsUploadPending() const { return uploadPending_.load(); }
  State GetState() const { return state_.load(); }
  // A copy of the frame buffer, taken under its lock.
  std::vector<uint8_t> CopyFrameBuffer() const;

  // What the video did, for tests and tools.
  int32_t FramesTaken() const { return framesTaken_.load(); }
  int32_t FramesUploaded() const { return framesUploaded_; }
  int32_t Loops() const { return loops_; }
  // Ends of the stream reached and not yet answered by a rewind.
  int32_t PendingEndEvents() const { return completeEvents_.load(); }
  bool HasDecoderThread() const { return thread_.joinable(); }
  // The sound track's OpenAL source; 0 when the video plays silent.
  uint32_t SoundSource() const { return soundSource_.load(); }
  // True once the decoder thread waits with nothing asked of it: for the
  // clock (which read `clockCounter`) or at the end of the stream. Tests
  // driving a manual clock step it and wait for this.
  bool DecoderSettled(int64_t clockCounter) const;

 private:
  class Decoding;  // what the thread owns: decoder, sound queue, clock

  void BuildGraph(FILE* file, int64_t size);
  // Stops and joins the thread, then frees what it used.
  void StopDecoder();
  void ReleaseGraph();
  void ShowVideoError(ZStringView text);
  void GraphFailure(ZStringView text);
  void DecodeLoop();
  void Wake();
  // Sets the state (and a rewind) for the thread under the wake lock.
  void Request(State state, bool rewind);

  ZEngine* engine_;
  ZObject* owner_;
  std::vector<ZObject*> sharers_;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  // kFrameBytes: rows bottom to top, B, G, R; made by the open.
  std::unique_ptr<uint8_t, FreeBytes> frameBuffer_;
  ZString path_;
  ZString requestedName_;
  int textureId_ = -1;
  int eventId_ = 0;
  int64_t lastFrameTime_ = 0;  // the thread's (or a test's while none runs)
  plat::Window* notifyWindow_ = nullptr;

  // The frame buffer's writing and its upload.
  mutable std::mutex frameMutex_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> graphReleased_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> frameReady_{false};
  std::atomic<bool> uploadPending_{false};
  // Requests to the thread.
  std::atomic<State> state_{State::Stopped};
  std::atomic<bool> rewindRequested_{false};
  std::atomic<int64_t> rewindAt_{0};  // the clock at the rewind request
  std::atomic<bool> stopRequested_{false};
  std::atomic<uint32_t> requestSerial_{0};  // one more per request
  std::atomic<uint32_t> servedSerial_{0};   // the last the thread acted on
  std::atomic<int32_t> completeEvents_{0};
  std::atomic<int64_t> idleAt_{-1};
  std::mutex wakeMutex_;
  std::condition_variable wake_;

  std::atomic<int32_t> framesTaken_{0};
  std::atomic<uint32_t> soundSource_{0};
  int32_t framesUploaded_ = 0;  // UI thread
  int32_t loops_ = 0;           // UI thread

  std::unique_ptr<Decoding> decoding_;
  std::thread thread_;
};
