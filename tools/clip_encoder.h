// Writes small Matroska clips with FFmpeg's encoders: one video stream (any
// encoder and pixel format, with its colour tags) and optionally one sound
// stream. Used by the clip tool and by tests that make their clips at run
// time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// Call Open once, then any mix of Picture with SendPicture and SendSound, then Finish, which
// writes the trailer and frees everything; the destructor frees whatever Finish did not, including
// after a failed Open.
class ZClipEncoder {
 public:
  // The defaults give a 64 × 48 FFV1 clip at 30 pictures per second.
  struct Video {
    AVCodecID codec = AV_CODEC_ID_FFV1;
    AVPixelFormat format = AV_PIX_FMT_0RGB32;
    int width = 64;
    int height = 48;
    AVRational rate{30, 1};  // pictures per second
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  };

  ZClipEncoder() = default;
  ~ZClipEncoder() { Free(); }
  ZClipEncoder(const ZClipEncoder&) = delete;
  ZClipEncoder& operator=(const ZClipEncoder&) = delete;

  // A mono 16-bit PCM track at `soundRate` joins the clip when it is above 0.
  bool Open(const std::string& path, const Video& video, int soundRate = 0) {
    // Every failure returns false through Fail and leaves what was allocated for Free to release.
    if (avformat_alloc_output_context2(&out_, nullptr, "matroska", path.c_str()) < 0) return Fail("no Matroska muxer");
    const AVCodec* vcodec = avcodec_find_encoder(video.codec);
    if (!vcodec) return Fail("no video encoder");
    vstream_ = avformat_new_stream(out_, nullptr);
    venc_ = avcodec_alloc_context3(vcodec);
    if (!vstream_ || !venc_) return Fail("out of memory");
    venc_->width = video.width;
    venc_->height = video.height;
    venc_->pix_fmt = video.format;
    // The time base is the inverse of the rate, one tick per picture: a rate of 30/1 gives 1/30,
    // so picture index n has pts n.
    venc_->time_base = AVRational{video.rate.den, video.rate.num};
    venc_->framerate = video.rate;
    // A group size of 1 makes every picture a key frame.
    venc_->gop_size = 1;
    venc_->colorspace = video.colorspace;
    venc_->color_range = video.range;
    // Must be set before avcodec_open2 so the encoder puts its headers in extradata, which the
    // next copy carries into the stream.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) venc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(venc_, vcodec, nullptr) < 0) return Fail("the video encoder will not open");
    avcodec_parameters_from_context(vstream_->codecpar, venc_);
    vstream_->time_base = venc_->time_base;
    // The muxer writes each picture's duration from it.
    vstream_->avg_frame_rate = video.rate;
    picture_ = av_frame_alloc();
    if (!picture_) return Fail("out of memory");
    picture_->format = video.format;
    picture_->width = video.width;
    picture_->height = video.height;
    picture_->colorspace = video.colorspace;
    picture_->color_range = video.range;
    // The one picture buffer is allocated here and reused for every picture.
    if (av_frame_get_buffer(picture_, 0) < 0) return Fail("out of memory");

    if (soundRate > 0) {
      const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
      astream_ = avformat_new_stream(out_, nullptr);
      aenc_ = avcodec_alloc_context3(acodec);
      if (!astream_ || !aenc_) return Fail("out of memory");
      aenc_->sample_fmt = AV_SAMPLE_FMT_S16;
      aenc_->sample_rate = soundRate;
      // The default layout for one channel is mono.
      av_channel_layout_default(&aenc_->ch_layout, 1);
      // A time base of 1/rate makes a pts count samples.
      aenc_->time_base = AVRational{1, soundRate};
      if (avcodec_open2(aenc_, acodec, nullptr) < 0) return Fail("PCM will not open");
      avcodec_parameters_from_context(astream_->codecpar, aenc_);
      astream_->time_base = aenc_->time_base;
      sound_ = av_frame_alloc();
      if (!sound_) return Fail("out of memory");
    }
    if (avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("cannot create the file");
    // Writing the header may change the streams' time bases, which is why Drain rescales each
    // packet.
    if (avformat_write_header(out_, nullptr) < 0) return Fail("header");
    packet_ = av_packet_alloc();
    if (!packet_) return Fail("out of memory");
    return true;
  }

  // The next picture to fill, in the clip's pixel format.
  AVFrame* Picture() {
    // If the encoder still holds a reference to the buffer, this gives the frame its own copy, so
    // the caller's writes cannot change a queued picture.
    av_frame_make_writable(picture_);
    return picture_;
  }
  // Encodes the filled picture as picture number `index`.
  bool SendPicture(int64_t index) {
    picture_->pts = index;
    return avcodec_send_frame(venc_, picture_) >= 0 && Drain(venc_, vstream_);
  }
  // Mono samples starting at sample number `first`.
  bool SendSound(const int16_t* samples, int count, int64_t first) {
    if (!aenc_) return Fail("no sound track");
    // Each call drops the last buffer and allocates one sized to `count`.
    av_frame_unref(sound_);
    sound_->format = AV_SAMPLE_FMT_S16;
    sound_->sample_rate = aenc_->sample_rate;
    av_channel_layout_default(&sound_->ch_layout, 1);
    sound_->nb_samples = count;
    if (av_frame_get_buffer(sound_, 0) < 0) return Fail("out of memory");
    // Mono 16-bit samples lie packed in data[0].
    std::copy(samples, samples + count, reinterpret_cast<int16_t*>(sound_->data[0]));
    sound_->pts = first;
    return avcodec_send_frame(aenc_, sound_) >= 0 && Drain(aenc_, astream_);
  }
  // A null frame flushes each encoder; Drain stands before the && so it runs even when ok is
  // already false, and Free runs whatever the result.
  bool Finish() {
    avcodec_send_frame(venc_, nullptr);
    bool ok = Drain(venc_, vstream_);
    if (aenc_) {
      avcodec_send_frame(aenc_, nullptr);
      ok = Drain(aenc_, astream_) && ok;
    }
    ok = av_write_trailer(out_) >= 0 && ok;
    Free();
    return ok;
  }

 private:
  bool Fail(const char* what) {
    std::fprintf(stderr, "clip encoder: %s\n", what);
    return false;
  }

  // Collects packets until the encoder wants more input (EAGAIN) or is flushed (EOF); each is
  // rescaled from encoder ticks to stream ticks, tagged with its stream and written interleaved.
  bool Drain(AVCodecContext* enc, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(enc, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return Fail("encoding");
      av_packet_rescale_ts(packet_, enc->time_base, stream->time_base);
      packet_->stream_index = stream->index;
      if (av_interleaved_write_frame(out_, packet_) < 0) return Fail("writing");
    }
  }

  void Free() {
    // The file is closed before the context that holds it is freed.
    if (out_ && out_->pb) avio_closep(&out_->pb);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    avcodec_free_context(&venc_);
    avcodec_free_context(&aenc_);
    // avformat_free_context does not null the pointer, so it is cleared here; the streams belong
    // to that context, so only their pointers are reset.
    avformat_free_context(out_);
    out_ = nullptr;
    vstream_ = astream_ = nullptr;
  }

  AVFormatContext* out_ = nullptr;
  AVStream* vstream_ = nullptr;
  AVStream* astream_ = nullptr;
  AVCodecContext* venc_ = nullptr;
  AVCodecContext* aenc_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
};
