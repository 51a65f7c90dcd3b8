// The files the authoring tools write: what an output path names, so that a
// tool can refuse to overwrite what it reads, and a write that replaces the
// file whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace plat {

// What a real path names (links followed), as GetFileId, but without the
// resolver: a tool's arguments are real paths, and a new output whose name
// differs from an existing file's only in case is another file. False when
// the path names nothing.
bool GetRealFileId(const std::string& realPath, FileId& out);

// Every file inside a folder (a real path), hidden ones too, by what it is,
// with its path in the folder ('/' between the parts). Links are passed
// over: what one leads to is inside only where it lies inside itself.
struct FileInside {
  FileId id;
  std::string path;
};
std::vector<FileInside> FilesInside(const std::string& realFolder);

// Writes `bytes` as the file at `realPath` (a real path) so that a failure
// part way (a full disk, a file-size limit) never leaves a cut file there:
// the bytes go to a new hidden file in the same folder, which is flushed to
// the disk, closed and then renamed over the path. A link at the path keeps
// leading where it did, and the file it leads to is replaced. The file keeps
// the permission bits of the one it replaces; a new one gets 0666 less the
// umask. A device or pipe at the path is written straight through; a folder
// there is not written. False with the system's reason when any step
// fails: what was at the path is as it was, and no new file is left.
bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& reason);

}  // namespace plat
