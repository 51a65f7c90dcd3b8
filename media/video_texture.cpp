#include "media/video_texture.h"

#include <GL/glew.h>
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "core/engine.h"
#include "core/gl_window.h"
#include "media/sound_manager.h"
#include "media/video_decoder.h"
#include "model/object.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/sdl_video.h"
#include "render/texture_manager.h"
#include "resample/core/resample.h"

namespace {

constexpr int kSoundBuffers = 64;
// The longest the thread sleeps before it looks at the clock again.
constexpr int64_t kLongestNapMs = 10;

// A clock reading in 100 ns units, without overflowing for large counters.
int64_t To100ns(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return 0;
  return counter / frequency * 10000000 + counter % frequency * 10000000 / frequency;
}

}  // namespace

// What the decoder thread owns once it runs: made on the UI thread by the
// open, used by the thread alone, freed after the thread is joined.
class ZVideoTexture::Decoding {
 public:
  ZVideoDecoder decoder;
  plat::Clock* clock = nullptr;
  // The clock at the open: media time 0, however late the thread starts.
  int64_t startCounter = 0;
  ALuint source = 0;
  std::vector<ALuint> freeBuffers;
  std::vector<ALuint> allBuffers;
  bool soundPaused = false;

  bool MakeSound() {
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
      source = 0;
      return false;
    }
    allBuffers.assign(kSoundBuffers, 0);
    alGenBuffers(kSoundBuffers, allBuffers.data());
    if (alGetError() != AL_NO_ERROR) {
      allBuffers.clear();
      alDeleteSources(1, &source);
      source = 0;
      return false;
    }
    // The sound track is heard as it is, wherever the listener stands.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    freeBuffers = allBuffers;
    return true;
  }

  void Reclaim() {
    if (!source) return;
    ALint done = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source, 1, &b);
      if (b) freeBuffers.push_back(b);
    }
  }

  // A piece of sound joins the queue; dropped when the queue is full.
  void Queue(const std::vector<int16_t>& samples) {
    if (!source || samples.empty()) return;
    Reclaim();
    if (freeBuffers.empty()) return;
    const ALuint b = freeBuffers.back();
    const ALenum format = decoder.SoundChannels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alGetError();
    alBufferData(b, format, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 decoder.SoundRate());
    if (alGetError() != AL_NO_ERROR) return;
    freeBuffers.pop_back();
    alSourceQueueBuffers(source, 1, &b);
    KeepPlaying();
  }

  // A source that ran dry stops: start it again while it has sound.
  void KeepPlaying() {
    if (!source || soundPaused) return;
    ALint state = 0, queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_PLAYING && queued > 0) alSourcePlay(source);
  }

  void Pause(bool on) {
    soundPaused = on;
    if (!source) return;
    if (on) {
      alSourcePause(source);
    } else {
      KeepPlaying();
    }
  }

  void Flush() {
    if (!source) return;
    alSourceStop(source);
    Reclaim();
  }

  void FreeSound() {
    if (!source) return;
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(static_cast<ALsizei>(allBuffers.size()), allBuffers.data());
    source = 0;
    allBuffers.clear();
    freeBuffers.clear();
  }
};

ZVideoTexture::ZVideoTexture(ZEngine* engine, ZObject* owner) : engine_(engine), owner_(owner) {
  resample::InitCpuDispatch();
}

ZVideoTexture::~ZVideoTexture() {
  closing_ = true;
  ReleaseGraph();
  if (engine_ && engine_->textureManager) engine_->textureManager->RemoveVideoObject(owner_);
  if (textureId_ != -1 && engine_ && engine_->glContext) {
    const GLuint id = static_cast<GLuint>(textureId_);
    glDeleteTextures(1, &id);
  }
  textureId_ = -1;
}

void ZVideoTexture::AddSharer(ZObject* object) {
  if (object && object != owner_ && std::find(sharers_.begin(), sharers_.end(), object) == sharers_.end())
    sharers_.push_back(object);
}

void ZVideoTexture::Release(ZObject* object) {
  ZVideoTexture* video = object ? object->videoTexture : nullptr;
  if (!video) return;
  object->videoTexture = nullptr;
  if (object != video->owner_) {
    video->sharers_.erase(std::remove(video->sharers_.begin(), video->sharers_.end(), object), video->sharers_.end());
    return;
  }
  if (video->sharers_.empty()) {
    delete video;
    return;
  }
  ZObject* heir = video->sharers_.front();
  video->sharers_.erase(video->sharers_.begin());
  video->owner_ = heir;
  // The texture manager's update and event lists name the owner.
  if (video->engine_ && video->engine_->textureManager) {
    ZTextureManager* textures = video->engine_->textureManager;
    const auto& listed = textures->VideoObjects();
    if (std::find(listed.begin(), listed.end(), object) != listed.end()) {
      textures->RemoveVideoObject(object);
      textures->AddVideoObject(heir);
    }
  }
}

void ZVideoTexture::ShowVideoError(ZStringView text) {
  if (!engine_) return;
  auto& reported = engine_->reportedVideoPaths;
  if (std::find(reported.begin(), reported.end(), path_) != reported.end()) return;
  reported.push_back(path_);
  ZString message = u"File: ";
  message += path_;
  message += text;
  engine_->ShowMessage(u"Video Error", message);
}

bool ZVideoTexture::Open(ZStringView fileName, int absolute) {
  requestedName_ = ZString(fileName);
  ZString name(fileName);
  if (engine_ && engine_->playerVariant && engine_->packageMode && engine_->textureManager) {
    const auto& remap = engine_->textureManager->VideoRemap();
    if (!remap.empty()) {
      const auto hit = remap.find(plat::ToLower(name));
      if (hit != remap.end()) name = hit->second;
    }
  }
  path_ = absolute || !engine_ ? name : engine_->texturesFolder + name;
  // An open of a video that plays already ends that video first.
  StopDecoder();
  plat::SetCursorShape(plat::CursorShape::Wait);
  graphReleased_ = false;

  // The size in 64 bits: a file past 4 GB must not pass for a small one.
  int64_t size = 0;
  FILE* file = plat::OpenRegularFile(plat::ResolvePath(path_), size);
  if (!file) {
    graphReleased_ = true;
    plat::SetCursorShape(plat::CursorShape::Arrow);
    ShowVideoError(u"\nFailed To Open Video Stream.\nFile may be missing, or file size may be too large.");
    return false;
  }
  if (size <= 0 || size > kMaxFileSize) {
    std::fclose(file);
    graphReleased_ = true;
    plat::SetCursorShape(plat::CursorShape::Arrow);
    ShowVideoError(u"\nVideo file size is too large.\nLimit is 2GB.");
    return false;
  }
  BuildGraph(file, size);

  if (engine_ && engine_->glContext) {
    GLuint id = static_cast<GLuint>(textureId_);
    if (textureId_ == -1) glGenTextures(1, &id);
    textureId_ = static_cast<int>(id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    std::lock_guard<std::mutex> lock(frameMutex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSide, kSide, 0, GL_RGB, GL_UNSIGNED_BYTE, frameBuffer_.get());
  }
  plat::SetCursorShape(plat::CursorShape::Arrow);
  return true;
}

void ZVideoTexture::GraphFailure(ZStringView text) {
  ReleaseGraph();
  // The arrow is back before the message box shows.
  plat::SetCursorShape(plat::CursorShape::Arrow);
  if (engine_) engine_->ShowMessage(u"Video Error", text);
}

void ZVideoTexture::BuildGraph(FILE* file, int64_t size) {
  {
    // Fresh zeroed memory: its pages cost nothing until the first frame,
    // where writing 3 MB of zeros cost more than the rest of an open.
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameBuffer_.reset(static_cast<uint8_t*>(std::calloc(kFrameBytes, 1)));
    if (!frameBuffer_) throw std::bad_alloc();
  }
  // A second open replaces the first video.
  StopDecoder();
  state_ = State::Stopped;
  rewindRequested_ = false;
  completeEvents_ = 0;
  frameReady_ = false;
  uploadPending_ = false;
  decoding_ = std::make_unique<Decoding>();
  // Sound only on the sound manager's context: none without a device.
  const bool wantSound = engine_ && engine_->soundManager && engine_->soundManager->GetDevice() &&
                         alcGetCurrentContext() != nullptr;
  switch (decoding_->decoder.Open(file, size, wantSound)) {
    case ZVideoDecoder::OpenStatus::Ok:
      break;
    case ZVideoDecoder::OpenStatus::NoContext:
      GraphFailure(u"Could not create Video Graph.");
      return;
    case ZVideoDecoder::OpenStatus::NotRendered:
      GraphFailure(u"Could not render Video.");
      return;
    case ZVideoDecoder::OpenStatus::NoVideo:
      eventId_ = plat::UiRandom().Next();
      GraphFailure(u"Could not retrieve media type.");
      return;
  }
  eventId_ = plat::UiRandom().Next();
  notifyWindow_ = engine_ ? engine_->mainWindow : nullptr;
  // FFmpeg's frames run top to bottom.
  SetFrameFormat(decoding_->decoder.Width(), decoding_->decoder.Height(), true);
  if (decoding_->decoder.HasSound() && decoding_->MakeSound()) soundSource_ = decoding_->source;
  decoding_->clock = &plat::GetClock();
  decoding_->startCounter = decoding_->clock->Counter();
  lastFrameTime_ = 0;
  state_ = State::Running;
  try {
    thread_ = std::thread(&ZVideoTexture::DecodeLoop, this);
  } catch (const std::system_error&) {
    GraphFailure(u"Could not set callback.");
  }
}

void ZVideoTexture::StopDecoder() {
  // The thread is joined before anything it uses is freed.
  if (thread_.joinable()) {
    stopRequested_ = true;
    Wake();
    thread_.join();
  }
  stopRequested_ = false;
  if (decoding_) decoding_->FreeSound();
  soundSource_ = 0;
  decoding_.reset();
}

void ZVideoTexture::ReleaseGraph() {
  StopDecoder();
  graphReleased_ = true;
}

void ZVideoTexture::SetFrameFormat(int width, int height, bool topDown) {
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (!frameBuffer_) frameBuffer_.reset(static_cast<uint8_t*>(std::calloc(kFrameBytes, 1)));
    if (!frameBuffer_) throw std::bad_alloc();
  }
  width_ = width;
  height_ = height;
  topDown_ = topDown;
}

int ZVideoTexture::ProcessSample(const uint8_t* bgr, int64_t time) {
  if (closing_ || graphReleased_) return 0;
  if (time == 0) lastFrameTime_ = 0;
  // Differences wrap rather than overflow; a time that went back counts as
  // far away (compared without sign), so the frame is taken.
  const int64_t elapsed = static_cast<int64_t>(static_cast<uint64_t>(time) - static_cast<uint64_t>(lastFrameTime_));
  if (static_cast<uint64_t>(elapsed / 10000) < static_cast<uint64_t>(kFrameGapMs)) return 0;
  lastFrameTime_ = time;
  if (!bgr || width_ <= 0 || height_ <= 0) return 0;

  busy_ = true;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    // A top-down source goes straight in from the last row up, which is
    // the mirror of the scaled picture without a second pass.
    const int32_t row = kSide * 3;
    uint8_t* dst = topDown_ ? frameBuffer_.get() + static_cast<size_t>(kSide - 1) * row : frameBuffer_.get();
    resample::ResizeU8Ch3(bgr, resample::ImageSize{width_, height_}, width_ * 3,
                          resample::ImageRect{0, 0, width_, height_}, dst, topDown_ ? -row : row,
                          resample::ImageSize{kSide, kSide}, static_cast<double>(kSide) / width_,
                          static_cast<double>(kSide) / height_, resample::RESIZE_NEAREST);
    frameReady_ = true;
    uploadPending_ = true;
  }
  busy_ = false;
  ++framesTaken_;
  return 0;
}

std::vector<uint8_t> ZVideoTexture::CopyFrameBuffer() const {
  std::lock_guard<std::mutex> lock(frameMutex_);
  if (!frameBuffer_) return std::vector<uint8_t>(kFrameBytes, 0);
  return std::vector<uint8_t>(frameBuffer_.get(), frameBuffer_.get() + kFrameBytes);
}

void ZVideoTexture::UploadFrame() {
  if (closing_) return;
  const bool haveGl = engine_ && engine_->glContext && textureId_ != -1;
  if (frameReady_ && !busy_) {
    if (engine_ && (engine_->pause || engine_->guiPause)) return;
    if (haveGl) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId_));
    if (uploadPending_) {
      std::lock_guard<std::mutex> lock(frameMutex_);
      if (haveGl) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_BGR, GL_UNSIGNED_BYTE, frameBuffer_.get());
      }
      uploadPending_ = false;
      ++framesUploaded_;
    }
  } else if (haveGl) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId_));
  }
}

void ZVideoTexture::Bind() {
  const bool haveGl = engine_ && engine_->glContext && textureId_ != -1;
  if (graphReleased_ || !frameReady_) {
    if (haveGl) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId_));
    return;
  }
  const bool paused = engine_ && (engine_->pause || engine_->guiPause);
  const State state = state_;
  if (!paused && state != State::Running) Request(State::Running, false);
  if (paused && state != State::Paused) Request(State::Paused, false);
  if (haveGl) glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId_));
}

void ZVideoTexture::HandleGraphEvents(long eventId) {
  if (eventId != eventId_ || graphReleased_) return;
  while (completeEvents_ > 0) {
    --completeEvents_;
    // Stop, back to the start, run: the video loops.
    Request(State::Running, true);
    ++loops_;
  }
}

void ZVideoTexture::Request(State state, bool rewind) {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    state_ = state;
    if (rewind) {
      // The run starts again when the main loop answered the end, however
      // late the thread wakes.
      if (decoding_ && decoding_->clock) rewindAt_ = decoding_->clock->Counter();
      rewindRequested_ = true;
    }
    ++requestSerial_;
  }
  wake_.notify_all();
}

void ZVideoTexture::Wake() {
  { std::lock_guard<std::mutex> lock(wakeMutex_); }
  wake_.notify_all();
}

bool ZVideoTexture::DecoderSettled(int64_t clockCounter) const {
  const uint32_t asked = requestSerial_;
  return servedSerial_ == asked && idleAt_ == clockCounter;
}

void ZVideoTexture::DecodeLoop() {
  Decoding& d = *decoding_;
  plat::Clock& clock = *d.clock;
  const int64_t frequency = clock.Frequency();
  int64_t counter = d.startCounter;
  int64_t base = To100ns(counter, frequency);  // clock time of media time 0
  int64_t pausedAt = 0;
  bool paused = false;
  bool havePicture = false;
  bool drained = false;  // the decoder gave its last picture
  int64_t endDue = 0;    // media time at which that picture's showing ends
  bool ended = false;
  bool posted = false;

  // Waits for a request, the stop or at most `ms`; the thread is then idle
  // at the clock reading it acted on.
  const auto nap = [&](uint32_t serial, int64_t ms) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    idleAt_ = counter;
    servedSerial_ = serial;
    wake_.wait_for(lock, std::chrono::milliseconds(std::clamp<int64_t>(ms, 1, kLongestNapMs)),
                   [&] { return stopRequested_.load() || requestSerial_.load() != serial; });
  };

  while (!stopRequested_) {
    const uint32_t serial = requestSerial_;
    counter = clock.Counter();
    const int64_t now = To100ns(counter, frequency);
    if (rewindRequested_.exchange(false)) {
      d.decoder.Rewind();
      d.Flush();
      havePicture = drained = ended = false;
      base = std::min(now, To100ns(rewindAt_.load(), frequency));
      pausedAt = base;
    }
    if (state_ != State::Running) {
      if (!paused) {
        paused = true;
        pausedAt = now;
        d.Pause(true);
      }
      nap(serial, kLongestNapMs);
      continue;
    }
    if (paused) {
      // The media clock stood still while paused.
      base += now - pausedAt;
      paused = false;
      d.Pause(false);
    }
    d.Reclaim();
    d.KeepPlaying();
    if (ended) {
      // A full message queue refused the event: offer it again, or the
      // video would never loop.
      if (!posted) posted = plat::PostWindowMessage(notifyWindow_, WM_VIDEO_EVENT, 0, eventId_);
      nap(serial, kLongestNapMs);
      continue;
    }
    if (drained) {
      // The last picture shows for its whole duration before the end.
      if (now - base < endDue) {
        nap(serial, (endDue - (now - base)) / 10000);
        continue;
      }
      ended = true;
      ++completeEvents_;
      posted = plat::PostWindowMessage(notifyWindow_, WM_VIDEO_EVENT, 0, eventId_);
      continue;
    }
    if (!havePicture) {
      switch (d.decoder.Next()) {
        case ZVideoDecoder::Step::Picture:
          havePicture = true;
          break;
        case ZVideoDecoder::Step::Sound:
          d.Queue(d.decoder.Sound());
          break;
        case ZVideoDecoder::Step::End:
          drained = true;
          endDue = d.decoder.EndTime();
          break;
      }
      continue;
    }
    const int64_t due = d.decoder.PictureTime();
    if (now - base < due) {
      nap(serial, (due - (now - base)) / 10000);
      continue;
    }
    havePicture = false;
    // The engine's pause drops frames until the next draw pauses the video.
    if (engine_ && (engine_->pause || engine_->guiPause)) continue;
    ProcessSample(d.decoder.Picture(), due);
  }
  d.Pause(true);
}
