// The user's private folder and everything the program makes, writes and
// deletes below it, reached through descriptors.
//
// The private folder is velmora-<uid>, a folder of the program's own, in
// $XDG_RUNTIME_DIR when that is an absolute path (no "." or ".." among its
// names) to a real folder (not a link) of this user that no one else may
// enter, else in the temporary folder ($TMPDIR by the same rule of paths,
// else "/tmp"); made 0700 when missing and held to the same checks. Nothing
// else in the folder it lies in is ever touched (a runtime folder may hold
// the user's other things). It is opened once and the checks are made on
// what was opened; from there every folder and file (the instance lock
// included) is reached one name at a time from its parent's descriptor,
// and no link is ever followed. So what happens inside rests on that
// folder's own protection alone, never on the names that lead to it or on
// anything planted on the way. Deletes never cross into another file system
// (a mount inside is left whole).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace plat {

class PrivateDir {
 public:
  PrivateDir() = default;  // none: every operation fails

  // The user's private folder (above). Without create a missing folder is
  // not made. None, with the reason when asked (and as Failure()), when
  // there is no usable one.
  static PrivateDir OpenUserFolder(std::string* reason = nullptr, bool create = true);
  // Where that folder is, made or not: in $XDG_RUNTIME_DIR when that passes
  // the checks now, else in the temporary folder.
  static std::string UserFolderPath();

  bool Valid() const { return fd_ != nullptr; }
  // The real path it was opened at ('/' between names).
  const std::string& Path() const { return path_; }
  // Why OpenUserFolder found none (empty for a folder).
  const std::string& Failure() const { return failure_; }
  // The identity of this folder; false for none.
  bool Id(FileId& out) const;
  // Whether this folder has been removed since it was opened (its
  // descriptor still works, but nothing made in it would be kept).
  bool Removed() const;
  // The identity of the entry `name` of this folder, a link not followed;
  // false when there is none.
  bool EntryId(std::string_view name, FileId& out) const;
  // The names of this folder's entries ("." and ".." left out), unsorted.
  std::vector<std::string> Names() const;

  // The folder at `relative` below this one: names joined by '/', none
  // empty, "." or ".." (empty: this folder). With create, missing folders
  // are made 0700. None when a name is refused, a step is a link or no
  // folder, or a folder is someone else's or open to others.
  PrivateDir Folder(std::string_view relative, bool create, std::string* reason = nullptr) const;
  // Creates or truncates the regular file at `relative` (0600), making its
  // missing folders when asked. A link, pipe or other special file in its
  // place is not opened. Null on failure, with the system's error when
  // asked (EINVAL for a special file or a refused name).
  FILE* CreateFile(std::string_view relative, bool makeFolders = false, int* error = nullptr) const;
  // Writes the regular file at `relative` whole or not at all, as
  // WriteWholeFile (platform/output_file.h) writes a file: a new file that
  // takes the place of one of that name only once every byte is on the
  // disk, so a failure part way (a full disk, a file-size limit) leaves
  // what was there as it was. Folders on the way are made when asked; a
  // link or special file in its place is not written. False with the
  // system's reason and what became of the file in `failure`.
  bool WriteWholeFile(std::string_view relative, std::string_view bytes, bool makeFolders,
                      std::string& failure) const;
  // Deletes what `relative` names (never this folder), a folder with
  // everything inside; a link goes as a link, never followed, and nothing
  // on another file system (a mount point and what lies below it) is
  // entered or deleted. True when it is gone or was never there; false
  // when a name is refused, a step on the way is a link or no folder, or
  // something could not be deleted. The entry `last` of the folder deleted
  // goes after everything else in it, and stays when anything else did.
  bool Delete(std::string_view relative, std::string_view last = {}) const;
  // Removes the folder `name` of this folder only when it is empty (never
  // through a link); true when it is gone or was never there. Otherwise
  // false, with the system's error when asked: ENOTEMPTY (or EEXIST) when
  // it holds something, ENOTDIR when it is no folder (a link, a file).
  bool RemoveIfEmpty(std::string_view name, int* error = nullptr) const;
  // Makes the folder `name` of this folder (0700) where nothing is yet, and
  // opens it. None, with the system's error when asked (EEXIST when
  // something is there; ENOENT when it went as soon as it was made, or this
  // folder is gone; EACCES when it was made but is no private folder) and
  // why in words, otherwise.
  PrivateDir NewFolder(std::string_view name, int* error = nullptr, std::string* reason = nullptr) const;
  // Renames the entry `from` of this folder to `to`, never in place of
  // anything there: false with EEXIST (or ENOTEMPTY) then. Where the file
  // system cannot tell (no exclusive rename), a folder moved onto an empty
  // folder replaces it, an empty folder holding nothing of anyone's.
  bool Rename(std::string_view from, std::string_view to, int* error = nullptr) const;
  // Opens the regular file at `relative` for reading and writing, made
  // (0600) when missing with create; never through a link, and a pipe or
  // other special file in its place is refused. The descriptor, or -1 with
  // the reason and the system's error when asked (EINVAL for a special
  // file).
  int OpenFile(std::string_view relative, bool create, std::string* reason = nullptr, int* error = nullptr) const;
  // True when the folder `id` would hold what is written at `relative`: it
  // is this folder, a folder above it, or an existing folder along
  // `relative`. Also true when that cannot be ruled out (a folder on the way
  // up or down could not be looked at), so that nothing is written then.
  // The folders above are looked up, not listed: one this user may pass
  // through but not read (0711) stops nothing.
  bool PlaceLiesIn(std::string_view relative, const FileId& id) const;
  // The same for the folder at `folder` (the program's form); true as well
  // when that folder cannot be looked up.
  bool PlaceLiesIn(std::string_view relative, ZStringView folder) const;
  // True when the folder at `folder` (the program's form) is the folder at
  // `relative` below this one or lies inside it, or when a step up from it
  // could not be looked at. False when either is not there.
  bool Holds(std::string_view relative, ZStringView folder) const;

 private:
  std::shared_ptr<const int> fd_;  // closed with the last copy
  std::string path_;
  std::string failure_;
};

// Where a run writes when it must not write where its project lies: a
// folder below a private folder, made (0700) when first written to, or
// nowhere at all. Unset, the caller writes where it always has.
class WriteFolder {
 public:
  WriteFolder() = default;
  // `below` names the folder inside `root` ('/' between names, empty: root
  // itself); `programPath` is the same folder in the program's form.
  static WriteFolder Below(PrivateDir root, std::string below, ZString programPath);
  static WriteFolder Nowhere();

  bool IsSet() const { return set_; }
  // The program's form of the folder; empty for nowhere.
  const ZString& Path() const { return path_; }
  // Creates or truncates the file at `relative` (the program's form: '\'
  // or '/' between names) below the folder, making the folders on the way.
  // Null when nowhere, refused or failed, with the system's error when
  // asked.
  FILE* CreateFile(ZStringView relative, int* error = nullptr) const;
  // Writes the file at `relative` whole or not at all (PrivateDir's
  // WriteWholeFile), making the folders on the way. False when nowhere
  // (`failure` empty: nothing was tried) or when the write failed.
  bool WriteWholeFile(ZStringView relative, std::string_view bytes, std::string& failure) const;
  // Deletes the file or folder at `relative`; true when it is gone.
  bool Delete(ZStringView relative) const;

 private:
  bool set_ = false;
  PrivateDir root_;
  std::string below_;
  ZString path_;
};

}  // namespace plat
