// Writes a model or animation file in the text form, the binary form, or
// both, from one value description, and a morph file from a morph
// description (see model/model_writer.h).
//   zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "model/model_writer.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc % 2) != 0) {
    std::cerr << "usage: zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    std::string bytes;
    int errorLine = 0;
    if (option == "--text" || option == "--binary") {
      std::vector<ZValueEntry> values;
      if (!ParseValueDescription(text.str(), values, errorLine)) {
        std::cerr << argv[1] << ":" << errorLine << ": not a value line\n";
        return 1;
      }
      bytes = option == "--text" ? WriteTextValues(values) : WriteBinaryValues(values);
    } else if (option == "--morph") {
      ZMorphDescription morph;
      if (!ParseMorphDescription(text.str(), morph, errorLine)) {
        std::cerr << argv[1] << ":" << errorLine << ": not a morph line\n";
        return 1;
      }
      bytes = WriteMorphFile(morph);
    } else {
      std::cerr << "unknown option " << option << "\n";
      return 2;
    }
    if (!WriteFile(argv[i + 1], bytes)) {
      std::cerr << "cannot write " << argv[i + 1] << "\n";
      return 1;
    }
  }
  return 0;
}
