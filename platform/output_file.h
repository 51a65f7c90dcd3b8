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

// The descriptor a path names: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N or this process's
// /proc/PID/fd/N, given so or through links to one of them. -1 for any
// other path.
int NamedDescriptor(const std::string& realPath);

// Whether an output is written straight through rather than replaced: a
// descriptor path, or a device, a pipe or a socket (links followed).
bool IsStreamOutput(const std::string& realPath);

// Whether the path is a link that leads nowhere (to nothing, or round in a
// loop); `target` is what it says it leads to.
bool IsLinkLeadingNowhere(const std::string& realPath, std::string& target);

// Writes `bytes` as the file at `realPath` (a real path) so that a failure
// part way (a full disk, a file-size limit) never leaves a cut file there:
// the bytes go to a new hidden file in the same folder, which is flushed to
// the disk, closed and then renamed over the path. A link at the path keeps
// leading where it did, and the file it leads to is replaced; a link that
// leads nowhere is not written (replaced, it would be lost). The file keeps
// the permission bits of the one it replaces; a new one gets 0666 less the
// umask. A descriptor path is written to that descriptor, already open,
// from where it stands (after what is there when it appends); a device or
// pipe at the path is written straight through; a folder there is not
// written. False with the system's reason when any step fails: what was at
// the path is as it was, and no new file is left.
bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& reason);

// For a tool that writes its outputs with WriteWholeFile, called first: a
// file-size limit fails the write that passes it (EFBIG, "File too large")
// instead of ending the tool with SIGXFSZ, so the earlier file is kept and
// the tool says why; and SIGINT, SIGTERM or SIGHUP removes the new hidden
// file being written before the signal ends the tool as it would have. A
// signal the tool was started with ignored stays ignored.
void KeepOutputsWholeOnSignals();

}  // namespace plat
