#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/output_file.h"
#include "platform/paths.h"

namespace plat {

namespace {

struct Entry {
  std::string name;  // UTF-8 as written
  std::string raw;   // as stored after '='
};

struct Section {
  std::string key;
  std::vector<Entry> values;
};

std::mutex gRegistryMutex;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

bool SameName(const std::string& a, const std::string& b) {
  return EqualsNoCase(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// A hive file is a few lines of settings; anything near this is damage.
constexpr size_t kMaxHiveBytes = size_t{16} << 20;

// Reads a hive. A missing file is an empty hive; a file that is there but
// cannot be read as a regular file (a pipe, a device, a folder, far too big)
// or as text (zero bytes amid it: UTF-16 without its byte-order mark, or a
// zero character amid text with a mark) is empty for reading and sets
// `unreadable`, so that no write replaces it.
// Its text is read by the rule of every text file (UTF-8 with or without a
// mark, UTF-16 with a mark, else Latin-1) and held as UTF-8, the form a
// write gives it: a store read as Latin-1 is written back as UTF-8, with
// the same values.
std::vector<Section> Load(const std::string& file, bool* unreadable = nullptr) {
  std::vector<Section> sections;
  std::string bytes;
  if (!ReadRegularFile(file, bytes, kMaxHiveBytes)) {
    if (unreadable) *unreadable = errno != ENOENT;
    return sections;
  }
  ZString text;
  const bool zeroInside = DecodeText(bytes, text).outcome == DecodedText::Outcome::kZeroInside;
  // A zero unit (UTF-16 or UTF-8 with a mark may hold one) ends the text
  // when nothing but zeros follows it; with more after it the store could
  // not be written back as it reads.
  const size_t zero = text.find(u'\0');
  if (zeroInside || (zero != ZString::npos && text.find_first_not_of(u'\0', zero) != ZString::npos)) {
    if (unreadable) *unreadable = true;
    errno = EILSEQ;  // the reason the caller gives
    return sections;
  }
  if (zero != ZString::npos) text.resize(zero);
  std::istringstream in(Utf16ToUtf8(text));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      sections.push_back(Section{t.substr(1, t.size() - 2), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    // Value text is kept byte for byte after '=' (leading blanks included).
    sections.back().values.push_back(Entry{Trim(line.substr(0, eq)), line.substr(eq + 1)});
  }
  return sections;
}

// Writes a hive whole: a new file takes the store's place only once every
// byte is on the disk, so a write that fails (a full disk, a file-size
// limit) leaves the store byte for byte as it was. False with the store's
// path and the system's reason in `failure`.
bool Save(const std::string& file, const std::vector<Section>& sections, std::string& failure) {
  if (file.empty()) {
    failure = "there is no user store: no home folder is known (HOME)";
    return false;
  }
  std::error_code ec;
  const auto parent = std::filesystem::path(file).parent_path();
  if (!parent.empty() && !std::filesystem::create_directories(parent, ec) && ec) {
    failure = file + ": its folder cannot be made: " + ec.message() + " (nothing was written)";
    return false;
  }
  std::string text;
  for (const Section& s : sections) {
    text += '[' + s.key + "]\n";
    // A line's last CR is its end when read: a value that ends in one keeps
    // it behind a second.
    for (const Entry& e : s.values) text += e.name + '=' + e.raw + (e.raw.ends_with('\r') ? "\r\n" : "\n");
    text += '\n';
  }
  std::string why;
  if (WriteWholeFile(file, text, why)) return true;
  failure = file + ": " + why;
  return false;
}

// Why a store that Load found there but could not read is not written.
std::string Unreadable(const std::string& file, int error) {
  const char* why = error == ENXIO  ? "it is not a regular file"
                    : error == EFBIG ? "it is larger than 16 MiB"
                    : error == EILSEQ ? "zero bytes lie amid its text: UTF-16 saved without its byte-order mark?"
                                     : std::strerror(error);
  return file + ": it cannot be read (" + why + "), and a store that cannot be read is never replaced";
}

Section* FindSection(std::vector<Section>& sections, const std::string& key) {
  for (Section& s : sections)
    if (SameName(s.key, key)) return &s;
  return nullptr;
}

Entry* FindValue(Section& s, const std::string& name) {
  for (Entry& e : s.values)
    if (SameName(e.name, name)) return &e;
  return nullptr;
}

// Looks a value up; fills `raw` when found.
RegStatus Lookup(Hive hive, ZStringView key, ZStringView value, std::string& raw) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  std::vector<Section> sections = Load(RegistryFile(hive));
  Section* s = FindSection(sections, Utf16ToUtf8(key));
  if (!s) return RegStatus::MissingKey;
  Entry* e = FindValue(*s, Utf16ToUtf8(value));
  if (!e) return RegStatus::MissingValue;
  raw = e->raw;
  return RegStatus::Ok;
}

// $HOME, else the home the password database gives this user; empty when
// neither names an absolute folder.
std::string HomeFolder() {
  std::string home = EnvOr("HOME", "");
  if (home.empty()) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty() || home[0] != '/') return {};
  return home;
}

bool IsDword(const std::string& raw) { return raw.rfind("dword:", 0) == 0; }

std::string StringPayload(const std::string& raw) {
  return raw.rfind("string:", 0) == 0 ? raw.substr(7) : raw;
}

// Reads the hive, lets `change` change it (false: nothing to write) and
// writes it back whole. A hive that is there but cannot be read is never
// written: what it holds would be lost.
template <typename Change>
bool Rewrite(Hive hive, Change change, std::string* failure) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  const std::string file = RegistryFile(hive);
  bool unreadable = false;
  std::vector<Section> sections = Load(file, &unreadable);
  const int readError = errno;  // why Load found the hive unreadable
  std::string why;
  if (unreadable) {
    why = Unreadable(file, readError);
  } else {
    if (!change(sections)) return true;
    if (Save(file, sections, why)) return true;
  }
  if (failure) *failure = why;
  return false;
}

bool Write(Hive hive, ZStringView key, ZStringView value, const std::string& raw, std::string* failure) {
  return Rewrite(
      hive,
      [&](std::vector<Section>& sections) {
        Section* s = FindSection(sections, Utf16ToUtf8(key));
        if (!s) {
          sections.push_back(Section{Utf16ToUtf8(key), {}});
          s = &sections.back();
        }
        if (Entry* e = FindValue(*s, Utf16ToUtf8(value))) {
          e->raw = raw;
        } else {
          s->values.push_back(Entry{Utf16ToUtf8(value), raw});
        }
        return true;
      },
      failure);
}

}  // namespace

std::string RegistryFile(Hive hive) {
  if (hive == Hive::LocalMachine) {
    std::string dirs = EnvOr("XDG_CONFIG_DIRS", "/etc/xdg");
    const std::string first = dirs.substr(0, dirs.find(':'));
    return EnvOr("VELMORA_HKLM", (first.empty() ? std::string("/etc/xdg") : first) + "/velmora/system.ini");
  }
  if (const std::string file = EnvOr("VELMORA_HKCU", ""); !file.empty()) return file;
  std::string config = EnvOr("XDG_CONFIG_HOME", "");
  if (config.empty()) {
    // Never the start folder: without HOME the account's home from the
    // password database, and without that no user hive at all.
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/velmora/user.ini";
}

ZString RegValueName(Hive hive, ZStringView key, ZStringView value) {
  return u"the value \"" + ZString(value) + u"\" of [" + ZString(key) + u"] in " + Utf8ToUtf16(RegistryFile(hive));
}

RegStatus RegReadString(Hive hive, ZStringView key, ZStringView value, ZString& out, size_t byteLimit) {
  std::string raw;
  const RegStatus st = Lookup(hive, key, value, raw);
  if (st != RegStatus::Ok) return st;
  if (IsDword(raw)) return RegStatus::WrongType;
  out = Utf8ToUtf16(StringPayload(raw));
  const size_t maxUnits = byteLimit >= 2 ? byteLimit / 2 - 1 : 0;
  if (out.size() > maxUnits) out.resize(maxUnits);
  return RegStatus::Ok;
}

RegStatus RegReadString(Hive hive, ZStringView key, ZStringView value, char16_t* buffer, size_t byteLimit) {
  ZString s;
  const RegStatus st = RegReadString(hive, key, value, s, byteLimit);
  if (byteLimit >= 2) CopyToBuffer(buffer, byteLimit / 2, st == RegStatus::Ok ? ZStringView(s) : ZStringView());
  return st;
}

RegStatus RegReadDword(Hive hive, ZStringView key, ZStringView value, uint32_t& out) {
  std::string raw;
  const RegStatus st = Lookup(hive, key, value, raw);
  if (st != RegStatus::Ok) return st;
  if (!IsDword(raw)) return RegStatus::WrongType;
  char* end = nullptr;
  const unsigned long v = std::strtoul(raw.c_str() + 6, &end, 16);
  if (end == raw.c_str() + 6) return RegStatus::WrongType;
  out = static_cast<uint32_t>(v);
  return RegStatus::Ok;
}

bool RegKeyExists(Hive hive, ZStringView key) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  std::vector<Section> sections = Load(RegistryFile(hive));
  return FindSection(sections, Utf16ToUtf8(key)) != nullptr;
}

bool RegEnsureKey(Hive hive, ZStringView key, std::string* failure) {
  return Rewrite(
      hive,
      [&](std::vector<Section>& sections) {
        if (FindSection(sections, Utf16ToUtf8(key))) return false;
        sections.push_back(Section{Utf16ToUtf8(key), {}});
        return true;
      },
      failure);
}

bool RegWriteString(Hive hive, ZStringView key, ZStringView value, ZStringView data, std::string* failure) {
  std::string raw = Utf16ToUtf8(data);
  // Keep line structure intact: a value is one line.
  for (char& c : raw)
    if (c == '\n' || c == '\r') c = ' ';
  if (IsDword(raw) || raw.rfind("string:", 0) == 0) raw = "string:" + raw;
  return Write(hive, key, value, raw, failure);
}

bool RegWriteDword(Hive hive, ZStringView key, ZStringView value, uint32_t data, std::string* failure) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "dword:%08x", data);
  return Write(hive, key, value, buf, failure);
}

}  // namespace plat
