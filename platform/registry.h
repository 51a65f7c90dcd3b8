// A small registry of our own: one INI-style file per hive. The system hive's
// file is $VELMORA_HKLM (default: the first of $XDG_CONFIG_DIRS, else
// /etc/xdg, then velmora/system.ini); the user hive's is $VELMORA_HKCU
// (default: $XDG_CONFIG_HOME, else ~/.config, then velmora/user.ini; without
// HOME the password database's home; with no home at all there is no user
// hive: it reads as empty and writes fail, never landing in the start folder).
// A hive file that is not a regular file (a pipe, a device) or is larger than
// 16 MiB reads as empty, without waiting on it, and is never overwritten; a
// write that would make a store larger than that is refused.
//
//   [SOFTWARE\Quillmark\Velmora]
//   Alioscopy Monitor Position=dword:00000001
//   Path=/home/me/world
//
// Key and value names are matched without regard to case; the first
// section of a key's name and its first value of a name are the ones read
// and written. A value is a string (the rest of the line) or "dword:" and
// eight hex digits; a string that itself starts with "dword:" or "string:"
// is stored behind "string:". Lines that are neither (comments after ';'
// or '#', blank lines, text before the first section) are kept as they are.
//
// A store with a byte-order mark is read by its mark's encoding (UTF-8,
// UTF-16LE, UTF-16BE). One without is read line by line, each line as UTF-8
// where it is well-formed UTF-8 and as Latin-1 where it is not: the
// programs write UTF-8, an editor may save a line in Latin-1, and neither
// changes how the other lines read. A store with zero bytes amid its text
// (UTF-16 without its mark; zero bytes that only end it, as in every text
// file, do not count) reads as empty and is never overwritten.
//
// A write changes only the line of the value it writes (its name as spelt
// there and its line end stay), or adds one line after the section's last
// value (after its header when it has none); a key that is missing is added
// at the end of the text, "[KEY]", the value and a blank line. Added and
// changed lines are in the store's encoding (UTF-8 in a store without a
// mark) and take its line ends (those of its first line). Every other byte
// stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text.h"

namespace plat {

enum class Hive { LocalMachine, CurrentUser };

enum class RegStatus {
  Ok,
  MissingKey,
  MissingValue,
  WrongType,  // a string asked for as a number or the other way round
};

// The file behind a hive, as the environment chooses it (empty: none).
std::string RegistryFile(Hive hive);

// How a message names a value of a store: the value "NAME" of [KEY] in
// FILE (the hive's file as RegistryFile gives it).
ZString RegValueName(Hive hive, ZStringView key, ZStringView value);

// Reads a string value into `out`; at most `byteLimit` bytes of UTF-16 are
// taken, the terminator included, so the result holds fewer than
// byteLimit / 2 units. A present but empty value is Ok with an empty string.
RegStatus RegReadString(Hive hive, ZStringView key, ZStringView value, ZString& out,
                        size_t byteLimit = 4096);
// The same into a fixed buffer, always terminated.
RegStatus RegReadString(Hive hive, ZStringView key, ZStringView value, char16_t* buffer,
                        size_t byteLimit);
RegStatus RegReadDword(Hive hive, ZStringView key, ZStringView value, uint32_t& out);

bool RegKeyExists(Hive hive, ZStringView key);
// The writes. Each replaces the hive's file whole: a new file takes its
// place only once every byte is on the disk, so a write that fails (a full
// disk, a file-size limit) leaves the store byte for byte as it was. The
// new file keeps the store's mode, owner and group as far as the writer
// may: a run as root keeps both (a user's store stays the user's), and
// where it cannot, the store is not replaced; a user's run keeps the group
// where the user is in it, and the owner, and a group the user is not in,
// become the user's, as with any file the user makes; the mode is kept
// either way. A store or folder made where there was none is
// the writer's. A store that is there but cannot be read (see above), or
// that the write would make larger than 16 MiB, is never written.
// False when nothing was written, with the store's path and the reason in
// `failure` when asked.
// Creates the key without any value when it is missing.
bool RegEnsureKey(Hive hive, ZStringView key, std::string* failure = nullptr);
bool RegWriteString(Hive hive, ZStringView key, ZStringView value, ZStringView data,
                    std::string* failure = nullptr);
bool RegWriteDword(Hive hive, ZStringView key, ZStringView value, uint32_t data, std::string* failure = nullptr);

}  // namespace plat
