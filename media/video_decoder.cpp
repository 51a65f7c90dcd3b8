#include "media/video_decoder.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kIoBufferSize = 32768;
// Times beyond this (about 14,600 years) are held there, so that every sum
// and difference of two times stays inside 64 bits.
constexpr int64_t kLatestTime = int64_t{1} << 62;
// swscale's SIMD paths may store a little past the last packed pixel.
constexpr size_t kPicturePadding = 64;
// A piece of sound larger than this is cut (ten seconds at 48 kHz stereo).
constexpr int kMaxSoundSamples = 480000;

struct IoSource {
  FILE* file;
  int64_t size;
};

int ReadBytes(void* opaque, uint8_t* buf, int size) {
  auto* src = static_cast<IoSource*>(opaque);
  if (size <= 0) return 0;
  const size_t n = std::fread(buf, 1, static_cast<size_t>(size), src->file);
  if (n == 0) return AVERROR_EOF;
  return static_cast<int>(n);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<IoSource*>(opaque);
  if (whence & AVSEEK_SIZE) return src->size;
  whence &= ~AVSEEK_FORCE;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  if (fseeko(src->file, static_cast<off_t>(offset), whence) != 0) return AVERROR(EIO);
  return static_cast<int64_t>(ftello(src->file));
}

// Play lists, concatenations and references would make the demuxer open
// further files or addresses: a video is the one file it was given.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

void QuietLibraries() {
  static std::once_flag once;
  // A damaged file would otherwise fill stderr from the decoder thread.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

AVCodecContext* OpenCodec(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  // One thread: the decoder thread is the video's own, and the library's
  // frame threads would be one more thread per video.
  ctx->thread_count = 1;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

ZVideoDecoder::~ZVideoDecoder() { Close(); }

void ZVideoDecoder::Close() {
  sws_freeContext(sws_);
  sws_ = nullptr;
  swr_free(&swr_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avformat_close_input(&format_);
  if (io_) {
    delete static_cast<IoSource*>(io_->opaque);
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (file_) std::fclose(file_);
  file_ = nullptr;
  videoStream_ = audioStream_ = -1;
  width_ = height_ = outChannels_ = outRate_ = 0;
  picture_.clear();
  sound_.clear();
  pictureTime_ = endTime_ = frameRateDuration_ = 0;
  anyPicture_ = false;
  std::fill(std::begin(colourKey_), std::end(colourKey_), -1);
}

ZVideoDecoder::OpenStatus ZVideoDecoder::Open(FILE* file, int64_t size, bool wantSound) {
  Close();
  QuietLibraries();
  file_ = file;
  fileSize_ = size;
  format_ = avformat_alloc_context();
  if (!format_) return OpenStatus::NoContext;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return OpenStatus::NoContext;
  auto* source = new IoSource{file_, fileSize_};
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, source, ReadBytes, nullptr, SeekBytes);
  if (!io_) {
    delete source;
    av_free(buffer);
    return OpenStatus::NoContext;
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = RefuseNestedOpen;
  // On failure the library frees the context (and nulls the pointer).
  if (avformat_open_input(&format_, "", nullptr, nullptr) < 0) return OpenStatus::NotRendered;
  if (avformat_find_stream_info(format_, nullptr) < 0) return OpenStatus::NotRendered;

  videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoStream_ < 0) return OpenStatus::NoVideo;
  const AVStream* vs = format_->streams[videoStream_];
  video_ = OpenCodec(vs);
  if (!video_) return OpenStatus::NoVideo;
  width_ = video_->width > 0 ? video_->width : vs->codecpar->width;
  height_ = video_->height > 0 ? video_->height : vs->codecpar->height;
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) {
    width_ = height_ = 0;
    return OpenStatus::NoVideo;
  }
  picture_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3 + kPicturePadding, 0);
  startPts_ = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
  if (vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0) {
    frameRateDuration_ = av_rescale_q(1, AVRational{vs->avg_frame_rate.den, vs->avg_frame_rate.num},
                                      AVRational{1, 10000000});
    frameRateDuration_ = std::clamp<int64_t>(frameRateDuration_, 0, kLatestTime);
  }

  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return OpenStatus::NoContext;

  if (wantSound) {
    audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoStream_, nullptr, 0);
    if (audioStream_ >= 0) audio_ = OpenCodec(format_->streams[audioStream_]);
    const int channels = audio_ ? audio_->ch_layout.nb_channels : 0;
    const int rate = audio_ ? audio_->sample_rate : 0;
    if (audio_ && channels > 0 && rate > 0 && rate <= 768000) {
      outChannels_ = std::min(channels, 2);
      outRate_ = rate;
      AVChannelLayout out;
      av_channel_layout_default(&out, outChannels_);
      if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, outRate_, &audio_->ch_layout, audio_->sample_fmt,
                              rate, 0, nullptr) < 0 ||
          swr_init(swr_) < 0) {
        swr_free(&swr_);
      }
      av_channel_layout_uninit(&out);
    }
    if (!swr_) {
      // No sound track worth playing: the picture plays alone.
      avcodec_free_context(&audio_);
      audioStream_ = -1;
      outChannels_ = outRate_ = 0;
    }
  }
  return OpenStatus::Ok;
}

int64_t ZVideoDecoder::MediaTime(int64_t pts) const {
  if (pts == AV_NOPTS_VALUE) return lastTime_;
  int64_t since = 0;
  if (__builtin_sub_overflow(pts, startPts_, &since)) return pts < startPts_ ? 0 : kLatestTime;
  if (since <= 0) return 0;
  const int64_t t = av_rescale_q(since, format_->streams[videoStream_]->time_base, AVRational{1, 10000000});
  if (t < 0) return t == std::numeric_limits<int64_t>::min() ? kLatestTime : 0;
  return std::min(t, kLatestTime);
}

int64_t ZVideoDecoder::PictureDuration(const AVFrame* frame, int64_t time) const {
#if LIBAVUTIL_VERSION_MAJOR >= 58
  const int64_t own = frame->duration;
#else
  const int64_t own = frame->pkt_duration;
#endif
  if (own > 0) {
    const int64_t d = av_rescale_q(own, format_->streams[videoStream_]->time_base, AVRational{1, 10000000});
    if (d > 0) return std::min(d, kLatestTime);
  }
  if (frameRateDuration_ > 0) return frameRateDuration_;
  return anyPicture_ && time > pictureTime_ ? time - pictureTime_ : 0;
}

void ZVideoDecoder::MatchColours(const AVFrame* frame) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  // RGB pictures have no matrix and no range to convert.
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB)) return;
  int* fromTable = nullptr;
  int* toTable = nullptr;
  int fromFull = 0, toFull = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(sws_, &fromTable, &fromFull, &toTable, &toFull, &brightness, &contrast,
                               &saturation) < 0) {
    return;
  }
  // What the stream does not say keeps the converter's defaults: BT.601,
  // and the range its pixel format implies (full for the JPEG formats).
  if (frame->colorspace != AVCOL_SPC_UNSPECIFIED && frame->colorspace != AVCOL_SPC_RGB) {
    fromTable = const_cast<int*>(sws_getCoefficients(frame->colorspace));
  }
  if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) fromFull = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(sws_, fromTable, fromFull, toTable, toFull, brightness, contrast, saturation);
}

bool ZVideoDecoder::ConvertPicture(const AVFrame* frame) {
  if (frame->width <= 0 || frame->height <= 0 || frame->format < 0) return false;
  // A picture of another format, size, matrix or range gets a converter of
  // its own. (A cached context that is looked up again may be set back to
  // its defaults, losing the colours: the key decides instead.)
  const int key[5] = {frame->format, frame->width, frame->height, frame->colorspace, frame->color_range};
  if (!sws_ || !std::equal(std::begin(key), std::end(key), std::begin(colourKey_))) {
    sws_freeContext(sws_);
    sws_ = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width_, height_,
                          AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return false;
    std::copy(std::begin(key), std::end(key), std::begin(colourKey_));
    MatchColours(frame);
  }
  uint8_t* dst[4] = {picture_.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {width_ * 3, 0, 0, 0};
  if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, dst, dstStride) <= 0) return false;
  const int64_t time = MediaTime(frame->best_effort_timestamp);
  const int64_t duration = PictureDuration(frame, time);
  pictureTime_ = lastTime_ = time;
  endTime_ = time > kLatestTime - duration ? kLatestTime : time + duration;
  anyPicture_ = true;
  return true;
}

bool ZVideoDecoder::ConvertSound(const AVFrame* frame) {
  // A frame whose layout changed in mid-stream does not match the converter.
  if (frame->format != audio_->sample_fmt || frame->sample_rate != outRate_ ||
      frame->ch_layout.nb_channels != audio_->ch_layout.nb_channels || frame->nb_samples <= 0) {
    return false;
  }
  const int room = std::min(swr_get_out_samples(swr_, frame->nb_samples), kMaxSoundSamples);
  if (room <= 0) return false;
  sound_.resize(static_cast<size_t>(room) * static_cast<size_t>(outChannels_));
  auto* out = reinterpret_cast<uint8_t*>(sound_.data());
  const int got = swr_convert(swr_, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got <= 0) return false;
  sound_.resize(static_cast<size_t>(got) * static_cast<size_t>(outChannels_));
  return true;
}

ZVideoDecoder::Step ZVideoDecoder::Next() {
  if (!format_ || !video_) return Step::End;
  for (;;) {
    if (videoReceiving_) {
      const int r = avcodec_receive_frame(video_, frame_);
      if (r == 0) {
        const bool ok = ConvertPicture(frame_);
        av_frame_unref(frame_);
        if (ok) return Step::Picture;
        continue;
      }
      videoReceiving_ = false;
    }
    if (audioReceiving_) {
      const int r = avcodec_receive_frame(audio_, frame_);
      if (r == 0) {
        const bool ok = ConvertSound(frame_);
        av_frame_unref(frame_);
        if (ok) return Step::Sound;
        continue;
      }
      audioReceiving_ = false;
    }
    if (inputEnded_) {
      if (flushed_) return Step::End;
      // Frames the decoders still hold come out after an empty packet.
      flushed_ = true;
      avcodec_send_packet(video_, nullptr);
      videoReceiving_ = true;
      if (audio_) {
        avcodec_send_packet(audio_, nullptr);
        audioReceiving_ = true;
      }
      continue;
    }
    if (av_read_frame(format_, packet_) < 0) {
      inputEnded_ = true;
      continue;
    }
    // A packet a decoder refuses is skipped; the stream goes on.
    if (packet_->stream_index == videoStream_) {
      avcodec_send_packet(video_, packet_);
      videoReceiving_ = true;
    } else if (audio_ && packet_->stream_index == audioStream_) {
      avcodec_send_packet(audio_, packet_);
      audioReceiving_ = true;
    }
    av_packet_unref(packet_);
  }
}

bool ZVideoDecoder::Rewind() {
  if (!format_ || !video_) return false;
  bool ok = av_seek_frame(format_, videoStream_, startPts_, AVSEEK_FLAG_BACKWARD) >= 0;
  if (!ok) ok = av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
  avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  if (swr_) swr_init(swr_);
  videoReceiving_ = audioReceiving_ = false;
  inputEnded_ = flushed_ = false;
  lastTime_ = pictureTime_ = endTime_ = 0;
  anyPicture_ = false;
  return ok;
}
