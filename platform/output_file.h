// The files the authoring tools write: what an output path names, so that a
// tool can refuse to overwrite what it reads, and a write that replaces the
// file whole or not at all.
#pragma once

#include <cstdint>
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

// An output as a tool names it: "-" is the standard output (descriptor
// 1, whatever /proc shows), any other name a real path. (A file named "-"
// is given as "./-", as to other tools.)

// The descriptor of this process an output names, judged by what the path
// is, not by how it is spelt: its folders opened by the kernel (".", "..",
// doubled slashes and links, /proc/<pid>/cwd and /proc/<pid>/root
// included) and its last part followed through links until the folder is
// this process's descriptor folder, known by its identity, not by the
// digits in its path (/proc/<pid>/fd as /proc/self/fd shows it, or one of
// its threads', where /dev/fd, /proc/self/fd and /proc/thread-self/fd
// lead, in a pid namespace that kept its parent's /proc too), and the part
// a descriptor's number. /dev/stdout and its kin lead there too, and "-" is
// 1. -1 for any other path. Whether the descriptor is open is not asked.
int NamedDescriptor(const std::string& output);

// A tool's input that is read as a stream, from where it stands to its end,
// rather than as a file: a pipe or FIFO, a character device or a socket
// (links followed; /dev/stdin and the other descriptor paths lead to what
// the descriptor has open), with its id. False for a regular file, a folder
// and a path that names nothing.
bool IsStreamInput(const std::string& realPath, FileId& id);

// Reads a stream input to its end, but never more than `limit` bytes, so
// that an endless one (/dev/zero, a pipe that never closes its end) cannot
// take the memory: the bytes go straight into `out`, whose capacity never
// passes `limit` (beyond a string's own few bytes), and the read stops at
// the first byte past it. "-" is the standard input (descriptor 0, a file
// redirected to it read from where it stands), a descriptor path of this
// process is read through that descriptor as it is (a socket too, which no
// path opens), any other path opened for reading (a FIFO waits for its
// writer, as for any program). kFailed with the system's error, kTooLong
// once more than `limit` bytes came (what came is dropped).
enum class StreamRead { kRead, kFailed, kTooLong };
StreamRead ReadStreamInput(const std::string& input, size_t limit, std::string& out, int& error);

// What an output names (links followed), as GetRealFileId: for a
// descriptor of this process, the file it has open.
bool GetOutputFileId(const std::string& output, FileId& out);

// The file a write of the output replaces, or makes: the path itself, or
// where a link there leads, followed link by link as the kernel opens it
// (the link stays). False for a link that leads nowhere.
bool ReplacedFile(const std::string& output, std::string& target);

// Where a file written as the output lies, by what the folders are, as the
// kernel reaches them (through a bind mount, or /proc/<pid>/cwd of a
// process in another mount namespace, the path's text says nothing of it):
// the folder that takes the new file or holds the regular file there (for
// a descriptor of this process, the file it has open, when its folder can
// be told for certain), then each folder above it as ".." leads, up to the
// top; each with its name in the folder above it (empty at the top, or
// where that folder cannot be read). False for a device, a pipe, a folder,
// or a folder that is not there.
struct OutputFolder {
  FileId id;
  std::string name;
};
struct OutputPlace {
  std::string leaf;                   // the file's name in folders[0]
  std::vector<OutputFolder> folders;  // the folder that holds it first
};
bool WhereOutputLands(const std::string& output, OutputPlace& place);

// Whether an output is written straight through rather than replaced: a
// descriptor path, or a device, a pipe or a socket (links followed).
bool IsStreamOutput(const std::string& output);

// What keeps a tool from writing an output at all, said so that it follows
// "the output NAME ": an empty name, a link that leads nowhere (to nothing,
// or round in a loop; replaced, the link would be lost), a folder or a path
// that ends in "/", a descriptor path whose descriptor the tool was not
// given open for writing, or a descriptor path of another process
// (/proc/<pid>/fd/N: the file it leads to would be replaced, not written
// through as that process writes it), or another link of /proc to a file a
// process has open (its program, a mapped file). Empty when nothing does.
std::string OutputObstacle(const std::string& output);

// The hidden name's fixed part (see WriteWholeFile), which no person or
// other program gives a file: ".<name>.velmora-unfinished.<pid>.<letters>".
inline constexpr const char* kUnfinishedTag = "velmora-unfinished";

// Writes `bytes` as the file named by the output so that a failure part
// way (a full disk, a file-size limit) or an end by a signal never leaves a
// cut file there, nor a new file beside it. The bytes go to a new file in
// the same folder that has no name until it is whole and flushed to the
// disk (O_TMPFILE); it is then linked in as the output when there is none,
// else under a hidden name that is renamed over the output at once. Where
// the file system makes no unnamed files, the new file is made under that
// hidden name from the start, ".<name>.velmora-unfinished.<pid>.<letters>"
// with the writer's process id, and while it is written it begins with a
// mark of its own (the output's first bytes go in last, just before the
// rename). The next write of the same output removes such a file only when
// it is certainly one a killed write left: of this name, a regular file of
// one name owned by this user, empty or beginning with the mark, whose
// writer has ended and which no one holds locked; any other file stays. A
// link at the path keeps leading where it did, and the file it leads to is
// replaced; a link that leads nowhere is not written (replaced, it would be
// lost). The file keeps the permission bits of the one it replaces; a new
// one gets 0666 less the umask. A descriptor path (or "-") is written to
// that descriptor, already open, from where it stands (after what is there
// when it appends); a regular file written so is cut at the end of what
// was written unless its descriptor appends, so that no tail of an
// earlier, longer file stays after the output. Another process's descriptor
// path is not written. A device or pipe at the path is written straight
// through; a folder there is not written. False when any step fails, with
// `failure` the system's reason and what became of the output in
// parentheses: "(a file there before is as it was)" for a file written
// whole over one that was there, "(nothing was written)" where there was
// none, or, written straight through, how much of the output went there.
//
// Who owns the file that replaces another: the writer, as with any file
// it makes (a tool's output is its user's), or, kept, the replaced file's
// owner and group as far as the writer may give them, for a file that
// belongs to someone else whoever writes it (a user's settings written by
// a run as root). A writer that may give files away (root) keeps both;
// where it cannot, the file there stays as it was and `failure` says so.
// Any other writer keeps the group where it is in it; the owner, and a
// group it is not in, become the writer's (or a set-group-id folder's
// group), as with any file it makes; the mode is kept. A file made where
// there was none is the writer's.
enum class Ownership { kWriter, kKept };
bool WriteWholeFile(const std::string& output, std::string_view bytes, std::string& failure,
                    Ownership owner = Ownership::kWriter);

// The same write of the regular file `leaf` of the folder open at `folder`
// (a descriptor; `folderPath`, with its trailing '/', names the hidden file
// for an interrupt and what is removed), for writers that reach their
// folder through a descriptor and never by a path. Whatever is at `leaf`
// other than a regular file (a link, a device, a folder) is not written.
bool WriteWholeFileIn(int folder, const std::string& folderPath, const std::string& leaf, std::string_view bytes,
                      std::string& failure, Ownership owner = Ownership::kWriter);

// Removes the hidden new files (see WriteWholeFile) that writes of the
// output left behind when their writers were killed, and only those; the
// names removed. Called only once the output is accepted: nothing is
// touched for an output that is refused.
std::vector<std::string> RemoveAbandonedNewFiles(const std::string& output);

// What a failed WriteWholeFile says became of the output, at the end of
// `failure`: the file there is as it was, or there was none and nothing is
// there now.
inline constexpr std::string_view kFileThereKept = " (a file there before is as it was)";
inline constexpr std::string_view kNothingWritten = " (nothing was written)";

// Makes way for an output that a run writes as it ends (the program's
// screenshot), so that a run which ends before writing it leaves none of
// an earlier run's there: a regular file at the path is removed; where the
// path is a link, the link stays and the regular file it leads to is
// emptied, or, where that file has other names too, replaced by a new empty
// file, so that the other names keep their bytes. A descriptor path, a
// device, a pipe, a folder, a link that leads nowhere, or nothing there is
// left alone. False with the reason when the file could not be removed,
// emptied or replaced; `done` says what became of the earlier file.
enum class EarlierOutput {
  kLeft,     // nothing there, or nothing that is removed
  kRemoved,  // the regular file at the path
  kEmptied,  // the file a link leads to: emptied, or an empty one in its place
};
bool RemoveEarlierOutput(const std::string& output, std::string& failure, EarlierOutput* done = nullptr);

// A log that a run writes a line at a time as it goes (the program's camera
// log), so that whatever ends the run (its end, a kill, a crash) the file
// holds that run's whole lines so far and nothing of an earlier run's, and
// nothing of it is kept in memory.
class LineLog {
 public:
  LineLog() = default;
  ~LineLog() { Close(); }
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Opens the output anew: a regular file there is emptied, or made where
  // there is none (a link keeps leading where it did; the file it leads to
  // is emptied). A file that has other names too is never emptied, which
  // would empty them: a new file takes its place, made in its folder, and
  // the other names keep their bytes (a log that cannot be made there is
  // not opened). A descriptor path ("-", /dev/stdout) is written through
  // that descriptor from where it stands, a device or a pipe straight
  // through (a pipe that no one reads is refused at once rather than
  // waited on). False with the reason when it cannot be opened (a folder,
  // a link that leads nowhere, a missing folder, no permission).
  bool Open(const std::string& output, std::string& failure);
  // Writes one line (with its line end) in one piece. False with the
  // system's reason once a write fails (a full disk, a file-size limit, a
  // pipe whose reader has gone: never the signal that would end the
  // process): a regular file opened here is cut back to its last whole
  // line, and the log is closed; nothing more is written.
  bool Write(std::string_view line, std::string& failure);
  bool IsOpen() const { return fd_ >= 0; }
  // The path it was opened with.
  const std::string& Path() const { return path_; }
  void Close();

 private:
  int fd_ = -1;
  bool ownFile_ = false;  // a regular file opened here: cut back on a failure
  uint64_t whole_ = 0;    // the bytes of the whole lines written
  std::string path_;
};

// For a tool that writes its outputs with WriteWholeFile, called first: a
// file-size limit fails the write that passes it (EFBIG, "File too large")
// instead of ending the tool with SIGXFSZ, so the earlier file is kept and
// the tool says why; and SIGINT, SIGTERM, SIGHUP or SIGQUIT removes the new
// file being written, where it has a name, before the signal ends the tool
// as it would have. A signal the tool was started with ignored stays
// ignored.
void KeepOutputsWholeOnSignals();

}  // namespace plat
