// The objects of each level hold no instruction of a higher level: a plain or
// SSE2 processor must never meet an SSE3, SSSE3 or SSE4.1 instruction, and no
// level (nor the level-independent code) any instruction beyond SSE4.1, even
// when the whole build is configured with -march=native.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::set<std::string> kSse3 = {"addsubps", "addsubpd", "haddps",  "haddpd",   "hsubps",
                                     "hsubpd",   "lddqu",    "movddup", "movshdup", "movsldup",
                                     "fisttp",   "fisttps",  "fisttpl", "fisttpll", "monitor",
                                     "mwait"};
const std::set<std::string> kSsse3 = {"pabsb",  "pabsw",  "pabsd",   "palignr",   "phaddw",
                                      "phaddd", "phaddsw", "phsubw", "phsubd",    "phsubsw",
                                      "pmaddubsw", "pmulhrsw", "pshufb", "psignb", "psignw",
                                      "psignd"};
const std::set<std::string> kSse41 = {
    "blendpd",  "blendps",  "blendvpd", "blendvps", "dppd",     "dpps",     "extractps",
    "insertps", "movntdqa", "mpsadbw",  "packusdw", "pblendvb", "pblendw",  "pcmpeqq",
    "pextrb",   "pextrd",   "pextrq",   "phminposuw", "pinsrb", "pinsrd",   "pinsrq",
    "pmaxsb",   "pmaxsd",   "pmaxud",   "pmaxuw",   "pminsb",   "pminsd",   "pminud",
    "pminuw",   "pmovsxbw", "pmovsxbd", "pmovsxbq", "pmovsxwd", "pmovsxwq", "pmovsxdq",
    "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq", "pmovzxdq", "pmuldq",
    "pmulld",   "ptest",    "roundpd",  "roundps",  "roundsd",  "roundss"};
// SSE4.2, and the bit-manipulation, ABM, MOVBE, ADX and SSE4a instructions
// that no level may use: a -march that names them (native, for one) must
// not reach the library.
const std::set<std::string> kAbove = {
    "pcmpestri", "pcmpestrm", "pcmpistri", "pcmpistrm", "pcmpgtq", "crc32",  "crc32b", "crc32l",
    "crc32q",    "crc32w",    "popcnt",    "lzcnt",     "tzcnt",   "andn",   "bextr",  "blsi",
    "blsmsk",    "blsr",      "bzhi",      "pdep",      "pext",    "mulx",   "rorx",   "sarx",
    "shlx",      "shrx",      "movbe",     "adcx",      "adox",    "extrq",  "insertq", "movntss",
    "movntsd"};

// The level an instruction needs beyond SSE2, or 0.
int LevelOf(const std::string& m) {
  if (kSse3.count(m)) return 2;
  if (kSsse3.count(m)) return 3;
  if (kSse41.count(m)) return 4;
  if (kAbove.count(m)) return 5;
  // VEX and EVEX encodings (AVX and later) all start with 'v'.
  if (m.size() > 1 && m[0] == 'v' && m != "verr" && m != "verw") return 5;
  return 0;
}

// Mnemonics of the instructions in an object file, each once, with how
// often it occurs. The disassembly runs to a million lines: read it without
// building a string per line.
std::map<std::string, size_t> Mnemonics(const std::string& object) {
  std::map<std::string, size_t> out;
  const std::string cmd = "objdump -d --no-show-raw-insn '" + object + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  static const std::set<std::string> prefixes = {"rep", "repz", "repnz", "repe", "repne", "lock",
                                                 "data16", "cs", "ds", "notrack", "bnd", "addr32"};
  std::string w;
  while (fgets(line, sizeof line, p) != nullptr) {
    const char* q = std::strstr(line, ":\t");
    if (q == nullptr) continue;
    q += 2;
    for (;;) {
      while (*q == ' ' || *q == '\t') ++q;
      const char* e = q;
      while (*e != '\0' && *e != ' ' && *e != '\t' && *e != '\n') ++e;
      w.assign(q, e);
      if (w.empty() || !prefixes.count(w)) break;
      q = e;
    }
    if (!w.empty()) ++out[w];
  }
  pclose(p);
  return out;
}

// Weak (mergeable) symbols of each object: the linker keeps one copy of
// each, possibly the copy of another level. One nm call for all the objects
// (nm's start-up is most of its time); it heads each object's list with the
// object's path and a colon.
std::map<std::string, std::vector<std::string>> WeakSymbols(const std::vector<std::string>& objects) {
  std::map<std::string, std::vector<std::string>> out;
  std::string cmd = "nm -C";
  for (const std::string& o : objects) {
    cmd += " '" + o + "'";
    out[o];
  }
  cmd += " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  std::vector<std::string>* current = objects.size() == 1 ? &out[objects[0]] : nullptr;
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == ':' && out.count(s.substr(0, s.size() - 1))) {
      current = &out[s.substr(0, s.size() - 1)];
      continue;
    }
    if (current && s.size() > 19 && (s[17] == 'W' || s[17] == 'V')) current->push_back(s.substr(19));
  }
  pclose(p);
  return out;
}

TEST(LevelBuild, MnemonicsBeyondTheLevelsAreKnown) {
  for (const char* m : {"sarx", "shlx", "andn", "tzcnt", "lzcnt", "popcnt", "movbe", "vaddps"})
    EXPECT_EQ(LevelOf(m), 5) << m;
  for (const char* m : {"pshufb", "palignr"}) EXPECT_EQ(LevelOf(m), 3) << m;
  for (const char* m : {"sar", "shl", "bsf", "bsr", "mov", "cvttps2dq"}) EXPECT_EQ(LevelOf(m), 0) << m;
}

TEST(LevelBuild, LowerLevelsHoldNoHigherInstructions) {
  if (std::system("objdump --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no objdump";
  std::ifstream list(std::string(VELMORA_BINARY_DIR) + "/resample_level_objects.txt");
  ASSERT_TRUE(list.good());
  std::map<int, std::set<std::string>> seen;
  int levels = 0;
  bool common = false;
  for (std::string row; std::getline(list, row);) {
    if (row.empty()) continue;
    // "c": the level-independent objects, held to the plain level.
    const bool isCommon = row[0] == 'c';
    const int level = isCommon ? 0 : row[0] - '0';
    std::stringstream objectList(row.substr(2));
    std::vector<std::string> objects;
    for (std::string obj; std::getline(objectList, obj, '|');) objects.push_back(obj);
    const auto weak = WeakSymbols(objects);
    int files = 0;
    size_t instructions = 0;
    for (const std::string& obj : objects) {
      ++files;
      const auto mnemonics = Mnemonics(obj);
      for (const auto& [m, count] : mnemonics) instructions += count;
      // Inline or template code shared by name across levels would let the
      // linker hand a lower level a higher level's copy: everything mergeable
      // must live in the level's own namespace.
      // The level-independent objects may not share inline code either: a
      // copy of a library template from code built with other flags could
      // stand in for theirs.
      const std::string own =
          isCommon ? "resample::" : "resample::l" + std::to_string(level) + "::";
      for (const std::string& sym : weak.at(obj)) {
        if (sym.rfind("DW.ref.", 0) == 0) continue;  // unwinder data, no code
        EXPECT_NE(sym.find(own), std::string::npos) << "shared symbol " << sym << " in " << obj;
      }
      for (const auto& [m, count] : mnemonics) {
        if (!isCommon) seen[level].insert(m);
        EXPECT_LE(LevelOf(m), level) << m << " in level " << row[0] << " object " << obj;
      }
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(instructions, 0u) << "level " << row[0];  // a table-only object may have none
    if (isCommon)
      common = true;
    else
      ++levels;
  }
  EXPECT_TRUE(common);
  EXPECT_EQ(levels, 5);
  // The flags reach the compiler: the SSE3 copy uses its unaligned load and
  // the SSSE3 copy its byte-shifted join.
  EXPECT_TRUE(seen[2].count("lddqu"));
  EXPECT_TRUE(seen[3].count("palignr"));
  EXPECT_TRUE(seen[4].count("palignr"));
}

}  // namespace
