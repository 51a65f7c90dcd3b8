// FFmpeg behind one small interface: a video file, opened by the platform
// layer's regular-file open, decoded one step at a time into packed BGR
// picture rows at the stream's own size (top row first) and, on request,
// its sound track as interleaved 16-bit samples. Not thread-safe: one
// thread at a time (the video texture's decoder thread once it runs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

class ZVideoDecoder {
 public:
  enum class OpenStatus {
    Ok,
    NoContext,    // FFmpeg could not make a format context
    NotRendered,  // the container could not be opened or probed
    NoVideo,      // no video stream, no decoder for it, or no usable size
  };
  enum class Step { Picture, Sound, End };

  // Sides above this are refused as having no usable size: a frame is
  // converted whole into a buffer of width x height x 3 bytes.
  static constexpr int kMaxSide = 16384;

  ZVideoDecoder() = default;
  ~ZVideoDecoder();
  ZVideoDecoder(const ZVideoDecoder&) = delete;
  ZVideoDecoder& operator=(const ZVideoDecoder&) = delete;

  // Takes the file in every case (closes it). `size` is the file's length;
  // the sound track is opened only when `wantSound` is set.
  OpenStatus Open(FILE* file, int64_t size, bool wantSound);
  void Close();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasSound() const { return audio_ != nullptr; }
  int SoundChannels() const { return outChannels_; }
  int SoundRate() const { return outRate_; }

  // Decodes on to the next picture, the next piece of sound or the end of
  // the stream. A packet the decoders refuse is skipped.
  Step Next();
  // The last picture: Width() x Height() pixels, B, G, R, rows top first,
  // no padding.
  const uint8_t* Picture() const { return picture_.data(); }
  // Its media time in 100 ns units from the start of the stream, never
  // below 0.
  int64_t PictureTime() const { return pictureTime_; }
  // The media time at which the last picture stops showing: its time and
  // its duration (the frame's own, else the stream's frame rate, else the
  // gap since the picture before). 0 before the first picture.
  int64_t EndTime() const { return endTime_; }
  // The last piece of sound: interleaved samples, SoundChannels() each.
  const std::vector<int16_t>& Sound() const { return sound_; }

  // Back to the start of the stream; false when even a byte seek failed.
  bool Rewind();

 private:
  bool ConvertPicture(const AVFrame* frame);
  // Gives the converter the frame's colour matrix and range.
  void MatchColours(const AVFrame* frame);
  int64_t PictureDuration(const AVFrame* frame, int64_t time) const;
  bool ConvertSound(const AVFrame* frame);
  int64_t MediaTime(int64_t pts) const;

  FILE* file_ = nullptr;
  int64_t fileSize_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int width_ = 0;
  int height_ = 0;
  int outChannels_ = 0;
  int outRate_ = 0;
  int64_t startPts_ = 0;
  int64_t lastTime_ = 0;
  bool videoReceiving_ = false;
  bool audioReceiving_ = false;
  bool inputEnded_ = false;
  bool flushed_ = false;
  std::vector<uint8_t> picture_;
  int64_t pictureTime_ = 0;
  int64_t endTime_ = 0;
  bool anyPicture_ = false;      // since the open or the rewind
  int64_t frameRateDuration_ = 0;  // 100 ns; 0 when the stream does not say
  // The picture format, size, colour matrix and range the converter was
  // last set up for.
  int colourKey_[5] = {-1, -1, -1, -1, -1};
  std::vector<int16_t> sound_;
};
