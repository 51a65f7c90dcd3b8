// The recursive file search on a folder tree that the input builds in a
// scratch folder: folders, files with chosen extensions, and links to folders
// made earlier (up the tree, across it, to itself), so that loops and webs of
// links are in reach. Each search must end, list each real file (and each
// folder whose name has the extension) at most once and list nothing twice.
//
// Input: a list of operations, two bytes each: the operation (low 2 bits)
// and an argument.
//   0 folder: a new folder inside the current one, which becomes current
//     (with bit 6 of the argument, named with the extension of bits 0-2)
//   1 file: a file in the current folder, extension chosen by the argument
//   2 link: a link in the current folder to the folder made argument-th
//   3 up: back to the parent of the current folder
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {".zmm", ".ZMM", ".map", "", ".", ".zmm.bak", ".zma", ".txt"};
  const fs::path root = fs::path(fuzz::ScratchFolder()) / "tree";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directory(root, ec);
  std::vector<fs::path> folders{root};
  std::vector<size_t> stack{0};
  int made = 0;
  for (size_t i = 0; i + 1 < size && made < 96; i += 2, ++made) {
    const uint8_t op = data[i] & 3, arg = data[i + 1];
    const fs::path& current = folders[stack.back()];
    const std::string name = (arg & 0x80 ? "." : "") + std::string("n") + std::to_string(made);
    switch (op) {
      case 0: {
        // Some folders carry an extension: they are listed like files.
        const fs::path folder = current / (name + ((arg & 0x40) ? kExtensions[arg & 7] : ""));
        fs::create_directory(folder, ec);
        folders.push_back(folder);
        stack.push_back(folders.size() - 1);
        break;
      }
      case 1: {
        FILE* f = std::fopen((current / (name + kExtensions[arg & 7])).c_str(), "wb");
        if (f) std::fclose(f);
        break;
      }
      case 2:
        fs::create_directory_symlink(folders[arg % folders.size()], current / name, ec);
        break;
      default:
        if (stack.size() > 1) stack.pop_back();
        break;
    }
  }
  const ZString base = fuzz::ToZ(root.string()) + u"\\";
  for (const char16_t* ext : {u".zmm", u".*"}) {
    std::vector<ZString> list;
    ZFindFilesStats stats;
    FindFiles(base, ext, list, true, &stats);
    if (stats.foldersEntered > folders.size()) std::abort();
    // Each real file once: compare by device and inode.
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (const ZString& p : list) {
      plat::FileId id;
      if (!plat::GetFileId(p, id)) std::abort();
      if (!seen.insert({id.device, id.inode}).second) std::abort();
    }
  }
  return 0;
}
