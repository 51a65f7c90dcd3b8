// The folders packages are unpacked into, and their life: where they lie,
// how each is made, marked, held and named, and what is deleted when.
//
// The "VRX" folder lies in the user's private folder (plat::PrivateDir:
// velmora-<uid> of $XDG_RUNTIME_DIR, else of the temporary folder, used only
// when it is a real folder of this user closed to everyone else), never in
// the shared temporary folder itself, where another user could plant a link
// and have the player delete and write wherever it points. Everything below
// it is made, written and deleted through the checked folder's descriptor
// (the run's one, opened once), one name at a time, never through a link.
//
// The player deletes only what it unpacked: each extraction folder it makes
// holds a marker file (kExtractionMarker), kept locked while its run uses
// the folder. A folder without one (an author's, anything put there) is
// never deleted, nor one whose marker a live run holds (another player's,
// with the instance lock off), nor anything on another file system.
//
// No state a stopped run leaves blocks a package: a folder is made under a
// hidden name with its marker inside and only then renamed to its
// package's name, so a folder of that name never stands without its
// marker; an empty folder there (it holds nothing of anyone's) and one an
// ended run left are cleared before unpacking. Two runs never share one:
// a package whose name a live run's folder holds unpacks beside it, as
// "<name> (2)" and so on.
#pragma once

#include <functional>
#include <string>

#include "platform/private_folder.h"
#include "platform/text.h"

struct ZPackageState;

// The player's "VRX" folder: "VRX" in the user's private folder, whether
// it exists or not.
ZString PackageRootFolder();
// Makes the private folder and its "VRX" folder (0700) when missing; true
// when both are real folders of this user closed to everyone else (not a
// link, not another user's, not open to others). Otherwise false with the
// reason, and nothing is unpacked or deleted there.
bool MakePackageRootFolder(std::string* reason = nullptr);

// The file the player writes into every extraction folder it makes.
inline constexpr const char* kExtractionMarker = ".velmora-unpacked";

// Deletes an extraction folder ("VRX\<name>") with its contents, for good:
// only one the player made (its marker inside), and of those only this
// run's own or one whose run has ended (no live run holds its marker); one
// that holds a folder played in place this run is kept, and nothing on
// another file system is entered. Never through a link. True when it is
// gone (or was never there). The recycle-bin choice of the flag does not
// exist here.
bool DeleteFolder(ZStringView path, bool permanent);
// The same for the extraction folders of `state`'s run.
bool DeleteFolder(ZPackageState& state, ZStringView path);

// At the end of a run: deletes this run's extraction folder, every
// extraction folder no live run holds (a killed run's), and every folder a
// run began making whose process is gone; then "VRX" itself when that
// leaves it empty. What the player did not make stays, whatever it is, and
// so does every folder a live run holds.
void DeleteUnpackedPackages(ZPackageState& state);

// For tests: called with the name of each step of making an extraction
// folder ("root opened", "staged", "mark made", "marked"), so that a test can act
// between two steps as another run would.
void SetExtractionStepHook(std::function<void(const char*)> hook);

// For the unpacking.

// The run's private folder: the one it opened, else the one found now.
plat::PrivateDir PrivateFolderOf(const ZPackageState& state, bool create);
// Lets go of the run's extraction folder (closing the marker unlocks it).
void ReleaseExtraction(ZPackageState& state);
// Tells the test hook (SetExtractionStepHook) that a step has come.
void ExtractionStep(const char* step);
// Makes the extraction folder for a package whose folder is `wanted` and
// gives it that name where nothing else holds it, else the first of
// "<wanted> (2)", "<wanted> (3)", ... (each in at most `room` characters)
// that no live run holds. It is renamed into place whole, marker and all,
// and never where anything appeared meanwhile. The folder and its name
// (`placed`); or none, with the name it concerns (`blocked`), the system's
// error (ENOENT when "VRX" went meanwhile) and why.
plat::PrivateDir MakeExtraction(ZPackageState& state, const plat::PrivateDir& vrx, const ZString& wanted, size_t room,
                                ZString& placed, ZString& blocked, int& error, std::string& why);
// Where the packages of the user's private folder `user` are unpacked
// (its "VRX" folder), in the form the unpacking names it.
ZString VrxPathOf(const plat::PrivateDir& user);
