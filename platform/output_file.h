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

// The descriptor of this process a path names, judged by what the path is,
// not by how it is spelt: its folder resolved ("." and "..", doubled
// slashes and links included) and its last part followed through links
// until the folder is this process's descriptor folder (/proc/<pid>/fd, or
// a thread's, where /dev/fd, /proc/self/fd and /proc/thread-self/fd lead)
// and the part a descriptor's number. /dev/stdout and its kin lead there
// too. -1 for any other path. Whether the descriptor is open is not asked.
int NamedDescriptor(const std::string& realPath);

// Whether an output is written straight through rather than replaced: a
// descriptor path, or a device, a pipe or a socket (links followed).
bool IsStreamOutput(const std::string& realPath);

// What keeps a tool from writing an output at all, said so that it follows
// "the output PATH ": a link that leads nowhere (to nothing, or round in a
// loop; replaced, the link would be lost), a folder or a path that ends in
// "/", or a descriptor path whose descriptor the tool was not given open
// for writing. Empty when nothing does.
std::string OutputObstacle(const std::string& realPath);

// Writes `bytes` as the file at `realPath` (a real path) so that a failure
// part way (a full disk, a file-size limit) or an end by a signal never
// leaves a cut file there, nor a new file beside it. The bytes go to a new
// file in the same folder that has no name until it is whole and flushed to
// the disk (O_TMPFILE); it is then linked in as the output when there is
// none, else under a hidden name that is renamed over the output at once.
// Where the file system makes no unnamed files, the new file is made under
// that hidden name from the start; the name carries the writer's process
// id, and the next write of the same output removes such a file whose
// writer has ended (killed, it could not remove it). A link at the path
// keeps leading where it did, and the file it leads to is replaced; a link
// that leads nowhere is not written (replaced, it would be lost). The file
// keeps the permission bits of the one it replaces; a new one gets 0666
// less the umask. A descriptor path is written to that descriptor, already
// open, from where it stands (after what is there when it appends); a
// regular file written so is cut at the end of what was written unless its
// descriptor appends, so that no tail of an earlier, longer file stays
// after the output. A device or pipe at the path is written straight
// through; a folder there is not written. False when any step fails, with
// `failure` the system's reason and what became of the output in
// parentheses: "(a file there before is as it was)" for a file written
// whole, or, written straight through, how much of the output went there.
bool WriteWholeFile(const std::string& realPath, std::string_view bytes, std::string& failure);

// Removes the hidden new files (see WriteWholeFile) that writes of the
// output at `realPath` left behind when their writers were killed: only a
// regular file named exactly as such a write names it, whose writer's
// process has ended and which no one holds locked.
void RemoveAbandonedNewFiles(const std::string& realPath);

// For a tool that writes its outputs with WriteWholeFile, called first: a
// file-size limit fails the write that passes it (EFBIG, "File too large")
// instead of ending the tool with SIGXFSZ, so the earlier file is kept and
// the tool says why; and SIGINT, SIGTERM, SIGHUP or SIGQUIT removes the new
// file being written, where it has a name, before the signal ends the tool
// as it would have. A signal the tool was started with ignored stays
// ignored.
void KeepOutputsWholeOnSignals();

}  // namespace plat
