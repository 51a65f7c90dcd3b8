// A small registry of our own: one INI-style file per hive. The system hive's
// file is $VELMORA_HKLM (default: the first of $XDG_CONFIG_DIRS, else
// /etc/xdg, then velmora/system.ini); the user hive's is $VELMORA_HKCU
// (default: $XDG_CONFIG_HOME, else ~/.config, then velmora/user.ini; without
// HOME the password database's home; with no home at all there is no user
// hive: it reads as empty and writes fail, never landing in the start folder).
// A hive file that is not a regular file (a pipe, a device) or is larger than
// 16 MiB reads as empty, without waiting on it, and is never overwritten.
//
//   [SOFTWARE\Quillmark\Velmora]
//   Alioscopy Monitor Position=dword:00000001
//   Path=/home/me/world
//
// Key and value names are matched without regard to case. A value is a
// string (the rest of the line) or "dword:" and eight hex digits; a string
// that itself starts with "dword:" or "string:" is stored behind "string:".
// A store is read as every text file is (platform/text.h: UTF-8 with or
// without a byte-order mark, UTF-16LE or UTF-16BE with its mark, otherwise
// Latin-1) and written as UTF-8; one with zero bytes amid its text (UTF-16
// without its mark) reads as empty and is never overwritten.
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
// disk, a file-size limit) leaves the store byte for byte as it was. A
// store that is there but cannot be read (see above) is never written.
// False when nothing was written, with the store's path and the reason in
// `failure` when asked.
// Creates the key without any value when it is missing.
bool RegEnsureKey(Hive hive, ZStringView key, std::string* failure = nullptr);
bool RegWriteString(Hive hive, ZStringView key, ZStringView value, ZStringView data,
                    std::string* failure = nullptr);
bool RegWriteDword(Hive hive, ZStringView key, ZStringView value, uint32_t data, std::string* failure = nullptr);

}  // namespace plat
