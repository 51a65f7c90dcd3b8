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
      {"LIST chunk and no data", MakeWav(list), ZWavStatus::Unsupported},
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

namespace {

using vtest::ExtensibleBody;
using vtest::FmtBody;
using vtest::Riff;
using vtest::RiffChunk;

// What a play of the image hands to OpenAL: every chunk the reader gives,
// read once from memory (a cached sound) and once from a file (a streamed
// one); both must agree.
struct Played {
  ZWavStatus status = ZWavStatus::Unsupported;
  ZWavFormat format;
  std::string bytes;
};

Played PlayFrom(ZWavSource& source) {
  Played p;
  p.status = ReadWavHeader(source, p.format);
  if (p.status != ZWavStatus::Ok) return p;
  const ZChunkPlan plan = PlanChunks(p.format.dataSize, p.format.frameBytes);
  std::vector<uint8_t> buffer(plan.chunk);
  ZChunkReader reader(source, p.format, plan, buffer.data());
  for (int i = 0; i < 1000 && !reader.UsedUp(); ++i) {
    const uint32_t n = reader.Take();
    p.bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return p;
}

Played PlayImageAndFile(const std::string& image) {
  ZWavSource memory;
  memory.UseImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  const Played fromMemory = PlayFrom(memory);
  vtest::TempDir dir;
  const auto path = dir.Write("s.wav", image);
  ZWavSource file;
  EXPECT_TRUE(file.OpenFile(plat::Utf8ToUtf16(path.string())));
  const Played fromFile = PlayFrom(file);
  EXPECT_EQ(fromFile.status, fromMemory.status);
  EXPECT_EQ(fromFile.format.headerSize, fromMemory.format.headerSize);
  EXPECT_EQ(fromFile.format.dataSize, fromMemory.format.dataSize);
  EXPECT_EQ(fromFile.bytes, fromMemory.bytes) << "the cached and the streamed sound differ";
  return fromMemory;
}

// Sample bytes no header byte could be mistaken for.
std::string Samples(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + seed * 101 + 11) & 0xff);
  return s;
}

std::string InfoList(const std::string& title) {
  std::string name(4, '\0');
  std::string text = title + '\0';
  vtest::Put32(name, 0, static_cast<uint32_t>(text.size()));
  if (text.size() % 2) text += '\0';
  return "INFOINAM" + name + text;
}

}  // namespace

TEST(WavHeader, ChunksAreFoundWhereverTheyLie) {
  const std::string pcm16 = Samples(20, 1);
  const std::string pcm8 = Samples(11, 2);  // an odd size: the chunk gets its pad
  const std::string fmt16 = FmtBody(1, 1, 22050, 16);
  const std::string fmt8 = FmtBody(1, 1, 11025, 8);
  const std::string fact(4, '\x0a');
  const std::string silence98(98, '\0');
  const std::string silence100(100, '\0');
  struct Case {
    const char* what;
    std::string image;
    ZWavStatus status;
    std::string pcm;       // what plays
    uint32_t header = 0;   // where it starts (0: not checked)
    int32_t alFormat = AL_FORMAT_MONO16;
  };
  const Case cases[] = {
      {"data at byte 36", Riff({{"fmt ", fmt16}, {"data", pcm16}}), ZWavStatus::Ok, pcm16, 44},
      {"fact chunk first", Riff({{"fmt ", fmt16}, {"fact", fact}, {"data", pcm16}}), ZWavStatus::Ok, pcm16, 56},
      {"LIST before data", Riff({{"fmt ", fmt16}, {"LIST", InfoList("Bell")}, {"data", pcm16}}), ZWavStatus::Ok,
       pcm16, 70},
      {"JUNK first", Riff({{"JUNK", std::string(28, '\0')}, {"fmt ", fmt16}, {"data", pcm16}}), ZWavStatus::Ok,
       pcm16, 80},
      {"18-byte format", Riff({{"fmt ", FmtBody(1, 1, 22050, 16, 0)}, {"data", pcm16}}), ZWavStatus::Ok, pcm16, 46},
      {"EXTENSIBLE, PCM", Riff({{"fmt ", ExtensibleBody(2, 22050, 16, 1)}, {"data", pcm16}}), ZWavStatus::Ok, pcm16,
       68, AL_FORMAT_STEREO16},
      {"EXTENSIBLE, 8-bit PCM, fact", Riff({{"fmt ", ExtensibleBody(1, 22050, 8, 1)}, {"fact", fact}, {"data", pcm8}}),
       ZWavStatus::Ok, pcm8, 80, AL_FORMAT_MONO8},
      {"odd chunk with its pad", Riff({{"fmt ", fmt16}, {"note", "abcde"}, {"data", pcm16}}), ZWavStatus::Ok, pcm16,
       58},
      {"LIST after data", Riff({{"fmt ", fmt16}, {"data", pcm16}, {"LIST", InfoList("Bell")}}), ZWavStatus::Ok,
       pcm16, 44},
      {"odd 8-bit data, then LIST", Riff({{"fmt ", fmt8}, {"data", pcm8}, {"LIST", InfoList("Bells")}}),
       ZWavStatus::Ok, pcm8, 44, AL_FORMAT_MONO8},
      {"data size past the file", Riff({{"fmt ", fmt16}, {"data", pcm16, 4000}}), ZWavStatus::Ok, pcm16, 44},
      {"data size 0xFFFFFFFF", Riff({{"fmt ", fmt16}, {"LIST", InfoList("x")}, {"data", pcm16, 0xFFFFFFFF}}),
       ZWavStatus::Ok, pcm16},
      {"format under another id, data at byte 36", Riff({{"FMT ", fmt16}, {"data", pcm16}}), ZWavStatus::Ok, pcm16,
       44},
      {"no data chunk", Riff({{"fmt ", fmt16}, {"LIST", InfoList("Bell")}}), ZWavStatus::Unsupported, ""},
      // Walked to the end without a data chunk: no samples, whatever lies
      // at byte 36 (the fixed layout would take "fact" or any "d..." id).
      {"fact and LIST, no data chunk", Riff({{"fmt ", fmt16}, {"fact", fact}, {"LIST", InfoList("Bell")}}),
       ZWavStatus::Unsupported, ""},
      {"disp, no data chunk", Riff({{"fmt ", fmt16}, {"disp", pcm16}}), ZWavStatus::Unsupported, ""},
      {"disp of odd size without its pad, no data chunk", Riff({{"fmt ", fmt16}, {"disp", "abcde", -1, false}}),
       ZWavStatus::Unsupported, ""},
      {"disp, no data chunk, 7 bytes after it", Riff({{"fmt ", fmt16}, {"disp", pcm16}}) + "1234567",
       ZWavStatus::Unsupported, ""},
      // Chunks that do not walk: the fixed layout reads them as before.
      {"format chunk size too large, data at byte 36", Riff({{"fmt ", fmt16, 18}, {"data", pcm16}}), ZWavStatus::Ok,
       pcm16, 44},
      {"format chunk size too large, fact at byte 36",
       Riff({{"fmt ", fmt16, 18}, {"fact", fact}, {"data", pcm16}}), ZWavStatus::Ok, pcm16, 56},
      // A wrong format chunk size over silence: the walk lands in the data
      // chunk's header and steps through the zero samples to the end (at
      // exactly the end, or short of it by less than a chunk header), no
      // data chunk met; the fixed layout's data chunk at byte 36, or its
      // fact chunk there and data chunk at 48, is taken.
      {"format chunk size too large over silence walked to the end", Riff({{"fmt ", fmt16, 18}, {"data", silence98}}),
       ZWavStatus::Ok, silence98, 44},
      {"format chunk size too large over silence walked near the end",
       Riff({{"fmt ", fmt16, 18}, {"data", silence100}}), ZWavStatus::Ok, silence100, 44},
      {"format chunk size 30 over fact and silence", Riff({{"fmt ", fmt16, 30}, {"fact", fact}, {"data", silence98}}),
       ZWavStatus::Ok, silence98, 56},
      // ... but nothing else at byte 36 is read as data.
      {"format chunk size too large over disp and silence", Riff({{"fmt ", fmt16, 18}, {"disp", silence98}}),
       ZWavStatus::Unsupported, ""},
      {"format chunk size 30 over fact, LIST of silence", Riff({{"fmt ", fmt16, 30}, {"fact", fact}, {"LIST", silence98}}),
       ZWavStatus::Unsupported, ""},
      {"no format chunk", Riff({{"LIST", InfoList("Bell")}, {"data", pcm16}}), ZWavStatus::Unsupported, ""},
      {"chunk size past the file", Riff({{"fmt ", fmt16}, {"LIST", InfoList("Bell"), 1000}, {"data", pcm16}}),
       ZWavStatus::Unsupported, ""},
      {"chunk size 0xFFFFFFFF", Riff({{"fmt ", fmt16}, {"LIST", InfoList("Bell"), 0xFFFFFFFF}, {"data", pcm16}}),
       ZWavStatus::Unsupported, ""},
      {"format chunk of 14 bytes", Riff({{"fmt ", fmt16.substr(0, 14)}, {"data", pcm16}}), ZWavStatus::Unsupported,
       ""},
      {"format chunk cut by the end", Riff({{"fmt ", fmt16}}).substr(0, 30), ZWavStatus::Unsupported, ""},
      {"EXTENSIBLE, float", Riff({{"fmt ", ExtensibleBody(1, 22050, 32, 3)}, {"data", pcm16}}),
       ZWavStatus::Compressed, ""},
      {"EXTENSIBLE without its extension", Riff({{"fmt ", FmtBody(0xFFFE, 1, 22050, 16)}, {"data", pcm16}}),
       ZWavStatus::Compressed, ""},
      {"EXTENSIBLE, 24-bit PCM", Riff({{"fmt ", ExtensibleBody(1, 22050, 24, 1)}, {"data", Samples(21, 3)}}),
       ZWavStatus::Unsupported, ""},
      {"A-law", Riff({{"fmt ", FmtBody(6, 1, 8000, 8, 0)}, {"fact", fact}, {"data", pcm8}}), ZWavStatus::Compressed,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Played p = PlayImageAndFile(c.image);
    ASSERT_EQ(p.status, c.status);
    if (c.status != ZWavStatus::Ok) continue;
    EXPECT_EQ(p.bytes, c.pcm);
    EXPECT_EQ(p.format.alFormat, c.alFormat);
    if (c.header) {
      EXPECT_EQ(p.format.headerSize, c.header);
    }
  }
}

// Files other tools write: each holds the same known samples, which must be
// exactly what plays.
TEST(WavHeader, FilesOtherToolsWrite) {
  std::string s16;
  for (int i = 0; i < 50; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 977 % 65536 - 32768);
    s16 += static_cast<char>(v & 0xff);
    s16 += static_cast<char>(v >> 8);
  }
  std::string u8;
  for (int i = 0; i < 51; ++i) u8 += static_cast<char>(i * 37 % 256);
  const std::string silence(98, '\0');
  struct Case {
    const char* file;
    ZWavStatus status;
    const std::string* pcm;
    int32_t alFormat;
    uint32_t rate;
  };
  const Case cases[] = {
      {"python_wave.wav", ZWavStatus::Ok, &s16, AL_FORMAT_MONO16, 8000},
      {"python_wave_stereo.wav", ZWavStatus::Ok, &s16, AL_FORMAT_STEREO16, 8000},
      {"sox_u8_odd.wav", ZWavStatus::Ok, &u8, AL_FORMAT_MONO8, 8000},
      {"ffmpeg_list.wav", ZWavStatus::Ok, &s16, AL_FORMAT_MONO16, 8000},            // LIST before data
      {"ffmpeg_u8_odd.wav", ZWavStatus::Ok, &u8, AL_FORMAT_MONO8, 8000},            // and an odd data chunk
      {"ffmpeg_pipe.wav", ZWavStatus::Ok, &s16, AL_FORMAT_MONO16, 8000},            // sizes 0xFFFFFFFF
      {"ffmpeg_rf64.wav", ZWavStatus::Ok, &s16, AL_FORMAT_MONO16, 8000},            // ds64 first
      {"ffmpeg_extensible.wav", ZWavStatus::Ok, &s16, AL_FORMAT_STEREO16, 96000},   //
      {"ffmpeg_extensible_u8.wav", ZWavStatus::Ok, &u8, AL_FORMAT_MONO8, 96000},    //
      {"ffmpeg_alaw.wav", ZWavStatus::Compressed, nullptr, 0, 0},
      {"ffmpeg_float.wav", ZWavStatus::Compressed, nullptr, 0, 0},  // EXTENSIBLE, float
      {"ffmpeg_s24.wav", ZWavStatus::Unsupported, nullptr, 0, 0},   // EXTENSIBLE, 24-bit PCM
      {"sox_alaw.wav", ZWavStatus::Compressed, nullptr, 0, 0},
      {"sox_adpcm.wav", ZWavStatus::Compressed, nullptr, 0, 0},
      {"python_wave_disp.wav", ZWavStatus::Unsupported, nullptr, 0, 0},  // "fmt ", then "disp", no data
      // A format chunk size of 18 over a 16-byte body, silence as data: the
      // walk meets no data chunk, the one at byte 36 plays.
      {"python_wave_silence_fmt18.wav", ZWavStatus::Ok, &silence, AL_FORMAT_MONO16, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Played p = PlayImageAndFile(vtest::ReadAll(std::string(VELMORA_SOURCE_DIR) + "/tests/sound/data/" + c.file));
    ASSERT_EQ(p.status, c.status);
    if (c.status != ZWavStatus::Ok) continue;
    EXPECT_EQ(p.bytes, *c.pcm);
    EXPECT_EQ(p.format.alFormat, c.alFormat);
    EXPECT_EQ(p.format.sampleRate, c.rate);
  }
}
