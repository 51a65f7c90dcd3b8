// Package unpacking: the input is the ".vxp" file, its total-size field set
// to the input's size (the check itself is the unit tests'), unpacked with
// the player's settings (version 140 and above accepted) into a private
// temporary folder, the runtime folder ($XDG_RUNTIME_DIR) that holds the
// user's private folder. Afterwards nothing may exist there but the private
// folder, its "VRX" folder and the package's own folder inside that, and a
// refused package's folder must be gone; the package's folder is deleted
// as the player deletes it after playing, and must be gone then too. The
// same bytes in memory, walked as the packer asks (PackageRefusalHere),
// are refused for what the file was refused for, and a package that every
// player refuses for what it holds (PackageRefusal) is never accepted. An
// accepted package's folder must hold what the player will find in it as
// the package means it, whatever the case of its names: the ".zmm" files
// the player plays are exactly the models it carries; its one ".vrx" file
// is the project file; the three shared folders are folders (a model
// group's folder that cannot be made ends the program, which the bytes may
// never do); nothing is where the player writes its scripts or a run its
// saved games and stereo log; and where the player looks for each model's
// actor script it finds the model's own or nothing. The names on disk are
// the ones the package gives, half of a UTF-16 pair alone (which the disk
// would hold as U+FFFD) and names too long for a file among the seeds and
// the dictionary's words.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <set>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "platform/paths.h"
#include "player/package.h"
#include "fuzz_support.h"
#include "render/texture_manager.h"

namespace {

// The checks above of an accepted package's folder, before it is deleted.
void CheckUnpacked(const ZPackageState& state) {
  const ZString& root = state.extractionFolder;
  std::vector<ZString> found;
  FindFiles(root + u"\\", u".zmm", found, true);
  std::set<ZString> played(found.begin(), found.end()), carried;
  for (const auto& [model, id] : state.modelIds) {
    // A hidden name is passed over by the player's listing, as anywhere.
    const ZString leaf = model.substr(model.find_last_of(u'\\') + 1);
    if (!leaf.empty() && leaf[0] != u'.') carried.insert(model);
  }
  if (played != carried) std::abort();
  size_t projects = 0;
  for (const plat::DirEntry& e : plat::ListDirectory(root)) {
    const ZString lower = plat::ToLower(e.name);
    if (lower.size() >= 4 && lower.substr(lower.size() - 4) == u".vrx" && ++projects > 1) std::abort();
    if ((lower == u"shared textures" || lower == u"user textures" || lower == u"shared animations") && !e.isDirectory)
      std::abort();
    for (const char16_t* taken : {u"intro_script.txt", u"world_script.txt", u"textures_script.txt", u"vui.vui",
                                  u"saved", u"scripts"})
      if (lower == taken) std::abort();
  }
  if (projects != 1) std::abort();
  for (const auto& [model, id] : state.modelIds) {
    const size_t slash = model.find_last_of(u'\\');
    const ZString folder = model.substr(0, slash), stem = model.substr(slash + 1, model.size() - slash - 5);
    const ZString lowerStem = plat::ToLower(stem);
    for (const plat::DirEntry& e : plat::ListDirectory(folder)) {
      const ZString lower = plat::ToLower(e.name);
      if ((lower == lowerStem + u".txt" || lower == lowerStem + u"_script.txt" || lower == lowerStem + u".zms") &&
          e.name != stem + u".zms")
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  namespace fs = std::filesystem;
  static const std::string tmp = [] {
    const std::string t = fuzz::ScratchFolder() + "/tmp";
    ::mkdir(t.c_str(), 0700);
    ::mkdir((fuzz::ScratchFolder() + "/in").c_str(), 0700);
    setenv("TMPDIR", t.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", t.c_str(), 1);  // the user's private folder: "VRX" goes here
    return t;
  }();
  static const std::string path = fuzz::ScratchFolder() + "/in/pack.vxp";
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    return e;
  }();
  std::vector<uint8_t> bytes(data, data + size);
  if (size >= 4) {
    const uint32_t total = static_cast<uint32_t>(size);
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(total >> (8 * k));
  }
  fuzz::WriteFile(path, bytes.data(), bytes.size());
  ZPackageState state;
  state.playerVersion = 200;
  const bool accepted = UnpackPackage(engine, fuzz::ToZ(path), state);
  if (engine->quit) std::abort();  // no message that ends the program may come from the bytes
  // The packer's question, the same first walk over the bytes in memory
  // (its version not judged), refuses what the unpacking of the file
  // refused, for the same reason, and nothing it accepted.
  if (state.refusal != "version too new") {
    const std::string said = PackageRefusalHere(std::string(bytes.begin(), bytes.end()), fuzz::ToZ(path));
    if (!said.empty() && said != state.refusal) std::abort();
    if (accepted && !PackageRefusal(std::string(bytes.begin(), bytes.end()), fuzz::ToZ(path)).empty()) std::abort();
  }
  static const std::string priv = "velmora-" + std::to_string(::getuid());
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(tmp, ec)) {
    const std::string rel = fs::relative(e.path(), tmp).string();
    if (rel != priv && rel != priv + "/VRX" && rel.rfind(priv + "/VRX/pack", 0) != 0) std::abort();
    if (!accepted && rel.rfind(priv + "/VRX/pack", 0) == 0) std::abort();
  }
  if (accepted) CheckUnpacked(state);
  if (accepted && (!DeleteFolder(state, state.extractionFolder) || fs::exists(tmp + "/" + priv + "/VRX/pack")))
    std::abort();
  engine->textureManager->Clear();
  return 0;
}
