// Writing packages (".vxp") for authors and tests: from contents in memory,
// or from a project folder laid out as a package unpacks (see PackFolder).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

struct ZPackTexture {
  ZString firstName;   // the name the project uses
  ZString secondName;  // the file's path when packed; its file part is written
  std::string data;
};

struct ZPackAnimation {
  ZString name;  // written as name + ".zma"
  std::string data;
};

struct ZPackModel {
  ZString sourcePath;  // the model's path when packed; its folder is kept
  ZString id;
  ZString name;  // written as name + ".zmm" (and ".zms")
  std::string model;
  std::string script;  // empty: none
  std::vector<ZPackAnimation> animations;
  std::vector<ZPackTexture> textures;
};

struct ZPackContents {
  bool percentMarker = false;  // "%" marker with a counted version, else "#"
  ZString version = u"140";    // three digits; 140 and above carry a project texture
                               // (PackFolder: empty chooses)
  ZString project;             // the project file's text
  ZPackTexture projectTexture;
  std::vector<std::vector<ZPackModel>> groups;
  std::vector<ZPackTexture> sharedTextures;
  std::vector<ZPackTexture> userTextures;
  std::vector<ZPackTexture> videos;
  std::vector<ZPackAnimation> sharedAnimations;
};

// The package's bytes, total size first.
std::string BuildPackage(const ZPackContents& contents);

// What PackFolder leaves out of a package, and why: the files and folders
// of the project folder, by their paths in it ('/' between the parts), that
// the package has no place for or whose place another file takes; the
// files it read (by the same paths); the folders it read files from, by
// what they are (a folder reached through a link or a mount is still one of
// them) and by the same paths ("" for the project folder); and what the
// author should know of what it packed.
struct ZPackReport {
  struct LeftOut {
    ZString path;
    std::string reason;
  };
  struct Folder {
    plat::FileId id;
    ZString path;
  };
  std::vector<LeftOut> leftOut;
  std::vector<ZString> read;
  std::vector<Folder> folders;
  std::vector<std::string> warnings;
  // The file the package keeps as its project texture, by its path in the
  // folder (empty: none).
  ZString projectTexture;
  // The folder's file each texture, sound or video was packed from, by its
  // path in the folder, keyed by the name the package gives it (its second
  // name, a path on no author's machine).
  std::map<ZString, ZString> packedFrom;
};

// Reads a project folder laid out as the player reads it where it lies,
// into what the package unpacks to the places the player reads:
//   *.vrx                   the project file (one only; any text encoding)
//   Camera_*_script.txt,    the camera scripts and their clips: among the
//   Camera_*.zma            user textures (the player reads them there too)
//   one picture (.tga .png .jpg .jpeg .bmp .gif .tif .tiff)
//                           the project texture (version 140 and above):
//                           the loading picture the intro shows where the
//                           folder lies, found as the player finds it (its
//                           intro reader reads the intro: the last
//                           "loading" line read before the reader stops,
//                           its name lower-cased and looked up in the
//                           folder's "textures" folder, then beside the
//                           project file; the packer's current folder,
//                           which the player would look in first, is no
//                           part of the package and never counts), when
//                           the unpacked package's intro finds it as the
//                           project texture: beside the project file, or
//                           in "textures" with no other picture of its
//                           name beside the project file (kept under its
//                           own name, where the unpacked intro looks), of
//                           any name the player decodes as a picture;
//                           else the first by name. The author is told
//                           when the unpacked intro (the player's reader,
//                           looking into the package alone) finds another
//                           picture or none, naming the picture and why,
//                           when a "loading" line names a picture that is
//                           not in the folder, and when the loading
//                           picture is none the player can show
//   sounds                  its files among the user textures (the player
//                           looks there for a sound its "sounds" has not)
//   0, 1, ...               model groups; in each, one folder per model with
//                           NAME.zmm, its actor script (NAME.txt, else
//                           NAME_script.txt, else NAME.zms, as the player
//                           looks for it; packed as NAME.zms), *.zma
//                           animations, id.txt and source.txt (optional; id
//                           defaults to NAME), every other file a texture of
//                           the model (written into the group's one folder)
//   Shared Textures         shared textures (first name: the file name)
//   User Textures           user textures; .avi .mpg .mpeg .mp4 .wmv .mov .mkv
//                           files are videos
//   Shared Animations       *.zma
// Everything else goes into the report: other files and folders, hidden
// ones (names that start with '.') among them, a package (".vxp" in any
// case) wherever it lies, folders inside a model folder or one of the
// folders above, a group's folder without its model (the player passes
// over it where it lies), a file whose place in the package another file
// with other bytes has taken, and a file the player would read as
// something else in the package: any other ".zmm" file (it plays every one
// a package holds), or a model folder's file named as the actor script of a
// model of its group (all of a group's files share one folder there). A
// file with the same bytes as the one in its place is packed once. The
// version: out.version when it is set; when it
// is empty, the lowest that holds what is packed, "140" with a project
// texture, else "100" (the player's default version). With a version below
// 140 the project texture is left out. False with a reason when the folder
// is not there or is a file (saying which, and naming it), cannot be read,
// has no project file (naming the folder, and the guide's section on the
// player's layout) or more than one (naming them: the author moves the
// others out), its project file is one the player stops on (naming the
// file: empty, text the player cannot read, such as zero bytes amid it,
// with the file reader's message, no intro script, an intro script the
// player's intro reader stops on, with the reader's message, or a layout
// block the player's layout reader refuses, which ends the load), or has no picture
// for the project texture that a version of 140 or above carries. A
// project file without a world block is packed, with a warning: the player
// plays it, as it plays an empty world block, as an empty world; so is one
// whose intro reader shows a message and reads on, with that message.
bool PackFolder(ZStringView folder, ZPackContents& out, std::string& error, ZPackReport* report = nullptr);

// Why the package of `folder`, packed into `report`, may not be written at
// `output` (a real path, or "-"): what is there is a file the pack read, or
// another file inside the folder, found by what it is (through a link or a
// hard link too, or a descriptor's); or the file written there would lie
// inside a folder the pack reads, found by what the folder that takes it
// and the folders above it are, as the kernel reaches them (through a link,
// a mount, or /proc/<pid>/cwd of a process in another mount namespace too);
// or it is an existing file, not empty, that is not a package (it does not
// begin as one: BeginsAsPackage), which only a slip names as the output. The
// one place inside the folder where a package may be written is right
// beside the project file, under a package's name (".vxp", in any case): a
// package is never packed into a package. A descriptor, a device or a pipe
// is written through, whatever it holds. Empty when the package may be
// written there.
std::string PackOutputRefusal(ZStringView folder, const std::string& output, const ZPackReport& report);

// What the author is told when the output's name does not end in exactly
// ".vxp", the only names the player plays a package by, or is one the
// player plays no package by (PackageNameRefusal: nothing before its
// ".vxp"); empty when the player plays it by its name, or when the output
// is a device, a pipe or a descriptor path (/dev/stdout), which passes the
// package on to what names it, or a folder, which is not written.
std::string PackOutputNameWarning(const std::string& output);

// Why the package `package`, built from `contents` (PackFolder's, with its
// `report`), is not written as `output`: every player would refuse it,
// wherever it is played and whatever its name (PackageRefusal, the
// player's own check of its bytes), saying why in the player's words (a
// file named in them by its path in the folder, not by the name the
// package gives it); when
// its project picture alone is refused (a name the player keeps for its
// own, such as "vui.vui", "Saved", "0" beside a model group's folder, or a
// ".zmm" or ".vrx" name), naming the folder's file to rename. Empty when no
// player refuses it for what it holds.
std::string PackRefusal(const ZPackContents& contents, const std::string& package, const ZPackReport& report,
                        const std::string& output);

// What the author is told when the player, run by this user on this
// machine, would refuse the package `package` played from `output` for
// where it unpacks: the player's own words (a name too long for the paths
// it unpacks to, with its numbers), which hang on this user's private
// folder here; empty when it would unpack it, when what refuses it is its
// name or what it holds (said by PackOutputNameWarning and PackRefusal),
// or when the output is a device, a pipe or a descriptor path, which has
// no name to play by.
std::string PackagePlayWarning(const std::string& package, const std::string& output);

// One model of a project folder as PackFolder takes it.
struct ZProjectModel {
  ZString name;        // its folder's name: the package writes NAME.zmm
  ZString folder;      // its folder
  ZString modelFile;   // NAME.zmm in it (any case); empty when there is none
  ZString id;          // id.txt, else NAME
  ZString sourcePath;  // source.txt, else "c:\project\models\NAME.zmm"
};
// The model groups of a project folder: "0", "1", ... up to the first number
// without a folder, each with its model folders (not hidden) in listing
// order. Nothing is written.
std::vector<std::vector<ZProjectModel>> ListProjectModels(ZStringView folder);
