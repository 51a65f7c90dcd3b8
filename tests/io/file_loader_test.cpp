#include "foundation/io/file_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "message_log.h"
#include "support/test_support.h"

using vtest::W;

namespace {

ZString PathOf(const std::filesystem::path& p) { return W(p.string()); }

struct EncodingCase {
  const char* what;
  std::string bytes;
  std::u16string text;
};

}  // namespace

TEST(FileLoader, DecodesEachEncodingToTerminatedText) {
  // Every non-zero byte value, over several of the widening's 4096-byte
  // blocks and ending inside one.
  std::string longAnsi;
  std::u16string longText;
  for (int i = 0; i < 3 * 4096 + 17; ++i) {
    const unsigned char b = static_cast<unsigned char>(1 + i % 255);
    longAnsi.push_back(static_cast<char>(b));
    longText.push_back(static_cast<char16_t>(b));
  }
  const EncodingCase cases[] = {
      {"ansi over several blocks", longAnsi, longText},
      {"ansi over several blocks, ends at trailing zero bytes", longAnsi.substr(0, 9000) + std::string(5000, '\0'),
       longText.substr(0, 9000)},
      {"utf-16le with mark", std::string("\xFF\xFE" "A\0\xE9\0\xAC\x20", 8), u"A\u00E9\u20AC"},
      {"utf-16le, trailing odd byte dropped", std::string("\xFF\xFE\x41", 3), u""},
      {"utf-16le with an embedded zero unit", std::string("\xFF\xFE" "a\0\0\0b\0", 8), std::u16string(u"a\0b", 3)},
      {"two bytes FF FE then more are utf-16", std::string("\xFF\xFE\x41\x00", 4), u"A"},
      {"utf-16be with mark", std::string("\xFE\xFF" "\0A\0\xE9\x20\xAC\xD8\x3D\xDE\x00", 12),
       u"A\u00E9\u20AC\U0001F600"},
      {"utf-16be, trailing odd byte dropped", std::string("\xFE\xFF\0a\0", 5), u"a"},
      {"utf-16be with an embedded zero unit", std::string("\xFE\xFF\0a\0\0\0b", 8), std::u16string(u"a\0b", 3)},
      {"one byte is ansi", "x", u"x"},
      {"utf-8 with mark", "\xEF\xBB\xBF" "a", u"a"},
      {"utf-8 multi-byte", "\xEF\xBB\xBF" "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"ansi high bytes are latin-1", "caf\xE9\x80\xFF", u"caf\u00E9\u0080\u00FF"},
      {"ansi ends at a zero byte that only zero bytes follow", std::string("ab\0\0\0", 5), u"ab"},
      {"ansi ends at a zero byte that a line end follows", std::string("ab\0\r\n", 5), u"ab"},
      // The zero in one widening block, the blanks and line ends after it
      // over the next.
      {"ansi ends at a zero byte that blanks and line ends follow over blocks",
       longAnsi.substr(0, 4090) + std::string(1, '\0') + std::string(5000, ' ') + "\t\r\n\n",
       longText.substr(0, 4090)},
      {"a text of zero bytes is empty", std::string(4, '\0'), u""},
      {"utf-8 with mark keeps a zero byte inside", std::string("\xEF\xBB\xBF" "a\0b", 6), std::u16string(u"a\0b", 3)},
  };
  vtest::TempDir tmp;
  vtest::RecordingFunnel log;
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = tmp.Write("f.txt", c.bytes);
    ZFileLoader loader(&log);
    ZChar* text = nullptr;
    ASSERT_EQ(loader.ReadTextFile(PathOf(path), &text, true), 0);
    ASSERT_EQ(text, loader.Text());
    EXPECT_EQ(std::u16string(text, loader.TextLength()), c.text);
    EXPECT_EQ(text[loader.TextLength()], 0);
    EXPECT_EQ(loader.Size(), static_cast<int64_t>(c.bytes.size()));
  }
  EXPECT_TRUE(log.messages.empty());
}

// 8-bit text without a mark: UTF-8 when the whole text (up to its first zero
// byte) is well-formed UTF-8 holding a byte beyond ASCII, else one unit per
// byte as a Latin-1 file has always read. Read one unit per byte on
// request, the same text follows when its reader asks for it.
TEST(FileLoader, EightBitTextWithoutAMarkIsUtf8WhenItIsWellFormed) {
  // A sequence across the widening's 4096-byte blocks, its first byte the
  // text's first beyond ASCII; and a long well-formed text whose one broken
  // byte lies blocks later.
  std::string across(8191, 'a');
  across += "\xC3\xBC" "b";
  std::u16string acrossText(8191, u'a');
  acrossText += u"\u00FCb";
  std::string lateBreak = "\xC3\xBC" + std::string(12000, 'x') + "\xFF";
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;  // empty: one unit per byte (up to a zero byte)
  } cases[] = {
      {"two-byte letters", "w\xC3\xA4rme \xC3\xBC\r\n", u"w\u00E4rme \u00FC\r\n"},
      {"three-byte letters", "\xE2\x80\x93 \xE2\x82\xAC", u"\u2013 \u20AC"},
      {"four bytes make a surrogate pair", "\xF0\x9F\x98\x80.png", u"\U0001F600.png"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"the smallest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", u"\u0080\u0800\U00010000"},
      {"a mark inside the text is a character", "a\xEF\xBB\xBF" "b\xC3\xBC", u"a\uFEFFb\u00FC"},
      {"a sequence across blocks", across, acrossText},
      {"ends at zero bytes that only zero bytes follow", std::string("\xC3\xBC\0\0", 4), u"\u00FC"},
      {"ascii alone", "plain.png\r\n", u"plain.png\r\n"},
      {"latin-1", "w\xE4rme \xFC", {}},
      {"latin-1 that starts like a sequence", "\xC3" "a", {}},
      {"two-byte overlong", "\xC0\xAF", {}},
      {"two-byte overlong of C1", "\xC1\xBF", {}},
      {"three-byte overlong", "\xE0\x80\xAF", {}},
      {"four-byte overlong", "\xF0\x80\x80\xAF", {}},
      {"first surrogate", "\xED\xA0\x80", {}},
      {"last surrogate", "\xED\xBF\xBF", {}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {}},
      {"lead byte F5", "\xF5\x80\x80\x80", {}},
      {"five-byte form", "\xF8\x88\x80\x80\x80", {}},
      {"bytes FE and FF", "\xC3\xBC\xFE", {}},
      {"a lone continuation byte", "\xC3\xBC\x80", {}},
      {"cut off at the end", "\xC3\xBC\xE2\x82", {}},
      {"cut off before ascii", "\xF0\x9F\x98" "a", {}},
      {"cut off before a zero byte", std::string("\xC3\xBC\xC3\0", 4), {}},
      {"well-formed but for one byte far on", lateBreak, {}},
  };
  vtest::TempDir tmp;
  vtest::RecordingFunnel log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ZString path = PathOf(tmp.Write("f.txt", c.bytes));
    std::u16string perByte;
    for (char b : c.bytes) {
      if (b == 0) break;
      perByte.push_back(static_cast<unsigned char>(b));
    }
    const std::u16string expected = c.text.empty() ? perByte : c.text;
    ZFileLoader loader(&log);
    ZChar* text = nullptr;
    ASSERT_EQ(loader.ReadTextFile(path, &text, true), 0);
    EXPECT_EQ(std::u16string(text, loader.TextLength()), expected);
    EXPECT_EQ(text[loader.TextLength()], 0);
    EXPECT_EQ(loader.Size(), static_cast<int64_t>(c.bytes.size()));
    EXPECT_FALSE(loader.ReadEightBitAsText());  // read as text already

    ASSERT_EQ(loader.ReadTextFile(path, &text, true, true, ZFileLoader::EightBit::kBytes), 0);
    EXPECT_EQ(std::u16string(text, loader.TextLength()), perByte);
    EXPECT_EQ(loader.ReadEightBitAsText(), expected != perByte);
    EXPECT_EQ(loader.Text(), text);
    EXPECT_EQ(std::u16string(text, loader.TextLength()), expected);
    EXPECT_EQ(text[loader.TextLength()], 0);
    EXPECT_FALSE(loader.ReadEightBitAsText());  // once per read
  }
  EXPECT_TRUE(log.messages.empty());

  // Only the text last read counts: after a file with a mark, or bytes read
  // as bytes, there is nothing to read again.
  const ZString utf8 = PathOf(tmp.Write("utf8.txt", "\xC3\xBC"));
  ZFileLoader loader(&log);
  ASSERT_EQ(loader.ReadTextFile(utf8, nullptr, false, true, ZFileLoader::EightBit::kBytes), 0);
  ASSERT_EQ(loader.ReadTextFile(PathOf(tmp.Write("mark.txt", std::string("\xFF\xFE\xC3\x00\xBC\x00", 6))), nullptr,
                                false, true, ZFileLoader::EightBit::kBytes),
            0);
  EXPECT_FALSE(loader.ReadEightBitAsText());
  EXPECT_EQ(std::u16string(loader.Text(), loader.TextLength()), u"\u00C3\u00BC");
  ASSERT_EQ(loader.ReadTextFile(utf8, nullptr, false, true, ZFileLoader::EightBit::kBytes), 0);
  ASSERT_EQ(loader.ReadBinaryFile(utf8, nullptr, false), 0);
  EXPECT_EQ(loader.Bytes()[0], 0xC3);
  EXPECT_TRUE(loader.ReadEightBitAsText());  // the text is the loader's other buffer
  EXPECT_EQ(std::u16string(loader.Text(), loader.TextLength()), u"\u00FC");
  loader.FreeBuffers();
  EXPECT_FALSE(loader.ReadEightBitAsText());
}

// A name read from a text names the file the author sees, whatever the
// encoding the text was saved in, in any case of its letters (the resolver
// folds Latin-1 letters too); a text that is not well-formed UTF-8 is read
// byte for byte, so its UTF-8 name names nothing, as it always has.
TEST(FileLoader, ANameReadFromTextFindsTheFileItNames) {
  vtest::TempDir tmp;
  tmp.Write("J\xC3\xBCrgen/w\xC3\xA4rme.png", "x");
  const struct {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"utf-8 without a mark", "J\xC3\xBCrgen\\w\xC3\xA4rme.png", true},
      {"utf-8 with a mark", "\xEF\xBB\xBFJ\xC3\xBCrgen\\w\xC3\xA4rme.png", true},
      {"utf-16 with a mark", std::string("\xFF\xFEJ\0\xFC\0r\0g\0e\0n\0\\\0w\0\xE4\0r\0m\0e\0.\0p\0n\0g\0", 34), true},
      {"latin-1", "J\xFCrgen\\w\xE4rme.png", true},
      {"utf-8 in capitals", "J\xC3\x9CRGEN\\W\xC3\x84RME.PNG", true},
      {"latin-1 in capitals", "J\xDCRGEN\\W\xC4RME.PNG", true},
      {"utf-8 with a latin-1 byte after it", "J\xC3\xBCrgen\\w\xC3\xA4rme.png\r\n\xB7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZFileLoader loader(nullptr);
    ASSERT_EQ(loader.ReadTextFile(PathOf(tmp.Write("name.txt", c.bytes)), nullptr, false), 0);
    std::u16string name(loader.Text(), loader.TextLength());
    name = name.substr(0, name.find(u'\r'));
    EXPECT_EQ(FileExists(PathOf(tmp.Path()) + u"\\" + name, false), c.found) << plat::Utf16ToUtf8(name);
  }
}

TEST(FileLoader, FailuresReportWhenAskedAndKeepThePreviousText) {
  vtest::TempDir tmp;
  vtest::RecordingFunnel log;
  const ZString good = PathOf(tmp.Write("good.txt", "kept"));
  const ZString empty = PathOf(tmp.Write("empty.txt", ""));
  // A byte-order mark with nothing after it is an empty file too.
  const ZString utf16Mark = PathOf(tmp.Write("utf16 mark.txt", "\xFF\xFE"));
  const ZString utf8Mark = PathOf(tmp.Write("utf8 mark.txt", "\xEF\xBB\xBF"));
  const ZString utf16BeMark = PathOf(tmp.Write("utf16be mark.txt", "\xFE\xFF"));
  const ZString folder = PathOf(tmp.MakeDir("folder.txt"));
  const ZString missing = PathOf(tmp.Path() / "missing.txt");

  ZFileLoader loader(&log);
  ZChar* text = nullptr;
  ASSERT_EQ(loader.ReadTextFile(good, &text, true), 0);
  ZChar* const kept = text;

  using Why = ZFileLoader::Failure;
  struct Failure {
    ZString path;
    std::u16string message;
    Why why;
    bool binaryFails;  // a mark alone is two or three bytes to the binary read
  } failures[] = {
      {missing, u"File not found: " + missing, Why::kNotFound, true},
      {empty, u"File is empty: " + empty, Why::kEmpty, true},
      {utf16Mark, u"File is empty: " + utf16Mark, Why::kEmpty, false},
      {utf8Mark, u"File is empty: " + utf8Mark, Why::kEmpty, false},
      {utf16BeMark, u"File is empty: " + utf16BeMark, Why::kEmpty, false},
      {folder, u"Error opening file: " + folder, Why::kCannotOpen, true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(plat::Utf16ToUtf8(f.path));
    log.messages.clear();
    ZChar* out = nullptr;
    EXPECT_EQ(loader.ReadTextFile(f.path, &out, true), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(loader.LastFailure(), f.why);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"File Error");
    EXPECT_EQ(log.LastText(), f.message);
    // Silent when not asked; the result is the same, and the failure can be
    // named afterwards in the same words.
    log.messages.clear();
    EXPECT_EQ(loader.ReadTextFile(f.path, &out, false), 1);
    EXPECT_TRUE(log.messages.empty());
    loader.ReportFailure(loader.LastFailure(), f.path);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastText(), f.message);
    log.messages.clear();
    uint8_t* bytes = nullptr;
    EXPECT_EQ(loader.ReadBinaryFile(f.path, &bytes, false), f.binaryFails ? 1 : 0);
    EXPECT_TRUE(log.messages.empty());
  }
  EXPECT_EQ(loader.Text(), kept);
  EXPECT_EQ(std::u16string(loader.Text()), u"kept");
  EXPECT_EQ(loader.Path(), folder);
  ASSERT_EQ(loader.ReadTextFile(good, &text, true), 0);
  EXPECT_EQ(loader.LastFailure(), Why::kNone);
}

// 8-bit text with a zero byte amid it is UTF-16 saved without its mark:
// named with its path and the encodings that are read, asked or not,
// instead of being read up to its first zero. Read as bytes (a binary-form
// model's slots hold zeros) it still ends at the zero.
TEST(FileLoader, ZeroBytesAmidEightBitTextAreNamedNotReadUpToTheZero) {
  vtest::TempDir tmp;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"utf-16le without a mark", std::string("f\0u\0l\0l\0\r\0\n\0", 12)},
      {"utf-16be without a mark", std::string("\0f\0u\0l\0l", 8)},
      {"one zero byte far into a long text", std::string(9000, 'a') + std::string(1, '\0') + "b"},
      {"zero bytes, then text", std::string("\0\0\0x", 4)},
      {"a zero byte, a line end, then a line", std::string("fullscreenoff\0\r\nendscript\r\n", 27)},
      {"a zero byte, blanks over blocks, then text", "a" + std::string(1, '\0') + std::string(9000, ' ') + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ZString path = PathOf(tmp.Write("f.txt", c.bytes));
    for (const bool show : {true, false}) {
      vtest::RecordingFunnel log;
      ZFileLoader loader(&log);
      ASSERT_EQ(loader.ReadTextFile(PathOf(tmp.Write("kept.txt", "kept")), nullptr, false), 0);
      ZChar* text = nullptr;
      EXPECT_EQ(loader.ReadTextFile(path, &text, show), 1);
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(loader.LastFailure(), ZFileLoader::Failure::kUnreadableEncoding);
      EXPECT_EQ(std::u16string(loader.Text()), u"kept");
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.LastCaption(), u"File Error");
      EXPECT_EQ(log.LastText(), u"File holds zero bytes amid its text, as UTF-16 saved without its byte-order "
                                u"mark does: " + path +
                                    u"\nText is read as UTF-8, as Latin-1, or as UTF-16 with its byte-order mark "
                                    u"(FF FE or FE FF).");
      // Shown when it happened: naming the failure again adds nothing.
      loader.ReportFailure(loader.LastFailure(), path);
      EXPECT_EQ(log.messages.size(), 1u);
    }
    vtest::RecordingFunnel log;
    ZFileLoader loader(&log);
    ASSERT_EQ(loader.ReadTextFile(path, nullptr, true, true, ZFileLoader::EightBit::kBytes), 0);
    EXPECT_EQ(std::u16string(loader.Text(), loader.TextLength()),
              plat::Utf8ToUtf16(std::string(c.bytes.c_str())));
    EXPECT_TRUE(log.messages.empty());
  }
}

TEST(FileLoader, FindsFilesWhateverTheCaseOfTheProgramsPath) {
  vtest::TempDir tmp;
  tmp.Write("Level/Scripts/Intro.TXT", "hello");
  ZString path = PathOf(tmp.Path()) + u"\\level\\scripts\\intro.txt";
  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  ASSERT_EQ(loader.ReadTextFile(path, &text, false), 0);
  EXPECT_EQ(std::u16string(text), u"hello");
  int32_t size = -1;
  EXPECT_EQ(QueryFileSize(path, size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(QueryFileSize(path + u"x", size), 1);
  EXPECT_EQ(size, 5);
}

TEST(FileLoader, BinaryReadKeepsBytesAndDetectsEncodings) {
  vtest::TempDir tmp;
  const std::string raw("\x01\x00\xFF\xFE", 4);
  const ZString path = PathOf(tmp.Write("raw.vws", raw));
  ZFileLoader loader(nullptr);
  uint8_t* bytes = nullptr;
  ASSERT_EQ(loader.ReadBinaryFile(path, &bytes, false), 0);
  EXPECT_EQ(loader.Size(), 4);
  EXPECT_EQ(std::memcmp(bytes, raw.data(), 4), 0);

  EXPECT_EQ(loader.DetectEncoding(PathOf(tmp.Write("a", "\xFF\xFE\x41")), false), 1);
  EXPECT_EQ(loader.DetectEncoding(PathOf(tmp.Write("b", "\xEF\xBB\xBF")), false), 2);
  EXPECT_EQ(loader.DetectEncoding(PathOf(tmp.Write("c", "\xFF\xFE")), false), 0);
  EXPECT_EQ(loader.DetectEncoding(PathOf(tmp.Write("d", std::string("\xFE\xFF\0", 3))), false), 3);
  EXPECT_EQ(loader.DetectEncoding(PathOf(tmp.Path() / "none"), false), 0);
  EXPECT_FALSE(loader.IsOpen());
}

TEST(FileLoader, WritesWithAndWithoutMark) {
  vtest::TempDir tmp;
  tmp.MakeDir("Saved");
  vtest::RecordingFunnel log;
  {
    ZFileLoader loader(&log);
    // The folder is found whatever its case; the new leaf keeps its own.
    ASSERT_EQ(loader.OpenForWrite(PathOf(tmp.Path()) + u"\\saved\\Log.txt", true), 0);
    loader.Write("a\0b\0", 4);
    loader.Write("c\0", 2);
    EXPECT_EQ(loader.BytesWritten(), 8u);
    // The file stays open until Close or the destructor.
  }
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "Saved/Log.txt"), std::string("\xFF\xFE" "a\0b\0c\0", 8));

  ZFileLoader loader(&log);
  EXPECT_TRUE(loader.WriteWholeFile(PathOf(tmp.Path() / "plain.bin"), "xyz", 3, true, false));
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "plain.bin"), "xyz");

  const ZString bad = PathOf(tmp.Path()) + u"\\nofolder\\x.txt";
  EXPECT_EQ(loader.OpenForWrite(bad, false), 1);
  EXPECT_TRUE(log.messages.empty());
  EXPECT_FALSE(loader.WriteWholeFile(bad, "x", 1, true, true));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.LastCaption(), u"File Error");
  EXPECT_EQ(log.LastText(), u"File could not be opened: " + bad);
  // Writing without an open file does nothing.
  loader.Write("x", 1);
}

TEST(FileLoader, ChunkedReading) {
  vtest::TempDir tmp;
  const ZString path = PathOf(tmp.Write("pkg.vxp", "0123456789"));
  ZFileLoader loader(nullptr);
  EXPECT_EQ(loader.ReadChunk(4), nullptr);
  ASSERT_EQ(loader.Open(path), 0);
  EXPECT_EQ(loader.Size(), 10);
  const uint8_t* a = loader.ReadChunk(4);
  ASSERT_EQ(loader.LastChunkSize(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), 4), "0123");
  const uint8_t* b = loader.ReadChunk(100);
  ASSERT_EQ(loader.LastChunkSize(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 6), "456789");
  loader.ReadChunk(SIZE_MAX);  // past the end: nothing to read, nothing huge allocated
  EXPECT_EQ(loader.LastChunkSize(), 0u);
  loader.Close();
  EXPECT_EQ(loader.Open(path + u".missing"), 1);
}

TEST(FileLoader, FileExistsAndHiddenEntries) {
  vtest::TempDir tmp;
  tmp.Write(".hidden", "x");
  tmp.Write("Shown.txt", "x");
  tmp.MakeDir(".folder");
  const ZString root = PathOf(tmp.Path()) + u"\\";
  EXPECT_TRUE(FileExists(root + u".hidden", false));
  EXPECT_FALSE(FileExists(root + u".hidden", true));
  EXPECT_TRUE(FileExists(root + u"shown.TXT", true));
  EXPECT_TRUE(FileExists(root + u".folder", false));
  EXPECT_FALSE(FileExists(root + u".folder", true));
  EXPECT_FALSE(FileExists(root + u"nothing", false));
  EXPECT_FALSE(FileExists(u"", false));
  EXPECT_FALSE(FileExists(root, false));
}

TEST(FileLoader, FindFilesListsSortedDepthFirst) {
  vtest::TempDir tmp;
  tmp.Write("Models/b.zmm", "x");
  tmp.Write("Models/A.ZMM", "x");   // wrong case of the extension
  tmp.Write("Models/a.zmm", "x");
  tmp.Write("Models/.h.zmm", "x");  // hidden file
  tmp.Write("Models/Terrain/t.zmm", "x");
  tmp.Write("Models/Terrain/Deep/d.zmm", "x");
  tmp.Write("Models/.cache/c.zmm", "x");  // hidden folder: still searched
  tmp.Write("Models/c.txt", "x");
  tmp.Write("Models/noext", "x");
  // A folder with the extension is listed (its reader refuses it, as it
  // refuses a pipe), then searched.
  tmp.MakeDir("Models/dir.zmm");
  tmp.Write("Models/dir.zmm/e.zmm", "x");
  const ZString root = PathOf(tmp.Path()) + u"\\models\\";

  std::vector<ZString> list;
  FindFiles(root, u".zmm", list, true);
  const std::vector<ZString> expected = {
      root + u".cache\\c.zmm", root + u"a.zmm", root + u"b.zmm", root + u"dir.zmm", root + u"dir.zmm\\e.zmm",
      root + u"Terrain\\Deep\\d.zmm", root + u"Terrain\\t.zmm",
  };
  EXPECT_EQ(list, expected);

  list = {u"kept"};
  FindFiles(root, u".zmm", false, list);
  EXPECT_EQ(list, (std::vector<ZString>{u"kept", root + u"a.zmm", root + u"b.zmm", root + u"dir.zmm"}));

  list.clear();
  FindFiles(root, u".*", list, false);
  EXPECT_EQ(list, (std::vector<ZString>{root + u"A.ZMM", root + u"a.zmm", root + u"b.zmm", root + u"c.txt",
                                        root + u"dir.zmm"}));

  // A folder given without its separator is searched as if it had one.
  list.clear();
  FindFiles(root + u"terrain", u".zmm", list, false);
  EXPECT_EQ(list, (std::vector<ZString>{root + u"terrain\\t.zmm"}));
  list.clear();
  FindFiles(root + u"nowhere\\", u".zmm", list, true);
  EXPECT_TRUE(list.empty());
}

TEST(FileLoader, FindFilesEndsOnFolderLinksThatLoop) {
  vtest::TempDir tmp;
  tmp.Write("Models/a.zmm", "x");
  tmp.Write("Models/Sub/s.zmm", "x");
  tmp.Write("Shared/x.zmm", "x");
  // Two links back up the tree: followed blindly they would be searched
  // 2^n times over until the path grew too long.
  std::filesystem::create_directory_symlink(tmp.Path() / "Models", tmp.Path() / "Models/Sub/up");
  std::filesystem::create_directory_symlink(tmp.Path() / "Models", tmp.Path() / "Models/Sub/up2");
  // A link to a folder outside the chain is an ordinary folder.
  std::filesystem::create_directory_symlink(tmp.Path() / "Shared", tmp.Path() / "Models/Shared");
  // A folder with the extension reached under two names is listed once.
  tmp.Write("Models/Old.zmm/o.zmm", "x");
  std::filesystem::create_directory_symlink(tmp.Path() / "Models/Old.zmm", tmp.Path() / "Models/Again.zmm");
  const ZString root = PathOf(tmp.Path()) + u"\\models\\";

  std::vector<ZString> list;
  FindFiles(root, u".zmm", list, true);
  EXPECT_EQ(list, (std::vector<ZString>{root + u"a.zmm", root + u"Again.zmm", root + u"Again.zmm\\o.zmm",
                                        root + u"Shared\\x.zmm", root + u"Sub\\s.zmm"}));
}
