// Video textures: the frame gate, the picture's orientation in the frame
// buffer, looping through the video event, the upload under pause, the
// messages of files that cannot play, the sound track, and open-and-destroy
// while the decoder thread runs.
#include <GL/glew.h>
#include <AL/al.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "media/sound_manager.h"
#include "media/video_decoder.h"
#include "platform/paths.h"
#include "platform/sdl_video.h"
#include "support/gl_context.h"
#include "video_fixture.h"

namespace {

using vtest::ClipPath;
using vtest::W;
using vtest::WaitUntil;

constexpr int kRow = ZVideoTexture::kSide * 3;

// The first picture of a clip, decoded as the decoder thread does.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // rows top first
};
Picture FirstPicture(const std::string& path) {
  Picture p;
  int64_t size = 0;
  FILE* f = plat::OpenRegularFile(path, size);
  if (!f) return p;
  ZVideoDecoder d;
  if (d.Open(f, size, false) != ZVideoDecoder::OpenStatus::Ok) return p;
  while (true) {
    const ZVideoDecoder::Step s = d.Next();
    if (s == ZVideoDecoder::Step::End) return p;
    if (s == ZVideoDecoder::Step::Picture) break;
  }
  p.width = d.Width();
  p.height = d.Height();
  p.bgr.assign(d.Picture(), d.Picture() + size_t(p.width) * p.height * 3);
  return p;
}

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& buffer, int x, int rowFromBottom) {
  const uint8_t* p = &buffer[size_t(rowFromBottom) * kRow + size_t(x) * 3];
  return {p[0], p[1], p[2]};
}

class VideoTest : public vtest::VideoFixture {};

TEST_F(VideoTest, TakesAtMostOneFramePer66MsAndDropsTheFrameAtZero) {
  ZVideoTexture video(engine.get(), nullptr);
  video.SetFrameFormat(2, 2, true);
  const uint8_t bgr[12] = {};
  struct Case {
    int64_t time;
    bool taken;
  };
  const Case cases[] = {{0, false},       {333333, false},  {666667, true}, {1000000, false},
                        {1333333, true},  // a rewind: the stream starts again at 0
                        {0, false},       {333333, false},  {666667, true}};
  for (const Case& c : cases) {
    const int before = video.FramesTaken();
    video.ProcessSample(bgr, c.time);
    EXPECT_EQ(video.FramesTaken() - before, c.taken ? 1 : 0) << "time " << c.time;
  }
  // A time that went back is far from the last one when compared without
  // sign: taken.
  const int before = video.FramesTaken();
  video.ProcessSample(bgr, 100000);
  EXPECT_EQ(video.FramesTaken(), before + 1);
}

TEST_F(VideoTest, TheTopRowOfTheSourceEndsUpInTheLastRowOfTheBuffer) {
  const Picture pic = FirstPicture(ClipPath("bars.mkv"));
  ASSERT_EQ(pic.width, 64);
  ASSERT_EQ(pic.height, 48);
  // The clip's top quarter shows the complement of each bar; bar 0 is
  // R 200, G 100, B 30.
  EXPECT_EQ(std::vector<uint8_t>(pic.bgr.begin(), pic.bgr.begin() + 3), (std::vector<uint8_t>{225, 155, 55}));

  ZVideoTexture topDown(engine.get(), nullptr);
  topDown.SetFrameFormat(pic.width, pic.height, true);
  topDown.ProcessSample(pic.bgr.data(), 666667);
  const std::vector<uint8_t> buffer = topDown.CopyFrameBuffer();
  EXPECT_EQ(Pixel(buffer, 0, 1023), (std::vector<uint8_t>{225, 155, 55})) << "source top-left, B G R";
  EXPECT_EQ(Pixel(buffer, 0, 0), (std::vector<uint8_t>{30, 100, 200})) << "source bottom-left";
  // Nearest scaling by 16: bar 7 (R 20 G 40 B 60, its complement on top)
  // covers source columns 56..63, the last 128 columns.
  EXPECT_EQ(Pixel(buffer, 1023, 1023), (std::vector<uint8_t>{195, 215, 235}));
  EXPECT_EQ(Pixel(buffer, 896, 1023), Pixel(buffer, 1023, 1023));
  EXPECT_NE(Pixel(buffer, 895, 1023), Pixel(buffer, 896, 1023));

  // The same picture with its rows bottom first, handed over as such.
  std::vector<uint8_t> flipped(pic.bgr.size());
  const size_t row = size_t(pic.width) * 3;
  for (int y = 0; y < pic.height; ++y)
    std::memcpy(&flipped[size_t(y) * row], &pic.bgr[size_t(pic.height - 1 - y) * row], row);
  ZVideoTexture bottomUp(engine.get(), nullptr);
  bottomUp.SetFrameFormat(pic.width, pic.height, false);
  bottomUp.ProcessSample(flipped.data(), 666667);
  EXPECT_TRUE(bottomUp.CopyFrameBuffer() == buffer);
}

TEST_F(VideoTest, TheDecoderGivesEveryPictureWithItsTimeAndTheSoundTrack) {
  struct Case {
    const char* clip;
    bool wantSound;
    bool sound;
  };
  const Case cases[] = {{"bars.mkv", true, false}, {"bars_tone.mkv", true, true}, {"bars_tone.mkv", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    int64_t size = 0;
    FILE* f = plat::OpenRegularFile(ClipPath(c.clip), size);
    ASSERT_NE(f, nullptr);
    ZVideoDecoder d;
    ASSERT_EQ(d.Open(f, size, c.wantSound), ZVideoDecoder::OpenStatus::Ok);
    EXPECT_EQ(d.HasSound(), c.sound);
    std::vector<int64_t> times;
    size_t samples = 0;
    for (int pass = 0; pass < 2; ++pass) {
      times.clear();
      samples = 0;
      for (ZVideoDecoder::Step s; (s = d.Next()) != ZVideoDecoder::Step::End;) {
        if (s == ZVideoDecoder::Step::Picture) times.push_back(d.PictureTime());
        if (s == ZVideoDecoder::Step::Sound) samples += d.Sound().size();
      }
      ASSERT_EQ(times.size(), 30u) << "pass " << pass;
      // The container keeps whole milliseconds.
      for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], int64_t(i) * 333333, 5000) << i;
      EXPECT_EQ(times[0], 0);
      if (c.sound) {
        EXPECT_EQ(d.SoundChannels(), 1);
        EXPECT_EQ(d.SoundRate(), 22050);
        EXPECT_EQ(samples, 22050u - 22050u % 30u);
      }
      EXPECT_EQ(d.Next(), ZVideoDecoder::Step::End) << "the end stays the end";
      ASSERT_TRUE(d.Rewind());
    }
  }
}

TEST_F(VideoTest, AOneSecondClipLoopsThroughTheVideoEvent) {
  UseManualClock();
  ZVideoTexture* video = Show(ClipPath("bars.mkv"));
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(video->HasDecoderThread());
  EXPECT_TRUE(log.messages.empty());

  // Media time 0 is the clock at the open, however late the thread starts.
  // 30 pictures at 33.3 ms; the last one (0.967 s) shows for its 33.3 ms,
  // so at 1.0 s the clip has not quite ended.
  Play(1.0, {video});
  EXPECT_EQ(video->Loops(), 0);
  EXPECT_EQ(video->PendingEndEvents(), 0);
  // The frame at 0 is dropped, then every second one is taken (66 ms).
  const int firstRun = video->FramesTaken();
  EXPECT_EQ(firstRun, 14);

  // The end is posted; an event of another video is not this one's.
  clock.AdvanceSeconds(0.05);
  ASSERT_TRUE(WaitUntil([&] { return video->DecoderSettled(clock.Counter()) && video->PendingEndEvents() == 1; }));
  engine->textureManager->DispatchVideoEvents((video->GetEventId() + 1) % 32768);
  EXPECT_EQ(video->Loops(), 0);
  ASSERT_EQ(PumpMessages(), 1);
  EXPECT_EQ(video->Loops(), 1);

  // The second run starts at the rewind (1.05 s) and ends at about 2.05 s.
  Play(0.95, {video});
  EXPECT_EQ(video->Loops(), 1);
  Play(0.1, {video});
  EXPECT_EQ(video->Loops(), 2);
  EXPECT_EQ(video->FramesTaken(), 2 * firstRun);
}

TEST_F(VideoTest, AnEndEventRefusedByAFullQueueIsPostedAgain) {
  UseManualClock();
  ZVideoTexture* video = Show(ClipPath("bars.mkv"));
  ASSERT_NE(video, nullptr);
  while (plat::PostWindowMessage(nullptr, plat::WM_USER)) {
  }
  clock.AdvanceSeconds(1.1);
  // The decoder reaches the end while the queue is full: its event is
  // refused. The queue holds only its own messages, so the end is not among
  // them, and nothing has looped.
  ASSERT_TRUE(WaitUntil([&] { return video->DecoderSettled(clock.Counter()) && video->PendingEndEvents() == 1; }));
  EXPECT_FALSE(plat::PostWindowMessage(nullptr, plat::WM_USER)) << "the queue took the end event";
  EXPECT_EQ(video->Loops(), 0);
  // Once the queue has room, the end is offered again and the video loops,
  // once.
  EXPECT_TRUE(WaitUntil([&] {
    PumpMessages();
    return video->Loops() == 1;
  }));
  ASSERT_TRUE(WaitUntil([&] { return video->DecoderSettled(clock.Counter()); }));
  PumpMessages();
  EXPECT_EQ(video->Loops(), 1);
  EXPECT_EQ(video->PendingEndEvents(), 0);
}

TEST_F(VideoTest, UploadsTheFrameAndHoldsStillWhilePaused) {
  vtest::GlContext gl(64, 64);
  ASSERT_TRUE(gl.Ok()) << gl.Error();
  engine->glContext = gl.Handle();
  UseManualClock();
  ZVideoTexture* video = Show(ClipPath("bars.mkv"));
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->GetTextureId(), -1);
  const auto readBack = [&] {
    std::vector<uint8_t> tex(ZVideoTexture::kFrameBytes);
    glBindTexture(GL_TEXTURE_2D, video->GetTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, tex.data());
    return tex;
  };
  EXPECT_TRUE(readBack() == std::vector<uint8_t>(ZVideoTexture::kFrameBytes, 0)) << "black until a frame";

  Play(0.1, {video});
  ASSERT_EQ(video->FramesTaken(), 1);
  engine->textureManager->Update(0.0f);
  EXPECT_EQ(video->FramesUploaded(), 1);
  EXPECT_FALSE(video->IsUploadPending());
  EXPECT_TRUE(readBack() == video->CopyFrameBuffer());

  // Paused: the next draw pauses the decoder; nothing is taken or uploaded.
  engine->pause = 1;
  video->Bind();
  EXPECT_EQ(video->GetState(), ZVideoTexture::State::Paused);
  Play(0.5, {video});
  engine->textureManager->Update(0.0f);
  EXPECT_EQ(video->FramesTaken(), 1);
  EXPECT_EQ(video->FramesUploaded(), 1);

  // Resumed: the media clock goes on where it stopped.
  engine->pause = 0;
  video->Bind();
  EXPECT_EQ(video->GetState(), ZVideoTexture::State::Running);
  Play(0.1, {video});
  const int afterResume = video->FramesTaken();
  EXPECT_GE(afterResume, 2);
  engine->textureManager->Update(0.0f);
  EXPECT_EQ(video->FramesUploaded(), 2);
  EXPECT_TRUE(readBack() == video->CopyFrameBuffer());

  // Paused again without a draw: the decoder runs on, its frames are
  // dropped.
  engine->guiPause = 1;
  Play(0.2, {video});
  EXPECT_EQ(video->FramesTaken(), afterResume);
  engine->guiPause = 0;
  Play(0.1, {video});
  EXPECT_GT(video->FramesTaken(), afterResume);
}

TEST_F(VideoTest, FilesThatCannotBeOpenedAreReportedOncePerLoad) {
  const std::string missing = (dir.Path() / "missing.avi").string();
  const std::string empty = dir.Write("empty.avi", std::string()).string();
  // Sparse files: one byte over the limit, and one whose size taken in 32
  // bits would be 100 bytes.
  const auto sparse = [&](const char* leaf, int64_t size) {
    const std::string path = dir.Write(leaf, std::string()).string();
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  };
  const std::string tooLarge = sparse("large.avi", ZVideoTexture::kMaxFileSize + 1);
  const std::string wraps = sparse("wraps.avi", (int64_t{1} << 32) + 100);
  struct Case {
    std::string path;
    std::u16string text;
  };
  const std::u16string sizeText = u"\nVideo file size is too large.\nLimit is 2GB.";
  const Case cases[] = {
      {missing, u"\nFailed To Open Video Stream.\nFile may be missing, or file size may be too large."},
      {empty, sizeText},
      {tooLarge, sizeText},
      {wraps, sizeText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    log.messages.clear();
    ZVideoTexture video(engine.get(), nullptr);
    EXPECT_FALSE(video.Open(W(c.path), 1));
    EXPECT_TRUE(video.IsGraphReleased());
    EXPECT_EQ(plat::GetCursorShape(), plat::CursorShape::Arrow) << "the wait cursor stayed";
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].caption, u"Video Error");
    EXPECT_EQ(log.messages[0].text, u"File: " + W(c.path) + c.text);
  }

  // A second part naming the missing file in the same load: nothing more;
  // after the reset it shows again.
  log.messages.clear();
  EXPECT_EQ(Show(missing), nullptr);
  EXPECT_EQ(Show(missing), nullptr);
  EXPECT_TRUE(log.messages.empty());
  engine->Reset();
  EXPECT_EQ(Show(missing), nullptr);
  EXPECT_EQ(log.messages.size(), 1u);

  // Relative names are under the textures folder.
  log.messages.clear();
  engine->texturesFolder = W(dir.Path().string()) + u"/";
  ZVideoTexture relative(engine.get(), nullptr);
  EXPECT_FALSE(relative.Open(u"gone.avi", 0));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text.substr(0, 6 + engine->texturesFolder.size()), u"File: " + engine->texturesFolder);
  EXPECT_EQ(relative.GetRequestedName(), u"gone.avi");
}

TEST_F(VideoTest, OpeningAgainEndsThePlayingVideoFirst) {
  ZVideoTexture* video = Show(ClipPath("bars_tone.mkv"));
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return video->FramesTaken() >= 1; }));
  EXPECT_FALSE(video->Open(W((dir.Path() / "missing.avi").string()), 1));
  EXPECT_FALSE(video->HasDecoderThread());
  EXPECT_TRUE(video->IsGraphReleased());
  ASSERT_TRUE(video->Open(W(ClipPath("bars.mkv")), 1));
  EXPECT_TRUE(video->HasDecoderThread());
  EXPECT_FALSE(video->IsFrameReady()) << "the new video starts black";
  EXPECT_TRUE(WaitUntil([&] { return video->IsFrameReady(); }));
}

// A WAV file: a container FFmpeg reads, without a picture.
std::string SoundOnlyFile() {
  std::string wav = "RIFF";
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i)));
  };
  const auto u16 = [&](uint16_t v) {
    wav.push_back(char(v));
    wav.push_back(char(v >> 8));
  };
  u32(36 + 2000);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  wav += "data";
  u32(2000);
  wav.append(2000, '\0');
  return wav;
}

TEST_F(VideoTest, FilesThatCannotPlayOpenBlackWithTheDecodersMessage) {
  const std::string clip = vtest::ReadAll(ClipPath("bars.mkv"));
  std::string garbage(3000, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919u) >> 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string text;  // empty: opens and plays
  };
  const Case cases[] = {
      {"garbage.avi", garbage, u"Could not render Video."},
      {"sound.wav", SoundOnlyFile(), u"Could not retrieve media type."},
      {"header_only.mkv", clip.substr(0, 200), u"Could not render Video."},
      {"half.mkv", clip.substr(0, clip.size() / 2), u""},
      // A play list naming the good clip: the demuxer may open no other file.
      {"list.m3u8",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + ClipPath("bars.mkv") + "\n#EXT-X-ENDLIST\n",
       u"Could not render Video."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    const std::string path = dir.Write(c.name, c.bytes).string();
    ZVideoTexture* video = Show(path);
    ASSERT_NE(video, nullptr) << "the open stands";
    EXPECT_EQ(plat::GetCursorShape(), plat::CursorShape::Arrow) << "the wait cursor stayed";
    if (c.text.empty()) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_TRUE(video->HasDecoderThread());
      ASSERT_TRUE(WaitUntil([&] { return PumpMessages() > 0; })) << "a cut file still ends";
    } else {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.messages[0].caption, u"Video Error");
      EXPECT_EQ(log.messages[0].text, c.text);
      EXPECT_TRUE(video->IsGraphReleased());
      EXPECT_FALSE(video->HasDecoderThread());
      video->UploadFrame();
      video->Bind();
      video->HandleGraphEvents(video->GetEventId());
      EXPECT_TRUE(video->CopyFrameBuffer() == std::vector<uint8_t>(ZVideoTexture::kFrameBytes, 0));
    }
  }
  // Graph failures show each time.
  log.messages.clear();
  Show(dir.Write("garbage.avi", garbage).string());
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(VideoTest, TheSoundTrackPlaysOnTheNullDevice) {
  engine->soundManager = new ZSoundManager(engine.get());
  ASSERT_NE(engine->soundManager->GetDevice(), nullptr);
  ZVideoTexture* video = Show(ClipPath("bars_tone.mkv"));
  ASSERT_NE(video, nullptr);
  const ALuint source = video->SoundSource();
  ASSERT_NE(source, 0u);
  EXPECT_TRUE(WaitUntil([&] {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }));
  EXPECT_TRUE(WaitUntil([&] { return video->FramesTaken() >= 2; }));
}

TEST_F(VideoTest, WithoutADeviceThePictureStillAdvances) {
  ZVideoTexture* video = Show(ClipPath("bars_tone.mkv"));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->SoundSource(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return video->FramesTaken() >= 2; }));
}

TEST_F(VideoTest, OpenAndDestroyWhileDecoding) {
  engine->soundManager = new ZSoundManager(engine.get());
  // The manual clock decides what the threads are doing when their parts
  // die: waiting for the next picture, or (the clock moved on) scaling a
  // frame into the buffer. 200 videos in batches of ten that run side by
  // side.
  UseManualClock();
  for (int batch = 0; batch < 20; ++batch) {
    std::vector<std::unique_ptr<ZObject>> parts;
    for (int i = 0; i < 10; ++i) {
      parts.push_back(std::make_unique<ZObject>(engine.get()));
      ZObject* part = parts.back().get();
      part->videoTexture = new ZVideoTexture(engine.get(), part);
      ASSERT_TRUE(part->videoTexture->Open(W(ClipPath(i % 2 ? "bars_tone.mkv" : "bars.mkv")), 1));
      engine->textureManager->AddVideoObject(part);
    }
    if (batch % 4 == 1) clock.AdvanceMs(70);
    if (batch % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(batch % 3 * 2));
    engine->textureManager->Update(0.0f);
  }
  EXPECT_TRUE(engine->textureManager->VideoObjects().empty()) << "each video delisted its part";
}

}  // namespace
