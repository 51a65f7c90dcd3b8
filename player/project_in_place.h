// The player's projects played where they lie: a play-list entry (or a
// command line) that names a project file (".vrx") instead of a package.
// The project file's folder stands in for the extraction folder: the models
// are taken from its numbered group folders as the packer takes them
// (ListProjectModels, player/package_writer.h), each from its own folder, so
// that the "clothing", "accessories" and "skin effects" folders beside a
// model are found. Nothing is unpacked, written or deleted there: the
// folder is the author's. What a run writes into its project folder (a
// saved world, the stereo log) goes to a folder of the project's name in
// the user's private folder instead (InPlaceWriteFolder).
#pragma once

#include <vector>

#include "platform/private_folder.h"
#include "platform/text.h"

class ZEngine;
struct ZPackageState;

struct ZInPlaceProject {
  ZString projectFile;  // the ".vrx" named by the entry
  ZString folder;       // the folder that holds it
  // Every model file, in the order an unpacked package of the folder lists
  // its models (group folders, then model names, as the listing sorts them).
  std::vector<ZString> modelFiles;
};

// The folder, in the user's private folder, that holds what runs of
// projects played in place write: kInPlaceWriteRoot/<project name>/, with
// "Saved" and "scripts" as a project folder has them.
inline constexpr const char* kInPlaceWriteRoot = "VRX Projects";
// Where a run of the project file writes: kInPlaceWriteRoot/<its name
// without extension> of the user's private folder, made when first written
// to. Nowhere when there is no private folder, the name is refused, or the
// project's own folder would hold that folder. `privateFolder` is the run's
// (none: the one found now).
plat::WriteFolder InPlaceWriteFolder(ZStringView projectFile, const plat::PrivateDir& privateFolder = {});

// True when the path names a project file: it ends in ".vrx".
bool IsProjectFilePath(ZStringView path);

// Opens the project for playing: the model ids and source folders go into
// the state's maps (keyed by the model files' paths, emptied first); the
// engine's shared-texture, user-texture and shared-animation folders become
// the project's "Shared Textures", "User Textures" and "Shared Animations",
// and its write folder InPlaceWriteFolder's;
// each shared texture is remapped from its file name to its path; the
// player's loading image is chosen from the project's intro and drawn. False
// when the project file cannot be read (the entry is then skipped).
bool OpenProjectInPlace(ZEngine* engine, ZStringView projectFile, ZPackageState& state, ZInPlaceProject& out);
