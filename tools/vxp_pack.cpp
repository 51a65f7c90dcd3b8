// Packs a project folder, laid out as the package player reads it where it
// lies, into a package (".vxp") that the player unpacks to the same places
// (see player/package_writer.h for the folder's layout).
//   vxp_pack FOLDER OUT.vxp [--version NNN] [--percent]
// (the options before, between or after the names; after "--" every word
// is a name). Without --version the package takes the lowest version that
// holds what is packed, so that a player of the default version (100)
// plays it unless the folder needs more; then it says so and how the
// player's version is raised. Every file or folder the package cannot hold
// is named on stderr with the reason (a package lying in the folder, a
// hidden file among them); the rest is packed. The picture beside the
// project file that the package keeps is the loading picture the player
// shows for the intro (the player's own intro reader finds it), else the
// first by name. A folder that is not there or is a file, one without a
// project file, one with two, or a project file the player would stop on
// (empty, without an intro, an intro its reader stops on, a layout its
// reader refuses), is named and refused with the reason, and nothing is
// written; so is a package every player would refuse for what it holds, as
// the player's own check of its bytes says (a picture kept under a name the
// player keeps for its own, "vui.vui" or "Saved", say: the file to rename is
// named). One without a world block is packed with a warning. The output is
// refused by name, with nothing written, when it is a file the pack reads,
// when it would lie in a folder the pack reads (found by what the folders
// are, through links and mounts, as the kernel reaches them) anywhere but
// right beside the project file as a ".vxp", when it is an existing file
// that is not a package (only a package is replaced, cut short within its
// head too where all it holds is a package's: the player's BeginsAsPackage
// judges), and when it cannot be
// written at all (an empty name, a link that leads nowhere, a folder, a
// closed descriptor, another process's descriptor). Nothing is touched
// before the output is accepted. An output whose name does not end in
// ".vxp", or holds nothing before it, is written with a warning: the player
// plays none by such a name. One that this user's player here would refuse
// for where it unpacks (a name too long for the paths there) is written with
// the player's words. The package is written whole or not at all: a write
// that fails (a full disk, a file-size limit), an interrupt or a kill leaves
// an earlier package as it was and nothing beside it (or, where the file
// system makes no unnamed files and the tool is killed, a hidden file tagged
// as this tool's, ".<name>.velmora-unfinished.<pid>.<letters>", that the
// next pack of that output removes). A device, a pipe, a descriptor path
// (/dev/stdout, however it is spelt) or "-" is written straight through,
// after what is there when the descriptor appends. Whatever it says that
// holds outside text (a name from the folder or the command line, a line
// of the project file) shows control characters as the programs' messages
// do: CR as \r, the others but LF and TAB as \xNN.
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "player/package_writer.h"
#include "tools/command_words.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

// The version a player has when the system store does not set one.
constexpr int kDefaultPlayerVersion = 100;

// Said on stderr, as the programs' messages say text there.
void Say(const std::string& text) { std::cerr << plat::StderrText(plat::Utf8ToUtf16(text)); }

}  // namespace

int main(int argc, char** argv) {
  plat::KeepOutputsWholeOnSignals();
  constexpr const char* kUsage = "usage: vxp_pack FOLDER OUT.vxp [--version NNN] [--percent]\n";
  ZPackContents contents;
  contents.version.clear();  // the lowest that holds what is packed
  std::vector<std::string> names;
  const bool taken = SplitCommandWords(argc, argv, names, [&](const std::string& word, int& i) {
    if (word == "--version") {
      const std::string v = i + 1 < argc ? argv[++i] : "";
      if (v.size() != 3 || v.find_first_not_of("0123456789") != std::string::npos) {
        Say("the version is three digits\n");
        return false;
      }
      contents.version = plat::Utf8ToUtf16(v);
    } else if (word == "--percent") {
      contents.percentMarker = true;
    } else {
      Say("unknown option " + word + "\n" + kUsage);
      return false;
    }
    return true;
  });
  if (!taken) return 2;
  if (names.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& folder = names[0];
  // "-" is the standard output, as for other tools (named so in messages).
  const std::string& output = names[1];
  if (folder.empty()) {
    std::cerr << "vxp_pack: the project folder's name is empty; nothing was written\n";
    return 1;
  }
  if (output.empty()) {
    std::cerr << "vxp_pack: the output's name is empty; nothing was written\n";
    return 1;
  }
  if (const std::string obstacle = plat::OutputObstacle(output); !obstacle.empty()) {
    Say("vxp_pack: the output " + output + " " + obstacle + "; nothing was written\n");
    return 1;
  }
  std::string error;
  ZPackReport report;
  if (!PackFolder(plat::Utf8ToUtf16(folder), contents, error, &report)) {
    Say("vxp_pack: " + error + "\n");
    return 1;
  }
  if (const std::string refusal = PackOutputRefusal(plat::Utf8ToUtf16(folder), output, report); !refusal.empty()) {
    Say("vxp_pack: " + refusal + "\n");
    return 1;
  }
  const std::string package = BuildPackage(contents);
  // A package every player refuses for what it holds is no package to
  // write; the player's own check of its bytes says.
  if (const std::string refusal = PackRefusal(contents, package, report, output); !refusal.empty()) {
    Say("vxp_pack: " + refusal + "\n");
    return 1;
  }
  // The output is accepted: what a killed earlier pack of it left goes now,
  // and is no file of the author's to name as left out (it may lie in the
  // folder, beside the project file).
  std::set<ZString> removed;
  for (const std::string& path : plat::RemoveAbandonedNewFiles(output))
    removed.insert(plat::Utf8ToUtf16(path.substr(path.find_last_of('/') + 1)));
  for (const ZPackReport::LeftOut& l : report.leftOut) {
    if (removed.count(l.path.substr(l.path.find_last_of(u'/') + 1)) &&
        !plat::PathExists(plat::JoinPath(plat::Utf8ToUtf16(folder), l.path)))
      continue;
    Say("vxp_pack: left out " + plat::Utf16ToUtf8(l.path) + ": " + l.reason + "\n");
  }
  for (const std::string& warning : report.warnings) Say("vxp_pack: " + warning + "\n");
  if (const std::string warning = PackOutputNameWarning(output); !warning.empty()) Say("vxp_pack: " + warning + "\n");
  // What this user's player here would refuse it for (a name too long).
  if (const std::string warning = PackagePlayWarning(package, output); !warning.empty())
    Say("vxp_pack: " + warning + "\n");
  std::string failure;
  if (!plat::WriteWholeFile(output, package, failure)) {
    Say("vxp_pack: cannot write " + output + ": " + failure + "\n");
    return 1;
  }
  const std::string version = plat::Utf16ToUtf8(contents.version);
  if (std::stoi(version) > kDefaultPlayerVersion) {
    std::string said = "vxp_pack: " + output + " is of version " + version;
    if (!contents.projectTexture.firstName.empty())
      said += " (its project texture, " + plat::Utf16ToUtf8(contents.projectTexture.firstName) + ", needs 140)";
    said += "; a player plays it when its version is " + version + " or more: Version=" + version +
            " under [SOFTWARE\\Quillmark\\VRX3D Player] in the system registry store, " +
            plat::RegistryFile(plat::Hive::LocalMachine) + " (VELMORA_HKLM names another)\n";
    Say(said);
  }
  return 0;
}
