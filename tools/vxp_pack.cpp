// Packs a project folder into a package (".vxp") that the package player
// unpacks (see player/package_writer.h for the folder's layout).
//   vxp_pack FOLDER OUT.vxp [--version NNN] [--percent]
#include <fstream>
#include <iostream>
#include <string>

#include "player/package_writer.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: vxp_pack FOLDER OUT.vxp [--version NNN] [--percent]\n";
    return 2;
  }
  ZPackContents contents;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--version" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v.size() != 3 || v.find_first_not_of("0123456789") != std::string::npos) {
        std::cerr << "the version is three digits\n";
        return 2;
      }
      contents.version = plat::Utf8ToUtf16(v);
    } else if (option == "--percent") {
      contents.percentMarker = true;
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
  }
  std::string error;
  if (!PackFolder(plat::Utf8ToUtf16(argv[1]), contents, error)) {
    std::cerr << "vxp_pack: " << error << "\n";
    return 1;
  }
  const std::string bytes = BuildPackage(contents);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "vxp_pack: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
