// Packages of the package player (".vxp"): one file with a project file,
// model groups (models, actor scripts, animations, textures), shared and
// user textures, videos and shared animations, unpacked into a folder of
// its own under the player's "VRX" folder.
//
// A package is outside input: every count and field is checked against the
// bytes left before anything is read or allocated, and every name that
// becomes a file or folder name is cut to its last component and refused
// when it is empty, "." or "..", or holds ':' or a control character, so
// nothing is written outside the extraction folder. A refused package's
// folder is deleted.
//
// The "VRX" folder lies in the user's private folder (plat::PrivateDir:
// $XDG_RUNTIME_DIR, else velmora-<uid> of the temporary folder, each used
// only when it is a real folder of this user closed to everyone else), never
// in the shared temporary folder itself, where another user could plant a
// link and have the player delete and write wherever it points. Everything
// below it is made, written and deleted through the checked folder's
// descriptor, one name at a time, never through a link.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/private_folder.h"
#include "platform/text.h"

class ZEngine;

// Where the package is unpacked: its own name, or the screensaver's fixed
// folders.
enum class ZUnpackMode { kPackage, kScreensaver, kPreview };

struct ZLoadingImage {
  std::vector<uint8_t> pixels;  // bottom-up rows, RGB or RGBA
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;
};

// What the player keeps of the packages it unpacks.
struct ZPackageState {
  int32_t playerVersion = 100;
  ZUnpackMode mode = ZUnpackMode::kPackage;
  // Keyed by the written ".zmm" path; emptied before each package.
  std::map<ZString, ZString> modelIds;
  std::map<ZString, ZString> modelFolders;
  ZLoadingImage loadingImage;  // kept from package to package until one loads
  uint32_t loadingImageTime = 0;
  ZString extractionFolder;
  // The same folder, open, while the package it holds is accepted.
  plat::PrivateDir extraction;
  // Why the last package was refused (empty when it was accepted).
  std::string refusal;
};

// The player's one state.
ZPackageState& PackagePlayerState();

// The player's "VRX" folder: "VRX" in the user's private folder, whether
// it exists or not.
ZString PackageRootFolder();
// Makes the private folder and its "VRX" folder (0700) when missing; true
// when both are real folders of this user closed to everyone else (not a
// link, not another user's, not open to others). Otherwise false with the
// reason, and nothing is unpacked or deleted there.
bool MakePackageRootFolder(std::string* reason = nullptr);

// Unpacks one package; true when it was accepted, and the engine's write
// folder is then the package's folder. A refused package's folder is gone
// afterwards. The two messages that end the program ("Could
// not create directory." with the extraction folder's path, also when the
// "VRX" folder cannot be had safely; "Could not create vrx file.") set the
// engine's quit and close-requested flags.
bool UnpackPackage(ZEngine* engine, ZStringView packagePath, ZPackageState& state);
bool UnpackPackage(ZStringView packagePath);

// Draws the player's loading image over the whole window and presents it.
void BlitLoadingImage(ZEngine* engine, const ZLoadingImage& image);
// The player's loading image: the intro's image when it loads, else the
// shared one beside the program, else the one in the common data folder;
// when none loads the image stays as it was.
void ChoosePlayerLoadingImage(ZEngine* engine, ZStringView introImage, ZLoadingImage& image);

// Deletes a folder with its contents, for good. Only folders strictly
// inside the "VRX" folder are deleted (their names as they are on disk),
// and only while it is safe (MakePackageRootFolder's checks), never through
// a link, and a link inside goes as a link; true on success.
// The recycle-bin choice of the flag does not exist here.
bool DeleteFolder(ZStringView path, bool permanent);

// Deletes the "VRX" folder with everything inside, at the end of a run, so
// that what a killed run unpacked does not stay there for good: through the
// private folder's descriptor (not made when missing), never through a
// link (one in its place goes as a link). A folder among `keep` (projects
// played where they lie) that lies inside keeps it whole. True when it is
// gone, or there is none of ours.
bool DeletePackageRootFolder(const std::vector<ZString>& keep = {});

// The name a package field may give to a file or folder: its last
// component (after '\' or '/'); empty when that is refused.
ZString SafeLeafName(ZStringView name);
