// Runs that need another OpenAL backend than the null one. OpenAL Soft reads
// its backend settings once per process, so each runs this program again
// with its own settings and only the named case.
#include <AL/al.h>

#include <cstdlib>
#include <filesystem>

#include "actor/actor_event.h"
#include "sound_fixture.h"
#include "support/test_support.h"
#include "wav_files.h"

namespace {

const char kChildVariable[] = "VELMORA_SOUND_BACKEND_CASE";

bool IsChild(const char* name) {
  const char* v = std::getenv(kChildVariable);
  return v && std::string(v) == name;
}

vtest::CommandResult RunChild(const std::string& env, const char* testName) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return vtest::RunCommand(env + " " + kChildVariable + "=" + testName + " '" + self +
                           "' --gtest_filter=SoundBackendChild." + testName + " 2>&1");
}

}  // namespace

// In the child: no backend can open, so the manager reports once and every
// operation goes on silently.
TEST(SoundBackendChild, NoDevice) {
  if (!IsChild("NoDevice")) GTEST_SKIP() << "runs only as a child of SoundBackend.NoDevice";
  vtest::MessageLog log;
  ZEngine engine;
  engine.soundManager = new ZSoundManager(&engine);
  ZSoundManager& m = *engine.soundManager;
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"");
  EXPECT_EQ(log.messages[0].text, u"Could not open audio device.");
  EXPECT_EQ(m.GetDevice(), nullptr);
  EXPECT_TRUE(m.RegisterSound(u"a", u"a.wav"));
  EXPECT_TRUE(m.RegisterSound(u"a", u"a.wav"));
  EXPECT_TRUE(m.RegisterAmbientSound(u"b", u"b.wav"));
  EXPECT_TRUE(m.AddRegionForNewSounds(0, 10, 10, 0));
  EXPECT_TRUE(m.SetSoundFalloff(u"a", 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(m.FindSound(u"a"), nullptr);
  EXPECT_FALSE(m.HasRegion(u"r"));
  ZSoundParams p;
  p.soundName = u"a";
  EXPECT_EQ(m.PlayActorSound(p, nullptr, 1, false), nullptr);
  engine.soundStartGate = 1;
  m.Update();
  m.Clear();
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST(SoundBackend, NoDevice) {
  const auto r = RunChild("ALSOFT_DRIVERS=no-such-backend", "NoDevice");
  EXPECT_TRUE(r.exited && r.status == 0) << r.stderrText;
}

// In the child: the wave backend writes the mix to a file.
TEST(SoundBackendChild, WaveOutput) {
  if (!IsChild("WaveOutput")) GTEST_SKIP() << "runs only as a child of SoundBackend.WaveOutput";
  const std::string out = std::getenv("VELMORA_SOUND_WAVE_FILE");
  {
    vtest::MessageLog log;
    ZEngine engine;
    engine.soundManager = new ZSoundManager(&engine);
    ASSERT_NE(engine.soundManager->GetDevice(), nullptr);
    const auto image = vtest::Bytes(vtest::MakeWav(vtest::WavSpec{1, 1, 44100, 16, 44100, 'd', -1, 440.0}));
    ZSound sound(&engine, u"tone", u"", &image);
    ASSERT_EQ(sound.Play(), 0);
    EXPECT_TRUE(vtest::WaitUntil([&] { return sound.IsFinished(); }));
    engine.soundManager->Update();
    EXPECT_TRUE(log.messages.empty());
  }
  // The device is closed: the file is complete.
  const std::string wav = vtest::ReadAll(out);
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  int peak = 0;
  for (size_t i = data + 8; i + 1 < wav.size(); i += 2) {
    const int v = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8));
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 1000) << "the tone should be heard";
}

TEST(SoundBackend, WaveOutputIsNotSilent) {
  vtest::TempDir dir;
  const auto wav = dir.Path() / "mix.wav";
  const auto conf = dir.Write("alsoft.conf", "[general]\nsample-type=int16\nchannels=stereo\n[wave]\nfile=" +
                                                 wav.string() + "\n");
  const auto r = RunChild("ALSOFT_DRIVERS=wave ALSOFT_CONF='" + conf.string() + "' VELMORA_SOUND_WAVE_FILE='" +
                              wav.string() + "'",
                          "WaveOutput");
  EXPECT_TRUE(r.exited && r.status == 0) << r.stderrText;
}
