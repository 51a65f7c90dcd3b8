// Writes a model or animation file in the text form, the binary form, or
// both, from one value description, and a morph file from a morph
// description (see model/model_writer.h).
//   zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]
// (the options before or after the description). An output that is the
// description (by any name, a hard link included; of a stream, the
// descriptor or the pipe it is read from), two outputs that are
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
// with or without a byte-order mark, UTF-16LE or UTF-16BE with its mark,
// otherwise Latin-1), so that each encoding gives the same model; a stream
// named as the description (/dev/stdin, <(...), a FIFO, a terminal) is read
// to its end by the same rule, up to the loader's bound, and so is "-", the
// standard input, whatever it is (a file named "-" is given as "./-", as to
// other tools). What cannot be read is named with the reason (the
// system's, or the decoding's).
//
// A model description is read by the model reader itself in both forms
// before anything is written. A value written in another form than the
// reader reads it (`int 1` where it reads a string) reads alike in the text
// form, a value a line, but would not in the binary form: where it is the
// same value in the reader's form (`str 1`), it is written in that form, in
// both forms, and its line is said once on stderr; where it is not (`str
// abc` where an int is read), it is refused with its line and the form the
// reader reads, and nothing is written (model/model_writer.h,
// ConvertToReaderForms).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "foundation/io/message_funnel.h"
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

// The description's lines, found once: a description may name many.
class DescriptionLines {
 public:
  explicit DescriptionLines(ZStringView text) : text_(text) {
    for (size_t from = 0; from <= text.size();) {
      starts_.push_back(from);
      const size_t end = text.find(u'\n', from);
      if (end == ZStringView::npos) break;
      from = end + 1;
    }
  }
  // Line `number` (from 1), without its line end and the blanks around it.
  std::string operator()(int number) const {
    if (number < 1 || static_cast<size_t>(number) > starts_.size()) return {};
    const size_t from = starts_[static_cast<size_t>(number) - 1];
    ZStringView line = text_.substr(from, text_.find(u'\n', from) - from);
    while (!line.empty() && (line.back() == u'\r' || line.back() == u' ' || line.back() == u'\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
    return plat::Utf16ToUtf8(line);
  }

 private:
  ZStringView text_;
  std::vector<size_t> starts_;
};

bool IsPipeOrSocket(const std::string& realPath) {
  struct stat st {};
  return ::stat(realPath.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

std::string SystemReason(int error) { return std::strerror(error); }

// Why a description could not be decoded, or empty when it could.
std::string DecodingFailure(plat::DecodedText::Outcome outcome) {
  if (outcome != plat::DecodedText::Outcome::kZeroInside) return {};
  return "it holds zero bytes amid its text, as UTF-16 saved without its byte-order mark does (text is read as "
         "UTF-8, as Latin-1, or as UTF-16 with its byte-order mark, FF FE or FE FF)";
}

// Past the loader's bound: "holds" for a file, "gives" for a stream.
std::string TooLarge(const char* verb) {
  return std::string("it ") + verb + " more than " + std::to_string(kMaxLoaderFileBytes >> 30) +
         " GiB, the most a description is read to";
}

// A file (or a path that is none) through the programs' own loader, quietly:
// the tool says why it cannot read it. Empty on success; an empty file, or a
// byte-order mark alone, is a description of no values.
std::string ReadFile(const std::string& description, const std::string& realPath, ZString& text) {
  struct Quiet final : ZMessageFunnel {
    plat::MsgResult ShowMessage(ZStringView, ZStringView, plat::MsgButtons) override { return plat::MsgResult::Ok; }
  } quiet;
  ZFileLoader loader(&quiet);
  ZChar* read = nullptr;
  if (loader.ReadTextFile(plat::Utf8ToUtf16(description), &read, false) == 0) {
    text.assign(loader.Text(), loader.TextLength());
    return {};
  }
  switch (loader.LastFailure()) {
    case ZFileLoader::Failure::kEmpty: text.clear(); return {};
    case ZFileLoader::Failure::kTooLarge: return TooLarge("holds");
    case ZFileLoader::Failure::kNoMemory: return "there is not enough memory to read it";
    case ZFileLoader::Failure::kUnreadableEncoding: return DecodingFailure(plat::DecodedText::Outcome::kZeroInside);
    default: break;
  }
  // Not there, or not a file that opens: the system says which.
  struct stat st {};
  if (::stat(realPath.c_str(), &st) != 0) return SystemReason(errno);
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  const int fd = ::open(realPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  ::close(fd);
  return "it cannot be opened";
}

// A stream, to its end, decoded by the same rule as a file; bounded as the
// loader bounds a file. Empty on success.
std::string ReadStream(const std::string& realPath, ZString& text) {
  std::string bytes;
  int error = 0;
  switch (plat::ReadStreamInput(realPath, static_cast<size_t>(kMaxLoaderFileBytes), bytes, error)) {
    case plat::StreamRead::kFailed: return SystemReason(error);
    case plat::StreamRead::kTooLong: return TooLarge("gives");
    case plat::StreamRead::kRead: break;
  }
  const plat::DecodedText decoded = plat::DecodeText(bytes, text);
  return DecodingFailure(decoded.outcome);
}

}  // namespace

int main(int argc, char** argv) {
  plat::KeepOutputsWholeOnSignals();
  constexpr const char* kUsage =
      "usage: zmm_write DESCRIPTION [--text OUT] [--binary OUT] [--morph OUT]\n"
      "  (a DESCRIPTION \"-\" is the standard input, an OUT \"-\" the standard output; a file named \"-\" is "
      "./-)\n";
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
  // outputs write one file, before a byte is written. A stream (a pipe, a
  // FIFO, a terminal) is read to its end instead; what was read from it is
  // gone from it, so an output there replaces nothing of the description,
  // unless it names the very descriptor read, or the pipe read (written
  // into, it would give the model back to the tool alone). "-" is the
  // standard input, read as a stream whatever it is; a file redirected to
  // it is still the file, which no output may be either.
  const bool standardInput = description == "-";
  const std::string realDescription = standardInput ? description : plat::ResolvePath(plat::Utf8ToUtf16(description));
  plat::FileId source;
  bool stream = true, sameFileIsDescription = false;
  // A standard input that is closed is said so, before any file this tool
  // opens could take its number.
  int closedInput = 0;
  struct stat st {};
  if (standardInput) {
    if (::fstat(0, &st) == 0) {
      source = plat::FileIdOf(st);
      sameFileIsDescription = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
    } else {
      closedInput = errno;
    }
  } else if ((stream = plat::IsStreamInput(realDescription, source))) {
    sameFileIsDescription = IsPipeOrSocket(realDescription);
  } else {
    sameFileIsDescription = plat::GetRealFileId(realDescription, source);
  }
  const int sourceDescriptor = standardInput ? 0 : stream ? plat::NamedDescriptor(realDescription) : -1;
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
    const bool hasId = plat::GetOutputFileId(outputs[i].path, id);
    const bool isDescription = (sourceDescriptor >= 0 && plat::NamedDescriptor(outputs[i].path) == sourceDescriptor) ||
                               (sameFileIsDescription && hasId && id == source);
    if (isDescription) {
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
  ZString text;
  const std::string unread = closedInput ? SystemReason(closedInput)
                             : stream    ? ReadStream(realDescription, text)
                                         : ReadFile(description, realDescription, text);
  if (!unread.empty()) {
    std::cerr << "zmm_write: cannot read " << description << ": " << unread << "; nothing was written\n";
    return 1;
  }
  // Every output is made before any is written: a bad line writes nothing.
  // A model's values are read and converted once, whichever forms are
  // asked for.
  const DescriptionLines lineOf(text);
  std::vector<ZValueEntry> values;
  std::vector<ZFormConversion> converted;
  bool valuesMade = false;
  for (Output& out : outputs) {
    int errorLine = 0;
    if (out.option == "--morph") {
      ZMorphDescription morph;
      if (!ParseMorphDescription(text, morph, errorLine)) {
        std::cerr << description << ":" << errorLine << ": not a morph line\n";
        return 1;
      }
      out.bytes = WriteMorphFile(morph);
      continue;
    }
    if (!valuesMade) {
      if (!ParseValueDescription(text, values, errorLine)) {
        std::cerr << description << ":" << errorLine << ": not a value line\n";
        return 1;
      }
      ZFormMismatch mismatch;
      if (!ConvertToReaderForms(values, converted, mismatch)) {
        const ZValueEntry& value = values[mismatch.entry];
        std::cerr << "zmm_write: " << description << ":" << value.line << ": \"" << lineOf(value.line)
                  << "\": the model reader reads ";
        if (mismatch.readAs != value.kind)
          std::cerr << ValueKindWord(mismatch.readAs) << " here, not " << ValueKindWord(value.kind)
                    << ", and the value is no " << ValueKindWord(mismatch.readAs) << " exactly: ";
        else
          std::cerr << "it otherwise in the two forms: ";
        std::cerr << "the model's binary form would not read as its text form does";
        if (mismatch.readAs != value.kind) std::cerr << " (write it as " << ValueKindWord(mismatch.readAs) << ")";
        std::cerr << "; nothing was written\n";
        return 1;
      }
      valuesMade = true;
    }
    out.bytes = out.option == "--text" ? WriteTextValues(values) : WriteBinaryValues(values);
  }
  // Said once, however many outputs.
  for (const ZFormConversion& c : converted) {
    const ZValueEntry& value = values[c.entry];
    std::cerr << "zmm_write: " << description << ":" << value.line << ": \"" << lineOf(value.line)
              << "\": the model reader reads " << ValueKindWord(value.kind) << " here, not " << ValueKindWord(c.from)
              << "; written as \"" << DescriptionLine(value) << "\", the same value, in both forms\n";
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
