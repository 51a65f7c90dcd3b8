// Plays through OpenAL Soft's null device: every play runs on the sound's own
// thread; stopping joins it.
#include <AL/al.h>

#include <thread>

#include "sound_fixture.h"
#include "support/test_support.h"
#include "wav_files.h"

using vtest::Bytes;
using vtest::MakeWav;
using vtest::WaitUntil;
using vtest::WavSpec;

namespace {

// A fast rate keeps the real-time plays short.
constexpr uint32_t kFast = 1000000;

// Adds nothing to the fixture: each test gets a fresh engine and sound manager from SetUp, and
// TearDown destroys them.
class SoundPlayback : public vtest::SoundFixture {};

}  // namespace

// The expected chunk sizes and buffer counts match the PlanChunks cases in the reader tests; for
// example, 1000 bytes of 16-bit mono plan a 512-byte chunk, the reader gives 512 and then 488, and
// that makes two buffers.
TEST_F(SoundPlayback, SmallAndOddFilesPlayToTheEnd) {
  struct Case {
    const char* what;
    WavSpec spec;
    uint32_t chunk;
    int32_t buffers;
  };
  // "1 byte" is less than one 2-byte frame and "6 bytes of stereo" is one 4-byte frame and a half,
  // so these plays hand OpenAL little or nothing and must still end.
  const Case cases[] = {
      {"1000 bytes", {1, 1, kFast, 16, 1000}, 512, 2},
      {"1024 bytes, one buffer left empty", {1, 1, kFast, 16, 1024}, 512, 3},
      {"262144 bytes", {1, 1, kFast, 16, 262144}, 131072, 3},
      {"6 bytes of stereo", {1, 2, kFast, 16, 6}, 4, 2},
      {"no data", {1, 1, kFast, 16, 0}, 262144, 1},
      {"1 byte", {1, 1, kFast, 16, 1}, 262144, 1},
      {"8-bit stereo, odd size", {1, 2, kFast, 8, 2001}, 1024, 2},
  };
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::unique_ptr<ZSound>> sounds;
  // Cached passes the sound the address of the vector itself, so every image is built before the
  // first sound is made; growing images afterwards could move the vectors those addresses point
  // to.
  for (const Case& c : cases) images.push_back(Bytes(MakeWav(c.spec)));
  // All sounds start before any is awaited, so their threads play at the same time.
  for (const auto& image : images) {
    sounds.push_back(Cached(image));
    ASSERT_EQ(sounds.back()->Play(), 0);
  }
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_TRUE(WaitUntil([&] { return sounds[i]->IsFinished(); })) << cases[i].what;
    EXPECT_EQ(sounds[i]->LastChunkSize(), cases[i].chunk) << cases[i].what;
    EXPECT_EQ(sounds[i]->LastBufferCount(), cases[i].buffers) << cases[i].what;
    EXPECT_EQ(sounds[i]->PlaysStarted(), 1) << cases[i].what;
  }
  // Errors from sound threads are shown only at Update, so the log is empty here only if no thread
  // queued one.
  manager->Update();
  EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
}

// Above 262144 bytes the chunk stays at 262144, so 300000 bytes fill one chunk plus a 37856-byte
// rest: two buffers.
TEST_F(SoundPlayback, DiskFileStreamsAndMissingFileFails) {
  vtest::TempDir dir;
  const auto path = dir.Write("a.wav", MakeWav(WavSpec{1, 1, kFast, 16, 300000}));
  // With no image pointer, the sound reads its path from disk.
  ZSound disk(engine.get(), u"a", plat::Utf8ToUtf16(path.string()), nullptr);
  ASSERT_EQ(disk.Play(), 0);
  EXPECT_TRUE(WaitUntil([&] { return disk.IsFinished(); }));
  EXPECT_EQ(disk.LastBufferCount(), 2);

  // A missing file fails inside Play itself: it returns 1 and starts no thread, and Update shows
  // nothing.
  ZSound missing(engine.get(), u"b", plat::Utf8ToUtf16((dir.Path() / "none.wav").string()), nullptr);
  EXPECT_EQ(missing.Play(), 1);
  EXPECT_FALSE(missing.HasThread());
  EXPECT_EQ(missing.Play(), 0) << "it stays marked as playing";
  manager->Update();
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(SoundPlayback, RefusedHeadersReportOnTheUiThreadAtTheNextUpdate) {
  struct Case {
    const char* what;
    std::string image;
    const char16_t* text;
  };
  // Cutting this valid image at 30 bytes leaves a header that ends inside the format fields.
  const std::string good = MakeWav(WavSpec{1, 1, kFast, 16, 8});
  const Case cases[] = {
      {"LIST chunk and no data", MakeWav(WavSpec{1, 1, kFast, 16, 8, 'L'}), u"Unsupported wav file type!"},
      {"fact and LIST chunks and no data",
       vtest::Riff({{"fmt ", vtest::FmtBody(1, 1, kFast, 16)}, {"fact", std::string(4, '\x0a')},
                    {"LIST", "INFOINAM" + std::string("\x06\0\0\0Bells\0", 10)}}),
       u"Unsupported wav file type!"},
      {"format 3", MakeWav(WavSpec{3, 1, kFast, 16, 8}), u"Compressed wav files are unsupported!"},
      {"30 bytes", good.substr(0, 30), u"Unsupported wav file type!"},
      {"4 channels", MakeWav(WavSpec{1, 4, kFast, 16, 8}), u"Unsupported wav file type!"},
  };
  // The test's own thread stands for the UI thread that Update runs on.
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::thread::id> shownOn;
  // The hook records which thread shows each message, as well as the message itself.
  plat::SetMessageHook([&](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult&) {
    shownOn.push_back(std::this_thread::get_id());
    log.messages.push_back({ZString(caption), ZString(text)});
    return true;
  });
  for (const Case& c : cases) {
    log.messages.clear();
    const auto image = Bytes(c.image);
    auto sound = Cached(image);
    ASSERT_EQ(sound->Play(), 0);
    // The thread has ended once Stop returns; its message waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After Stop, the message has been queued but not shown, because it waits for the next Update.
    sound->Stop();
    EXPECT_TRUE(log.messages.empty()) << c.what;
    manager->Update();
    ASSERT_EQ(log.messages.size(), 1u) << c.what;
    EXPECT_EQ(log.messages[0].caption, u"") << c.what;
    EXPECT_EQ(log.messages[0].text, c.text) << c.what;
    // A refused header does not count as finished, which tells a failure apart from a play that
    // reached its end.
    EXPECT_FALSE(sound->IsFinished()) << c.what;
  }
  for (const auto& id : shownOn) EXPECT_EQ(id, ui);
}

// With the fact chunk, the data starts at byte 56, yet 1000 bytes still plan 512-byte chunks.
TEST_F(SoundPlayback, FactChunkFilePlays) {
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 1000, 'f'}));
  auto sound = Cached(image);
  ASSERT_EQ(sound->Play(), 0);
  EXPECT_TRUE(WaitUntil([&] { return sound->IsFinished(); }));
  EXPECT_EQ(sound->LastChunkSize(), 512u);
  manager->Update();
  EXPECT_TRUE(log.messages.empty());
}

// A second play starting shows the loop waited out its 0.2 s interval and began again; Stop then
// ends the loop and marks the sound finished.
TEST_F(SoundPlayback, LoopingRepeatsAfterItsInterval) {
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 2000}));
  auto sound = Cached(image);
  sound->SetLoop(0.2f, 0.0f, 0.0f, false);
  ASSERT_EQ(sound->Play(), 0);
  EXPECT_TRUE(WaitUntil([&] { return sound->PlaysStarted() >= 2; }));
  sound->Stop();
  EXPECT_TRUE(sound->IsFinished());
}

TEST_F(SoundPlayback, LoopingSoundOfNoSamplesPlaysNothingUntilItEnds) {
  // Back to back (interval and jitter 0), each play of no sample frames
  // would end at its first poll and the next start at once. Over a fixed
  // wait such a sound starts no play at all, and a stop or an abort still
  // ends it at once.
  struct Case {
    const char* what;
    WavSpec spec;
    bool abort;
  };
  // The 16-bit cases hold less than one frame, so the reader gives them no bytes at all, the same
  // as no data.
  const Case cases[] = {
      {"no data", {1, 1, kFast, 16, 0}, false},
      {"1 byte of 16-bit", {1, 1, kFast, 16, 1}, false},
      {"3 bytes of 16-bit stereo", {1, 2, kFast, 16, 3}, false},
      {"no data, aborted", {1, 1, kFast, 8, 0}, true},
  };
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::unique_ptr<ZSound>> sounds;
  for (const Case& c : cases) images.push_back(Bytes(MakeWav(c.spec)));
  for (const auto& image : images) {
    sounds.push_back(Cached(image));
    sounds.back()->SetLoop(0.0f, 0.0f, 0.0f, false);
    ASSERT_EQ(sounds.back()->Play(), 0);
  }
  // The fixed wait gives a sound that wrongly started plays time to count one.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (size_t i = 0; i < sounds.size(); ++i) {
    ZSound& s = *sounds[i];
    EXPECT_EQ(s.PlaysStarted(), 0) << cases[i].what;
    EXPECT_TRUE(s.IsRunning()) << cases[i].what;
    // An abort ends the thread without marking the sound finished, while Stop marks it finished.
    if (cases[i].abort) {
      s.SetAbort(true);
      EXPECT_TRUE(WaitUntil([&] { return !s.IsRunning(); })) << cases[i].what;
      EXPECT_FALSE(s.IsFinished()) << cases[i].what;
    } else {
      s.Stop();
      EXPECT_TRUE(s.IsFinished()) << cases[i].what;
    }
    EXPECT_EQ(s.PlaysStarted(), 0) << cases[i].what;
  }
  manager->Update();
  EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
}

// Both sounds are given a 0.5 s delay; only the looping one waits for it before its first play,
// while the one with the last argument true starts at once.
TEST_F(SoundPlayback, DelayHoldsOnlyALoopingSound) {
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 2000}));
  auto looping = Cached(image);
  looping->SetLoop(5.0f, 0.0f, 0.5f, false);
  auto oneShot = Cached(image);
  oneShot->SetLoop(5.0f, 0.0f, 0.5f, true);
  ASSERT_EQ(looping->Play(), 0);
  ASSERT_EQ(oneShot->Play(), 0);
  // Waiting for both conditions means both first plays have happened before their delays are
  // compared.
  EXPECT_TRUE(WaitUntil([&] { return looping->PlaysStarted() == 1 && oneShot->IsFinished(); }));
  EXPECT_GE(looping->FirstPlayDelayMs(), 450);
  EXPECT_LT(oneShot->FirstPlayDelayMs(), 400);
}

// A Play while the sound is playing, and one after it has finished, both return 0 and start
// nothing.
TEST_F(SoundPlayback, SecondPlayDoesNothing) {
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 1000}));
  auto sound = Cached(image);
  ASSERT_EQ(sound->Play(), 0);
  EXPECT_EQ(sound->Play(), 0);
  EXPECT_TRUE(WaitUntil([&] { return sound->IsFinished(); }));
  EXPECT_EQ(sound->Play(), 0);
  // The pause gives a wrongly started second play time to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(sound->PlaysStarted(), 1);
}

// 400000 bytes of 16-bit mono at 8000 Hz are 200000 frames, which take 25 s to play, so the sounds
// are still streaming through every pause below.
TEST_F(SoundPlayback, EnginePausePausesEveryStreamingSource) {
  // Long sounds at a slow rate: they stream for many seconds.
  const auto image = Bytes(MakeWav(WavSpec{1, 1, 8000, 16, 400000}));
  std::vector<std::unique_ptr<ZSound>> sounds;
  for (int i = 0; i < 3; ++i) {
    sounds.push_back(Cached(image));
    ASSERT_EQ(sounds.back()->Play(), 0);
  }
  // A sound with no source reads as state 0, which matches neither AL_PLAYING nor AL_PAUSED.
  auto state = [](const ZSound& s) {
    const ALuint source = s.CurrentSource();
    ALint st = 0;
    if (source) alGetSourcei(source, AL_SOURCE_STATE, &st);
    return st;
  };
  for (auto& s : sounds) EXPECT_TRUE(WaitUntil([&] { return state(*s) == AL_PLAYING; }));
  // Each flag is set and cleared on its own, so either one alone must pause every source and
  // clearing it must resume them.
  for (auto* flag : {&engine->pause, &engine->guiPause}) {
    flag->store(1);
    for (auto& s : sounds) EXPECT_TRUE(WaitUntil([&] { return state(*s) == AL_PAUSED; }));
    flag->store(0);
    for (auto& s : sounds) EXPECT_TRUE(WaitUntil([&] { return state(*s) == AL_PLAYING; }));
  }
  for (auto& s : sounds) {
    s->Stop();
    EXPECT_TRUE(s->IsFinished());
    EXPECT_EQ(s->CurrentSource(), 0u) << "the source is released";
  }
}

// 4000 bytes of 16-bit stereo at 8000 Hz are 1000 frames, or 0.125 s of sound.
TEST_F(SoundPlayback, StopAndDeleteWhilePlayingManyTimes) {
  // Long enough to be streaming when the stop comes, small enough to start
  // quickly.
  const auto image = Bytes(MakeWav(WavSpec{1, 2, 8000, 16, 4000}));
  for (int i = 0; i < 500; ++i) {
    auto sound = Cached(image);
    ASSERT_EQ(sound->Play(), 0);
    sound->Stop();
    EXPECT_TRUE(sound->IsFinished());
  }
  // These sounds are destroyed at the end of each pass while they are still playing, so the
  // destructor must end their threads.
  for (int i = 0; i < 500; ++i) {
    auto sound = Cached(image);
    ASSERT_EQ(sound->Play(), 0);
  }
  manager->Update();
  EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
}

// At most eight buffers are queued, so the ninth chunk is still waiting when the source runs dry.
TEST_F(SoundPlayback, SourceThatRunsDryPlaysOnToTheEnd) {
  // Nine chunks: eight are queued at the start, and the slow poll lets the
  // source play them all and stop before the ninth arrives.
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 9 * 262144}));
  ZSound::SetExtraPollDelay(1500);
  auto sound = Cached(image);
  ASSERT_EQ(sound->Play(), 0);
  const bool finished = WaitUntil([&] { return sound->IsFinished(); });
  // The delay is static, so it is set back before any check; otherwise it would slow every later
  // test.
  ZSound::SetExtraPollDelay(0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(sound->LastBufferCount(), 8);
  // The source stopped for lack of data and was restarted at least once, and this still counts as
  // a single play.
  EXPECT_GE(sound->DryRestarts(), 1);
  EXPECT_EQ(sound->PlaysStarted(), 1);
}

// A paused sound starts its thread at Play but starts no play until it is unpaused.
TEST_F(SoundPlayback, PausedSoundStartsItsThreadAndWaits) {
  const auto image = Bytes(MakeWav(WavSpec{1, 1, kFast, 16, 1000}));
  auto sound = Cached(image);
  sound->SetPaused(true);
  ASSERT_EQ(sound->Play(), 0);
  EXPECT_TRUE(sound->HasThread());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sound->PlaysStarted(), 0);
  sound->SetPaused(false);
  EXPECT_TRUE(WaitUntil([&] { return sound->IsFinished(); }));
  EXPECT_EQ(sound->PlaysStarted(), 1);
}

TEST_F(SoundPlayback, OpenAlRefusalReportsAndReleases) {
  // OpenAL takes no rate of 0.
  const auto image = Bytes(MakeWav(WavSpec{1, 1, 0, 16, 1000}));
  auto sound = Cached(image);
  ASSERT_EQ(sound->Play(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !sound->IsRunning(); }));
  // A refusal from OpenAL leaves the sound unfinished and releases its source.
  EXPECT_FALSE(sound->IsFinished());
  EXPECT_EQ(sound->CurrentSource(), 0u);
  manager->Update();
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"");
  // The text starts with the 12 characters of "alBufferData", so any longer text has OpenAL's own
  // message after it.
  EXPECT_EQ(log.messages[0].text.rfind(u"alBufferData", 0), 0u) << plat::Utf16ToUtf8(log.messages[0].text);
  EXPECT_GT(log.messages[0].text.size(), 12u) << "OpenAL's text follows the call's name";
}

// The expected texts match the statuses the header reader gives for these same files.
TEST_F(SoundPlayback, FilesWithMoreChunksPlayFromDiskAndFromTheCache) {
  struct Case {
    const char* file;
    const char16_t* text;  // null: plays to the end
  };
  const Case cases[] = {
      {"ffmpeg_list.wav", nullptr},
      {"ffmpeg_u8_odd.wav", nullptr},
      {"ffmpeg_pipe.wav", nullptr},
      {"ffmpeg_extensible.wav", nullptr},
      {"ffmpeg_alaw.wav", u"Compressed wav files are unsupported!"},
      {"ffmpeg_s24.wav", u"Unsupported wav file type!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(VELMORA_SOURCE_DIR) + "/tests/sound/data/" + c.file;
    const auto image = Bytes(vtest::ReadAll(path));
    ZSound disk(engine.get(), u"d", plat::Utf8ToUtf16(path), nullptr);
    auto cached = Cached(image);
    // The disk sound and the cached sound go through the same checks.
    for (ZSound* sound : {&disk, cached.get()}) {
      // The log is cleared for each sound, so each message is counted against the sound that
      // caused it.
      log.messages.clear();
      ASSERT_EQ(sound->Play(), 0);
      EXPECT_TRUE(WaitUntil([&] { return !sound->IsRunning(); }));
      manager->Update();
      if (c.text) {
        EXPECT_FALSE(sound->IsFinished());
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].text, c.text);
      } else {
        EXPECT_TRUE(sound->IsFinished());
        EXPECT_EQ(sound->PlaysStarted(), 1);
        EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
      }
    }
  }
}
