// Writes a model or animation file in the text form, the binary form, or
// both, from one value description, and a morph file from a morph
// description (see model/model_writer.h).
//   zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]
// (the options before or after the description). An output that is the
// description (by any name, a hard link included), two outputs that are
// one file (one name in one folder, however the folder is reached: a link,
// a bind mount), or an output that cannot be written at all (an empty
// name, a link leading nowhere, a folder, a closed descriptor, another
// process's descriptor) are refused by name and nothing is written. Each
// output is written whole or not at all: a write that fails (a full disk, a
// file-size limit), an interrupt or a kill leaves the file that was there
// as it was and nothing beside it (see plat::WriteWholeFile for a file
// system without unnamed files). A device, a pipe, a descriptor path
// (/dev/stdout, however it is spelt) or "-" is written straight through,
// after what is there when the descriptor appends.
//
// The description is read as the programs read text (ZFileLoader: UTF-8
// with or without a byte-order mark, UTF-16LE with its mark, otherwise
// Latin-1), so that each encoding gives the same model. A model description
// is read by the model reader itself in both forms before anything is
// written: a value written in another form than the reader reads it (`int 1`
// where it reads a string), which would read otherwise in the binary form
// than in the text form, is refused with its line and the form the reader
// reads, whichever forms are asked for.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "model/model_writer.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "tools/command_words.h"

namespace {

struct Output {
  std::string option;
  std::string path;
  std::string bytes;
};

// Whether two outputs name one file: the same file when both exist, else
// the same name in the same folder, the folders known by what they are
// (through links, bind mounts and /proc alike); where a folder is not
// there, the same path once "." and ".." and the links of its folders are
// read.
bool SameFile(const std::string& a, const std::string& b) {
  plat::FileId ia, ib;
  const bool hasA = plat::GetOutputFileId(a, ia), hasB = plat::GetOutputFileId(b, ib);
  if (hasA || hasB) return hasA && hasB && ia == ib;
  plat::OutputPlace pa, pb;
  if (plat::WhereOutputLands(a, pa) && plat::WhereOutputLands(b, pb))
    return pa.leaf == pb.leaf && pa.folders.front().id == pb.folders.front().id;
  auto full = [](const std::string& path, std::error_code& error) {
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? absolute : std::filesystem::weakly_canonical(absolute, error);
  };
  std::error_code errorA, errorB;
  const std::filesystem::path fullA = full(a, errorA), fullB = full(b, errorB);
  return errorA || errorB ? a == b : fullA == fullB;
}

bool IsOutputOption(const std::string& word) { return word == "--text" || word == "--binary" || word == "--morph"; }

// The description's line `number` (from 1), without its line end and the
// blanks around it.
std::string LineOf(ZStringView text, int number) {
  size_t from = 0;
  for (int n = 1; n < number && from <= text.size(); ++n) {
    const size_t end = text.find(u'\n', from);
    from = end == ZStringView::npos ? text.size() + 1 : end + 1;
  }
  if (from > text.size()) return {};
  ZStringView line = text.substr(from, text.find(u'\n', from) - from);
  while (!line.empty() && (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
  return plat::Utf16ToUtf8(line);
}

}  // namespace

int main(int argc, char** argv) {
  plat::KeepOutputsWholeOnSignals();
  constexpr const char* kUsage = "usage: zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]\n";
  // The options and the description in any order.
  std::vector<Output> outputs;
  std::vector<std::string> names;
  const bool taken = SplitCommandWords(argc, argv, names, [&](const std::string& word, int& i) {
    if (!IsOutputOption(word) || i + 1 >= argc) {
      std::cerr << (IsOutputOption(word) ? word + " needs an output's name" : "unknown option " + word) << "\n"
                << kUsage;
      return false;
    }
    // "-" is the standard output, as for other tools (named so in messages).
    outputs.push_back({word, argv[++i], {}});
    return true;
  });
  if (!taken) return 2;
  if (names.size() != 1 || outputs.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string description = names[0];
  // The description is found as the programs find a file (its name in any
  // case): the file read is the one no output may replace, nor may two
  // outputs write one file, before a byte is written.
  const ZString descriptionPath = plat::Utf8ToUtf16(description);
  plat::FileId source;
  const bool sourceFound = plat::GetRealFileId(plat::ResolvePath(descriptionPath), source);
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) {
      std::cerr << "zmm_write: the output of " << outputs[i].option << " has an empty name; nothing was written\n";
      return 1;
    }
    if (const std::string obstacle = plat::OutputObstacle(outputs[i].path); !obstacle.empty()) {
      std::cerr << "zmm_write: the output " << outputs[i].path << " (" << outputs[i].option << ") " << obstacle
                << "; nothing was written\n";
      return 1;
    }
    plat::FileId id;
    if (sourceFound && plat::GetOutputFileId(outputs[i].path, id) && id == source) {
      std::cerr << "zmm_write: the output " << outputs[i].path << " (" << outputs[i].option
                << ") is the description " << description << " it is written from; nothing was written\n";
      return 1;
    }
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(outputs[j].path, outputs[i].path)) {
        std::cerr << "zmm_write: the outputs " << outputs[j].path << " (" << outputs[j].option << ") and "
                  << outputs[i].path << " (" << outputs[i].option << ") are one file; nothing was written\n";
        return 1;
      }
    }
  }
  ZFileLoader loader(nullptr);
  ZChar* read = nullptr;
  ZString text;
  if (loader.ReadTextFile(descriptionPath, &read, false) == 0) {
    text.assign(loader.Text(), loader.TextLength());
  } else if (loader.LastFailure() != ZFileLoader::Failure::kEmpty) {
    // An empty description (or a mark alone) is one of no values.
    std::cerr << "cannot read " << description << "\n";
    return 1;
  }
  // Every output is made before any is written: a bad line writes nothing.
  bool modelChecked = false;
  for (Output& out : outputs) {
    int errorLine = 0;
    if (out.option == "--morph") {
      ZMorphDescription morph;
      if (!ParseMorphDescription(text, morph, errorLine)) {
        std::cerr << description << ":" << errorLine << ": not a morph line\n";
        return 1;
      }
      out.bytes = WriteMorphFile(morph);
    } else {
      std::vector<ZValueEntry> values;
      if (!ParseValueDescription(text, values, errorLine)) {
        std::cerr << description << ":" << errorLine << ": not a value line\n";
        return 1;
      }
      ZFormMismatch mismatch;
      if (!modelChecked && FindFormMismatch(values, mismatch)) {
        const ZValueEntry& value = values[mismatch.entry];
        std::cerr << "zmm_write: " << description << ":" << value.line << ": \"" << LineOf(text, value.line)
                  << "\": the model reader reads ";
        if (mismatch.readAs != value.kind)
          std::cerr << ValueKindWord(mismatch.readAs) << " here, not " << ValueKindWord(value.kind) << ", and ";
        else
          std::cerr << "it otherwise in the two forms: ";
        std::cerr << "the model's binary form would not read as its text form does";
        if (mismatch.readAs != value.kind) std::cerr << " (write it as " << ValueKindWord(mismatch.readAs) << ")";
        std::cerr << "; nothing was written\n";
        return 1;
      }
      modelChecked = true;
      out.bytes = out.option == "--text" ? WriteTextValues(values) : WriteBinaryValues(values);
    }
  }
  for (const Output& out : outputs) {
    std::string failure;
    if (!plat::WriteWholeFile(out.path, out.bytes, failure)) {
      std::cerr << "zmm_write: cannot write " << out.path << ": " << failure << "\n";
      return 1;
    }
  }
  return 0;
}
