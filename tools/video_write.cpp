// Writes the small test videos: colour bars, 64 x 48, 30 frames per second,
// lossless (FFV1, 8-bit RGB, in Matroska), so every decoded pixel is known;
// optionally with a 440 Hz sine sound track (16-bit PCM, mono).
//
//   video_write <out.mkv> [seconds] [tone]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRate = 30;
constexpr int kSoundRate = 22050;
// Eight bars, R, G, B; the top quarter shows each bar's complement.
constexpr unsigned char kBars[8][3] = {{200, 100, 30}, {30, 200, 100}, {100, 30, 200}, {250, 250, 10},
                                       {10, 250, 250}, {250, 10, 250}, {128, 64, 192}, {20, 40, 60}};

bool Fail(const char* what) {
  std::fprintf(stderr, "video_write: %s\n", what);
  return false;
}

bool Drain(AVCodecContext* enc, AVStream* st, AVFormatContext* oc, AVPacket* pkt) {
  for (;;) {
    const int r = avcodec_receive_packet(enc, pkt);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("encoding");
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(oc, pkt) < 0) return Fail("writing");
  }
}

bool Write(const char* path, int seconds, bool tone) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "matroska", path) < 0) return Fail("no Matroska muxer");
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  if (!vcodec) return Fail("no FFV1 encoder");
  AVStream* vs = avformat_new_stream(oc, nullptr);
  AVCodecContext* venc = avcodec_alloc_context3(vcodec);
  venc->width = kWidth;
  venc->height = kHeight;
  venc->pix_fmt = AV_PIX_FMT_0RGB32;
  venc->time_base = AVRational{1, kRate};
  venc->framerate = AVRational{kRate, 1};
  venc->gop_size = 1;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(venc, vcodec, nullptr) < 0) return Fail("FFV1 will not open");
  avcodec_parameters_from_context(vs->codecpar, venc);
  vs->time_base = venc->time_base;

  AVStream* as = nullptr;
  AVCodecContext* aenc = nullptr;
  if (tone) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    as = avformat_new_stream(oc, nullptr);
    aenc = avcodec_alloc_context3(acodec);
    aenc->sample_fmt = AV_SAMPLE_FMT_S16;
    aenc->sample_rate = kSoundRate;
    av_channel_layout_default(&aenc->ch_layout, 1);
    aenc->time_base = AVRational{1, kSoundRate};
    if (avcodec_open2(aenc, acodec, nullptr) < 0) return Fail("PCM will not open");
    avcodec_parameters_from_context(as->codecpar, aenc);
    as->time_base = aenc->time_base;
  }

  if (avio_open(&oc->pb, path, AVIO_FLAG_WRITE) < 0) return Fail("cannot create the file");
  if (avformat_write_header(oc, nullptr) < 0) return Fail("header");
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_0RGB32;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame, 0);
  AVFrame* sound = av_frame_alloc();
  const int perFrame = kSoundRate / kRate;
  if (tone) {
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = kSoundRate;
    av_channel_layout_default(&sound->ch_layout, 1);
    sound->nb_samples = perFrame;
    av_frame_get_buffer(sound, 0);
  }

  for (int i = 0; i < seconds * kRate; ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const unsigned char* c = kBars[x / 8];
        const bool top = y < kHeight / 4;
        // The bottom-right pixel counts the frames.
        const bool counter = x == kWidth - 1 && y == kHeight - 1;
        const int r = counter ? i : top ? 255 - c[0] : c[0];
        const int g = top ? 255 - c[1] : c[1];
        const int b = top ? 255 - c[2] : c[2];
        // Bytes B, G, R, unused (the 32-bit word 0RGB, little-endian).
        uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 4;
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 0;
      }
    }
    frame->pts = i;
    if (avcodec_send_frame(venc, frame) < 0 || !Drain(venc, vs, oc, pkt)) return Fail("video frame");
    if (tone) {
      av_frame_make_writable(sound);
      auto* s = reinterpret_cast<int16_t*>(sound->data[0]);
      for (int k = 0; k < perFrame; ++k) {
        const double t = static_cast<double>(i * perFrame + k) / kSoundRate;
        s[k] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 440.0 * t));
      }
      sound->pts = static_cast<int64_t>(i) * perFrame;
      if (avcodec_send_frame(aenc, sound) < 0 || !Drain(aenc, as, oc, pkt)) return Fail("sound frame");
    }
  }
  avcodec_send_frame(venc, nullptr);
  Drain(venc, vs, oc, pkt);
  if (aenc) {
    avcodec_send_frame(aenc, nullptr);
    Drain(aenc, as, oc, pkt);
  }
  av_write_trailer(oc);
  avio_closep(&oc->pb);
  av_frame_free(&frame);
  av_frame_free(&sound);
  av_packet_free(&pkt);
  avcodec_free_context(&venc);
  avcodec_free_context(&aenc);
  avformat_free_context(oc);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: video_write <out.mkv> [seconds] [tone]\n");
    return 2;
  }
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  const bool tone = argc > 3 && std::string(argv[3]) == "tone";
  return Write(argv[1], seconds, tone) ? 0 : 1;
}
