// Paths inside the program keep the original's form (backslashes, any case).
// Every open, stat and listing goes through this resolver, which finds the
// real file on a case-sensitive file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"

// The system's file status record (sys/stat.h).
struct stat;

namespace plat {

// Turns a program path into a real one: '\' and '/' become '/'; the exact
// path is tried first; otherwise each component is matched case-insensitively
// against its directory (an exact-case match wins, else the first in sorted
// order). Components that match nothing are kept as given.
std::string ResolvePath(ZStringView path);

// For writing: resolves the existing parents and keeps the new leaf as given
// (an existing leaf of another case is reused).
std::string ResolvePathForWrite(ZStringView path);

// What the path names on disk. The program's own FileExists (a file or a
// folder, hidden ones optionally refused) is the file loader's.
bool RegularFileExists(ZStringView path);  // a regular file
bool DirectoryExists(ZStringView path);    // a directory
bool PathExists(ZStringView path);         // anything
// What a path names on disk: two paths that reach one file or folder (through
// links, say) give equal ids. False when the path names nothing.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
bool GetFileId(ZStringView path, FileId& out);
// The id of what a stat call found.
FileId FileIdOf(const struct stat& st);
// True when an open stream reads a regular file (a folder opens for reading
// here, but cannot be read), with the file's size.
bool IsRegularStream(FILE* stream, int64_t& size);
// Opens a real path for reading only when it is a regular file. A named pipe,
// device, socket or folder is refused without waiting on it: a plain open of
// a pipe blocks until some writer comes, which may be never. Null on failure,
// with errno set (EISDIR for a folder, ENXIO for any other special file).
FILE* OpenRegularFile(const std::string& realPath, int64_t& size);
// Reads a whole regular file through OpenRegularFile into `out`. False when
// it cannot be opened or is larger than `limit` bytes.
bool ReadRegularFile(const std::string& realPath, std::string& out, size_t limit);

bool CreateDirectoryPath(ZStringView path);  // with missing parents
bool DeleteFilePath(ZStringView path);
bool DeleteDirectoryTree(ZStringView path);

// A name starting with '.' is hidden.
bool IsHiddenName(ZStringView name);

// Whether the resolver takes `path` from the root ('/' or '\\' first),
// whatever the current folder.
bool IsRootedPath(ZStringView path);

// '*' and '?' wildcards, matched without regard to case.
bool WildcardMatch(ZStringView pattern, ZStringView name);

struct DirEntry {
  ZString name;  // leaf name as on disk
  bool isDirectory = false;
  bool isHidden = false;
  uint64_t size = 0;
};

// Entries of a directory that match the pattern, sorted case-insensitively
// (ordinal), never "." or "..". An unreadable or missing directory lists
// nothing.
std::vector<DirEntry> ListDirectory(ZStringView dir, ZStringView pattern = u"*");

// Joins with a backslash unless `dir` already ends in a separator.
ZString JoinPath(ZStringView dir, ZStringView leaf);

// The resolver keeps each directory's listing with an index of its names by
// case-folded spelling. A listing counts while the directory's modification
// time is unchanged; one read within the file system's time granularity of
// that time may miss a change and is read again when it could (for a whole
// listing always, for a lookup when it finds nothing or names what is gone).
// This drops them all.
void ClearPathCache();

// The current directory in the program's form (forward slashes kept).
ZString CurrentDirectory();

}  // namespace plat
