#include "platform/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/output_file.h"
#include "platform/paths.h"

namespace plat {

namespace {

std::mutex gRegistryMutex;

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

bool SameName(const std::string& a, ZStringView b) { return EqualsNoCase(Utf8ToUtf16(a), b); }

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// A hive file is a few lines of settings; anything near this is damage.
// The most a store is read to, and so the most a write may make it.
constexpr size_t kMaxHiveBytes = size_t{16} << 20;
std::string MaxHiveText() { return std::to_string(kMaxHiveBytes >> 20) + " MiB"; }

// A store as it lies on the disk. A write changes the bytes of one line or
// adds lines, and leaves every other byte where it was: the byte-order
// mark, comments, blank lines, what lies before the first section, values
// in another encoding, and the tail after the text (zero bytes that end
// it, an odd last byte of UTF-16).
struct Store {
  std::string bytes;
  TextEncoding encoding = TextEncoding::kEightBit;
  size_t textBegin = 0;  // after the byte-order mark
  size_t textEnd = 0;    // where the tail begins

  bool Utf16() const { return encoding == TextEncoding::kUtf16Le || encoding == TextEncoding::kUtf16Be; }
  size_t UnitBytes() const { return Utf16() ? 2 : 1; }
  char16_t UnitAt(size_t at) const {
    const auto byte = [&](size_t i) { return static_cast<char16_t>(static_cast<uint8_t>(bytes[i])); };
    if (!Utf16()) return byte(at);
    return encoding == TextEncoding::kUtf16Le ? static_cast<char16_t>(byte(at) | byte(at + 1) << 8)
                                              : static_cast<char16_t>(byte(at) << 8 | byte(at + 1));
  }
  // Where the next unit `unit` lies from `at` on; textEnd when none does.
  size_t Find(size_t at, char16_t unit) const {
    if (!Utf16()) {
      const void* found = std::memchr(bytes.data() + at, unit, textEnd - at);
      return found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : textEnd;
    }
    while (at < textEnd && UnitAt(at) != unit) at += 2;
    return at;
  }
};

bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Sequence seq = DecodeUtf8Sequence(bytes.data() + i, bytes.size() - i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

// The text of the bytes [begin, end) of a store, as UTF-8. A store without
// a mark holds lines that different programs wrote (the programs' own
// values in UTF-8, a comment or a value a person typed in an editor that
// saves Latin-1): each line is read by itself, as UTF-8 where it is
// well-formed UTF-8, else as Latin-1, so that one line cannot change how
// the others read. A store with a mark is read by its mark's encoding.
std::string DecodeLine(const Store& store, size_t begin, size_t end) {
  const std::string_view bytes(store.bytes.data() + begin, end - begin);
  ZString units;
  switch (store.encoding) {
    case TextEncoding::kEightBit:
      if (IsUtf8(bytes)) return std::string(bytes);
      for (const char c : bytes) units += static_cast<char16_t>(static_cast<uint8_t>(c));
      break;
    case TextEncoding::kUtf8:
      units = Utf8ToUtf16(bytes);
      break;
    default:
      for (size_t at = begin; at < end; at += 2) units += store.UnitAt(at);
      break;
  }
  return Utf16ToUtf8(units);
}

// UTF-8 text in the store's encoding: UTF-16 units of the mark's order in a
// UTF-16 store, else UTF-8 (a line of a store without a mark is read as
// UTF-8 where it is, which a line written whole in UTF-8 always is).
std::string Encode(const Store& store, std::string_view utf8) {
  if (!store.Utf16()) return std::string(utf8);
  std::string out;
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    out += store.encoding == TextEncoding::kUtf16Le ? low : high;
    out += store.encoding == TextEncoding::kUtf16Le ? high : low;
  }
  return out;
}

// One line of a store's text, by its bytes. A line ends at LF; a CR just
// before it belongs to its end (a line's last CR is its end: a value that
// ends in a CR is read from a line that ends in CR CR LF), as does a CR
// that ends the text.
struct Line {
  size_t begin = 0;
  size_t contentEnd = 0;  // where its line end begins
  size_t end = 0;         // after its line end
  std::string text;       // what the line says, UTF-8, without its end
};

// Calls `visit` with each line in turn until it returns false. The line's
// text is decoded afresh each time, so that a large store is never held
// twice over.
template <typename Visit>
void ForEachLine(const Store& store, Visit visit) {
  const size_t unit = store.UnitBytes();
  Line line;
  for (size_t at = store.textBegin; at < store.textEnd; at = line.end) {
    const size_t lf = store.Find(at, u'\n');
    line.begin = at;
    line.end = lf < store.textEnd ? lf + unit : lf;
    line.contentEnd = lf > at && store.UnitAt(lf - unit) == u'\r' ? lf - unit : lf;
    line.text = DecodeLine(store, at, line.contentEnd);
    if (!visit(line)) return;
  }
}

// What a line is: a section's header ("[KEY]"), a value ("NAME=VALUE"),
// or anything else (a comment after ';' or '#', a blank line, text without
// '=').
struct Parsed {
  enum class Kind { kOther, kSection, kValue } kind = Kind::kOther;
  std::string name;   // the section's key, or the value's name
  size_t equals = 0;  // where a value's '=' lies in the line
};

Parsed Parse(const std::string& line) {
  Parsed p;
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return p;
  if (t.front() == '[' && t.back() == ']') {
    p.kind = Parsed::Kind::kSection;
    p.name = t.substr(1, t.size() - 2);
    return p;
  }
  p.equals = line.find('=');
  if (p.equals == std::string::npos) return p;
  p.kind = Parsed::Kind::kValue;
  p.name = Trim(std::string_view(line).substr(0, p.equals));
  return p;
}

// Where a key and a value of it lie in a store, as every read finds them:
// the first section of the key's name, and in it the first value of the
// value's name (without regard to case). Values before the first section
// belong to none.
struct Found {
  bool section = false;
  bool value = false;
  Line line;          // the value's line
  size_t equals = 0;  // its '='
  // Where a value added to the section goes: after its last value line,
  // or after its header when it has none.
  size_t addAt = 0;
};

// With no value asked, only the section is looked for.
Found Find(const Store& store, ZStringView key, const ZStringView* value) {
  Found f;
  ForEachLine(store, [&](const Line& line) {
    const Parsed p = Parse(line.text);
    if (p.kind == Parsed::Kind::kSection) {
      if (f.section) return false;  // the section ends here
      if (!SameName(p.name, key)) return true;
      f.section = true;
      f.addAt = line.end;
      return value != nullptr;
    }
    if (p.kind != Parsed::Kind::kValue || !f.section) return true;
    if (SameName(p.name, *value)) {
      f.value = true;
      f.line = line;
      f.equals = p.equals;
      return false;
    }
    f.addAt = line.end;
    return true;
  });
  return f;
}

// Reads a hive. A missing file is an empty hive; a file that is there but
// cannot be read as a regular file (a pipe, a device, a folder, far too big)
// or as text (zero bytes amid it: UTF-16 without its byte-order mark, or a
// zero character amid text with a mark) is empty for reading and sets
// `unreadable`, so that no write replaces it. False for both, with the
// reason in errno.
bool Load(const std::string& file, Store& store, bool* unreadable = nullptr) {
  store = Store{};
  if (!ReadRegularFile(file, store.bytes, kMaxHiveBytes)) {
    if (unreadable) *unreadable = errno != ENOENT;
    return false;
  }
  // Zero bytes are judged by the rule of every text file (8-bit text: a
  // zero byte ends it, or makes it no text).
  ZString text;
  const DecodedText decoded = DecodeText(store.bytes, text);
  store.encoding = decoded.encoding;
  store.textBegin = store.encoding == TextEncoding::kEightBit ? 0 : store.encoding == TextEncoding::kUtf8 ? 3 : 2;
  const size_t unit = store.UnitBytes();
  store.textEnd = store.textBegin + (store.bytes.size() - store.textBegin) / unit * unit;
  const size_t zero = store.Find(store.textBegin, u'\0');
  // With a mark, a zero unit ends the text when nothing but zero units
  // follows it; with more after it the text would be cut where it reads.
  bool zeroInside = decoded.outcome == DecodedText::Outcome::kZeroInside;
  for (size_t at = zero; store.encoding != TextEncoding::kEightBit && at < store.textEnd && !zeroInside; at += unit)
    zeroInside = store.UnitAt(at) != 0;
  if (zeroInside) {
    store = Store{};
    if (unreadable) *unreadable = true;
    errno = EILSEQ;  // the reason the caller gives
    return false;
  }
  store.textEnd = zero;
  return true;
}

// The line end of lines a write adds: the store's own, that of its first
// line that ends (CR LF or LF), LF in a store without one.
std::string LineEnd(const Store& store) {
  const size_t lf = store.Find(store.textBegin, u'\n');
  return lf < store.textEnd && lf > store.textBegin && store.UnitAt(lf - store.UnitBytes()) == u'\r' ? "\r\n"
                                                                                                     : "\n";
}

// A change of a store's bytes: [from, to) becomes `bytes`.
struct Edit {
  size_t from = 0, to = 0;
  std::string bytes;
};

// The edit that changes the text of a line (its end stays as it was).
Edit ChangeLine(const Store& store, const Line& line, const std::string& text) {
  return Edit{line.begin, line.contentEnd, Encode(store, text)};
}

// The edit that adds lines at `at`, the end of a line or of the text, each
// with the store's line end. The last line of a text that has no LF at its
// end is given one first.
Edit AddLines(const Store& store, size_t at, std::initializer_list<std::string> lines) {
  const std::string end = LineEnd(store);
  std::string text;
  if (at > store.textBegin) {
    const char16_t last = store.UnitAt(at - store.UnitBytes());
    if (last == u'\r') text += '\n';
    else if (last != u'\n') text += end;
  }
  for (const std::string& line : lines) text += line + end;
  return Edit{at, at, Encode(store, text)};
}

// Writes a hive's bytes: a new file takes the store's place only once every
// byte is on the disk, so a write that fails (a full disk, a file-size
// limit) leaves the store byte for byte as it was. The new file keeps the
// store's mode, owner and group as far as the writer may (Ownership::kKept:
// a user's store written by a run as root stays the user's, or stays as it
// was; a user's own run makes it the user's, in its group where the user
// is in it). False with the store's path and the system's reason in
// `failure`.
bool Save(const std::string& file, const std::string& bytes, std::string& failure) {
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
  std::string why;
  if (WriteWholeFile(file, bytes, why, Ownership::kKept)) return true;
  failure = file + ": " + why;
  return false;
}

// Why a store that Load found there but could not read is not written.
std::string Unreadable(const std::string& file, int error) {
  const std::string why = error == ENXIO    ? "it is not a regular file"
                          : error == EFBIG  ? "it is larger than " + MaxHiveText()
                          : error == EILSEQ ? "zero bytes lie amid its text: UTF-16 saved without its byte-order mark?"
                                            : std::strerror(error);
  return file + ": it cannot be read (" + why + "), and a store that cannot be read is never replaced";
}

// Looks a value up; fills `raw` (what follows its '=') when found.
RegStatus Lookup(Hive hive, ZStringView key, ZStringView value, std::string& raw) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  Store store;
  Load(RegistryFile(hive), store);
  const Found f = Find(store, key, &value);
  if (!f.section) return RegStatus::MissingKey;
  if (!f.value) return RegStatus::MissingValue;
  raw = f.line.text.substr(f.equals + 1);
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

// Reads the hive, lets `change` name the one edit of its bytes (false:
// nothing to write) and writes it back. A hive that is there but cannot
// be read is never written: what it holds would be lost. Nor is one that
// the edit would make larger than a read takes: from then on it would read
// as empty, and never be written again.
template <typename Change>
bool Rewrite(Hive hive, Change change, std::string* failure) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  const std::string file = RegistryFile(hive);
  Store store;
  bool unreadable = false;
  const bool existed = Load(file, store, &unreadable);
  const int readError = errno;  // why Load found the hive unreadable
  std::string why;
  if (unreadable) {
    why = Unreadable(file, readError);
  } else {
    Edit edit;
    if (!change(store, edit)) return true;
    if (store.bytes.size() - (edit.to - edit.from) + edit.bytes.size() > kMaxHiveBytes) {
      why = file + ": written, it would be larger than " + MaxHiveText() + ", the most a store is read to" +
            std::string(existed ? kFileThereKept : kNothingWritten);
    } else {
      store.bytes.replace(edit.from, edit.to - edit.from, edit.bytes);
      if (Save(file, store.bytes, why)) return true;
    }
  }
  if (failure) *failure = why;
  return false;
}

std::string Header(ZStringView key) { return '[' + Utf16ToUtf8(key) + ']'; }

// Changes the value's line where the key has it (the line keeps its name as
// spelt there and its own line end), else adds the value after the
// section's last value, else adds the section, in the form of a new store,
// at the end of the text.
bool Write(Hive hive, ZStringView key, ZStringView value, const std::string& raw, std::string* failure) {
  return Rewrite(
      hive,
      [&](const Store& store, Edit& edit) {
        const Found f = Find(store, key, &value);
        const std::string line = Utf16ToUtf8(value) + '=' + raw;
        if (f.value)
          edit = ChangeLine(store, f.line, f.line.text.substr(0, f.equals + 1) + raw);
        else if (f.section)
          edit = AddLines(store, f.addAt, {line});
        else
          edit = AddLines(store, store.textEnd, {Header(key), line, ""});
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
  Store store;
  Load(RegistryFile(hive), store);
  return Find(store, key, nullptr).section;
}

bool RegEnsureKey(Hive hive, ZStringView key, std::string* failure) {
  return Rewrite(
      hive,
      [&](const Store& store, Edit& edit) {
        if (Find(store, key, nullptr).section) return false;
        edit = AddLines(store, store.textEnd, {Header(key), ""});
        return true;
      },
      failure);
}

bool RegWriteString(Hive hive, ZStringView key, ZStringView value, ZStringView data, std::string* failure) {
  // A value is the text before its first zero, as a string of the
  // original's is: a zero byte amid the store would leave it unreadable.
  std::string raw = Utf16ToUtf8(data.substr(0, data.find(u'\0')));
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
