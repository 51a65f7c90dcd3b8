// The WAV header reader and the cutting of sample data into chunks, without
// OpenAL.
#include <AL/al.h>
#include <gtest/gtest.h>

#include "media/sound.h"
#include "support/test_support.h"
#include "wav_files.h"

using vtest::MakeWav;
using vtest::WavSpec;

namespace {

ZWavStatus Read(const std::string& image, ZWavFormat& format) {
  ZWavSource source;
  source.UseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  return ReadWavHeader(source, format);
}

}  // namespace

TEST(WavChunks, ChunkAndBufferCounts) {
  struct Case {
    uint32_t data;
    uint32_t frame;
    uint32_t chunk;
    int32_t buffers;
  };
  const Case cases[] = {
      {1000, 2, 512, 2},        // the last buffer takes the rest
      {1024, 2, 512, 3},        // data a multiple of the chunk: one empty buffer
      {262144, 2, 131072, 3},   //
      {100000, 2, 65536, 2},    //
      {6, 4, 4, 2},             // one stereo frame and a half
      {2, 2, 2, 2},             // halving gives 1 byte: raised to a frame
      {3, 4, 4, 1},             // less than a frame
      {0, 2, 262144, 1},        //
      {1, 2, 262144, 1},        //
      {262145, 2, 262144, 2},   // above the largest chunk: kept whole
      {10000000, 2, 262144, 8}, // at most eight buffers
      {1000, 3, 510, 2},        // 8-bit three-byte frames are not a thing, but chunks stay whole
  };
  for (const Case& c : cases) {
    const ZChunkPlan plan = PlanChunks(c.data, c.frame);
    EXPECT_EQ(plan.chunk, c.chunk) << c.data << " bytes, frame " << c.frame;
    EXPECT_EQ(plan.bufferCount, c.buffers) << c.data << " bytes, frame " << c.frame;
    EXPECT_EQ(plan.chunk % c.frame, 0u);
  }
}

TEST(WavHeader, AcceptedHeaders) {
  struct Case {
    WavSpec spec;
    int32_t alFormat;
    uint32_t header;
    uint32_t frame;
  };
  const Case cases[] = {
      {{1, 1, 22050, 8, 100}, AL_FORMAT_MONO8, 44, 1},
      {{1, 1, 22050, 16, 100}, AL_FORMAT_MONO16, 44, 2},
      {{1, 2, 22050, 8, 100}, AL_FORMAT_STEREO8, 44, 2},
      {{1, 2, 22050, 16, 100}, AL_FORMAT_STEREO16, 44, 4},
      {{1, 1, 8000, 16, 100, 'f'}, AL_FORMAT_MONO16, 56, 2},
  };
  for (const Case& c : cases) {
    ZWavFormat f;
    ASSERT_EQ(Read(MakeWav(c.spec), f), ZWavStatus::Ok);
    EXPECT_EQ(f.alFormat, c.alFormat);
    EXPECT_EQ(f.headerSize, c.header);
    EXPECT_EQ(f.frameBytes, c.frame);
    EXPECT_EQ(f.sampleRate, c.spec.rate);
    EXPECT_EQ(f.dataSize, 100u);
  }
}

TEST(WavHeader, FactChunkDataStartsAtByte56) {
  WavSpec spec{1, 1, 8000, 8, 4, 'f'};
  std::string image = MakeWav(spec);
  image.replace(56, 4, "ABCD");
  ZWavSource source;
  source.UseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  ZWavFormat f;
  ASSERT_EQ(ReadWavHeader(source, f), ZWavStatus::Ok);
  ASSERT_TRUE(source.Seek(f.headerSize));
  uint8_t got[8] = {};
  EXPECT_EQ(source.Read(got, sizeof got), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "ABCD");
}

TEST(WavHeader, RefusedHeaders) {
  struct Case {
    const char* what;
    std::string image;
    ZWavStatus status;
  };
  WavSpec compressed{3, 1, 8000, 16, 8};
  WavSpec list{1, 1, 8000, 16, 8, 'L'};
  WavSpec fourChannels{1, 4, 8000, 16, 8};
  WavSpec noChannels{1, 0, 8000, 16, 8};
  WavSpec bits24{1, 1, 8000, 24, 9};
  WavSpec bits0{1, 1, 8000, 0, 8};
  WavSpec fact{1, 1, 8000, 16, 0, 'f'};
  const std::string full = MakeWav(WavSpec{1, 1, 8000, 16, 8});
  const Case cases[] = {
      {"format 3", MakeWav(compressed), ZWavStatus::Compressed},
      {"LIST chunk", MakeWav(list), ZWavStatus::Unsupported},
      {"4 channels", MakeWav(fourChannels), ZWavStatus::Unsupported},
      {"0 channels", MakeWav(noChannels), ZWavStatus::Unsupported},
      {"24 bits", MakeWav(bits24), ZWavStatus::Unsupported},
      {"0 bits", MakeWav(bits0), ZWavStatus::Unsupported},
      {"30 bytes", full.substr(0, 30), ZWavStatus::Unsupported},
      {"43 bytes", full.substr(0, 43), ZWavStatus::Unsupported},
      {"fact header cut at 50", MakeWav(fact).substr(0, 50), ZWavStatus::Unsupported},
      {"empty", std::string(), ZWavStatus::Unsupported},
  };
  for (const Case& c : cases) {
    ZWavFormat f;
    EXPECT_EQ(Read(c.image, f), c.status) << c.what;
  }
  EXPECT_EQ(WavStatusMessage(ZWavStatus::Compressed), u"Compressed wav files are unsupported!");
  EXPECT_EQ(WavStatusMessage(ZWavStatus::Unsupported), u"Unsupported wav file type!");
}

TEST(WavHeader, DataSizeBeyondTheFileIsCutToIt) {
  struct Case {
    int64_t declared;
    uint32_t present;
    uint32_t expected;
  };
  const Case cases[] = {{1000, 10, 10}, {0xffffffff, 3, 3}, {5, 10, 5}, {10, 0, 0}};
  for (const Case& c : cases) {
    WavSpec spec{1, 1, 8000, 16, c.present};
    spec.declared = c.declared;
    ZWavFormat f;
    ASSERT_EQ(Read(MakeWav(spec), f), ZWavStatus::Ok);
    EXPECT_EQ(f.dataSize, c.expected) << c.declared;
  }
}

TEST(WavHeader, FileAndImageReadTheSame) {
  vtest::TempDir dir;
  WavSpec spec{1, 2, 11025, 16, 40};
  spec.declared = 4000;
  const auto path = dir.Write("a.wav", MakeWav(spec));
  ZWavSource file;
  ASSERT_TRUE(file.OpenFile(plat::Utf8ToUtf16(path.string())));
  ZWavFormat f;
  ASSERT_EQ(ReadWavHeader(file, f), ZWavStatus::Ok);
  EXPECT_EQ(f.dataSize, 40u);
  EXPECT_EQ(f.alFormat, AL_FORMAT_STEREO16);
  ZWavSource missing;
  EXPECT_FALSE(missing.OpenFile(plat::Utf8ToUtf16((dir.Path() / "none.wav").string())));
}

TEST(WavChunks, ReaderHandsOutWholeFramesUntilTheDataIsUsedUp) {
  struct Case {
    WavSpec spec;
    std::vector<uint32_t> takes;  // what each Take gives, then 0 for good
  };
  const Case cases[] = {
      {{1, 1, 8000, 16, 1000}, {512, 488}},
      {{1, 1, 8000, 16, 1024}, {512, 512}},
      {{1, 2, 8000, 16, 6}, {4}},        // the half frame at the end is dropped
      {{1, 2, 8000, 16, 3}, {}},         // less than a frame
      {{1, 1, 8000, 8, 1}, {1}},         // one 8-bit frame
      {{1, 1, 8000, 16, 0}, {}},
      {{1, 2, 8000, 8, 2001}, {1024, 976}},
  };
  for (const Case& c : cases) {
    const std::string image = MakeWav(c.spec);
    ZWavSource source;
    source.UseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    ZWavFormat f;
    ASSERT_EQ(ReadWavHeader(source, f), ZWavStatus::Ok);
    const ZChunkPlan plan = PlanChunks(f.dataSize, f.frameBytes);
    std::vector<uint8_t> buffer(plan.chunk);
    ZChunkReader reader(source, f, plan, buffer.data());
    std::vector<uint32_t> got;
    for (int i = 0; i < 20 && !reader.UsedUp(); ++i) got.push_back(reader.Take());
    EXPECT_TRUE(reader.UsedUp()) << c.spec.dataBytes;
    EXPECT_EQ(got, c.takes) << c.spec.dataBytes;
    EXPECT_EQ(reader.Take(), 0u);
  }
}
