// Packages of the package player (".vxp"): one file with a project file,
// model groups (models, actor scripts, animations, textures), shared and
// user textures, videos and shared animations, unpacked into a folder of
// its own under the player's "VRX" folder.
//
// A package is outside input: every count and field is checked against the
// bytes left before anything is read or allocated, and every name that
// becomes a file or folder name is cut to its last component and refused
// when it is empty, "." or "..", or holds ':', a control character or half
// of a UTF-16 pair alone (which no name on disk can hold), so nothing is
// written outside the extraction folder; so is a name longer on disk (in
// UTF-8) than a name may be (255 bytes). Names are compared as the disk
// holds them. A refused package's folder is deleted.
//
// Every path the engine keeps of a package fits its limit (kMaxPathLength):
// a package whose files would lie deeper is refused, and a second run's
// folder beside another's takes a name cut to fit.
//
// Where packages are unpacked, and how their folders are made, marked and
// deleted: player/extraction_folders.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private_folder.h"
#include "platform/text.h"
#include "player/extraction_folders.h"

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

// What the player keeps of the packages it unpacks. Its extraction
// folder's marker is let go with it.
struct ZPackageState {
  ZPackageState() = default;
  ~ZPackageState();
  ZPackageState(const ZPackageState&) = delete;
  ZPackageState& operator=(const ZPackageState&) = delete;

  int32_t playerVersion = 100;
  ZUnpackMode mode = ZUnpackMode::kPackage;
  // Keyed by the written ".zmm" path; emptied before each package.
  std::map<ZString, ZString> modelIds;
  std::map<ZString, ZString> modelFolders;
  ZLoadingImage loadingImage;  // kept from package to package until one loads
  uint32_t loadingImageTime = 0;
  ZString extractionFolder;
  // The same folder, open, from its making until it is deleted, and its
  // marker, held locked meanwhile (-1: none).
  plat::PrivateDir extraction;
  int extractionMarker = -1;
  // The run's private folder, opened once where the instance lock was
  // taken: every unpacking and delete goes through it (none: each call
  // finds the folder anew).
  plat::PrivateDir privateFolder;
  // The folders played in place this run, each once: an extraction folder
  // that holds one is never deleted.
  std::set<ZString> inPlaceFolders;
  // Why the last package was refused (empty when it was accepted).
  std::string refusal;
  // What the run has told of refused packages (each package's path and
  // text), so that a play list going round tells each once.
  std::set<ZString> told;
};

// The player's one state.
ZPackageState& PackagePlayerState();

// Unpacks one package; true when it was accepted, and the engine's write
// folder is then the package's folder. The whole package is read and
// checked before anything is made, so a damaged one is refused with
// nothing written; a refused package is named with why, once a run
// ("The VXP file cannot be played: " with its path and, on the next line,
// why: no package at all (judged by its marker before its size), cut
// short, empty, a version that is not three digits, a count inside that
// cannot be, a name no file may have (saying why) or longer than a file's
// name may be, two files of its folder with one name (as the disk holds
// names and the player finds them, whatever their case: among them the
// names the player writes there or looks for, and the folders it makes), a
// file the player would take for a model or its project file, a name too
// long for the paths it unpacks to; or the newer version's text). A
// refused package's folder is gone afterwards. The messages that end the program ("Could not
// create directory." with the folder's path and, on the next line, why: a
// folder the player did not unpack in the way, the "VRX" folder that
// cannot be had safely, the system's reason; "Could not create vrx file."
// and "Could not create file." with the file's path and the system's
// reason) set the engine's quit and close-requested flags.
bool UnpackPackage(ZEngine* engine, ZStringView packagePath, ZPackageState& state);
bool UnpackPackage(ZStringView packagePath);

// Why the player plays no package from `packagePath` by its name: the
// refusal's second line, as UnpackPackage says it (nothing before its
// ".vxp", or "." or ".." there), or empty when it may: a name its file has
// is one its folder may have (':', a tab, a newline too). The player's and
// the packer's one judgement of a package's name.
std::string PackageNameRefusal(ZStringView packagePath);
// What every player would refuse the package `bytes` for, wherever it is
// played: the refusal's second line, as UnpackPackage says it (two files
// of one name on disk, a name no file may have or too long for one), or
// empty when none would. The player's first walk over the package, in
// memory: nothing is made, not even the private folder, and the package's
// version is not judged, nor is its name (PackageNameRefusal: one the
// player refuses is judged as one it plays), which only names its project
// file in what is said.
std::string PackageRefusal(const std::string& bytes, ZStringView packagePath);
// What this user's player, here, would refuse the package for, played from
// `packagePath` (its name names its folder in "VRX"): as PackageRefusal,
// and also for its name and for a name too long for the paths it unpacks
// to, which begin with this user's private folder on this machine.
std::string PackageRefusalHere(const std::string& bytes, ZStringView packagePath);
// Whether the player shows the picture at `path` as a loading image: it
// reads and decodes it as it does the intro's (by its content; a ".tga" by
// its name).
bool ShowsAsLoadingImage(ZStringView path);
// Draws the player's loading image over the whole window and presents it.
void BlitLoadingImage(ZEngine* engine, const ZLoadingImage& image);
// The player's loading image: the intro's image when it loads, else the
// shared one beside the program, else the one in the common data folder;
// when none loads the image stays as it was.
void ChoosePlayerLoadingImage(ZEngine* engine, ZStringView introImage, ZLoadingImage& image);

// Writes `head` then `bytes` and closes the file; 0, or the system's error
// (a full disk may show only when the file is closed).
int WriteAndClose(FILE* file, const std::vector<uint8_t>& head, const std::vector<uint8_t>& bytes);

// The name a package field may give to a file or folder: its last
// component (after '\' or '/'); empty when that is refused.
ZString SafeLeafName(ZStringView name);

// The bytes that tell a package from any other file: its 4-byte total size,
// its marker ("#VXP_PACKAGE_FILE#\r\n" or "%VXP_PACKAGE_FILE%\r\n",
// UTF-16LE) and its version (after "#" three units; after "%" a count of
// units, then the units, of which the first three are judged).
inline constexpr size_t kPackageLeadBytes = 54;
// Whether a file of `fileSize` bytes whose first bytes are `leadingBytes`
// (kPackageLeadBytes of them, or the whole of a shorter file; a "#"
// package's head is whole in its first 50) is a package, whole, cut short
// or added to. A file that holds a package's whole head (size, marker and
// version) is one when its marker is either of the two; its size field is
// not judged. A shorter file is one only when everything it holds agrees
// with a package's head: its size field says more than it holds, at least
// the smallest whole package and less than 512 MiB (four bytes of text
// say more); the marker's units agree as far as they go; the version's
// units are digits as far as they go, and after "%" its count is at least
// 3 and fits within the size. So a note, a text or a zip file named
// ".vxp" is none, nor is a file of 4 bytes or fewer, which holds nothing
// of a marker. The player and the packer (which replaces only a package)
// judge alike.
bool BeginsAsPackage(std::string_view leadingBytes, int64_t fileSize);
