#include "player/package_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "player/package.h"
#include "player/project_file.h"
#include "player/project_intro.h"

namespace {

void PutInt(std::string& out, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutUnits(std::string& out, ZStringView text) {
  for (ZChar c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

void PutText(std::string& out, ZStringView text) {
  PutInt(out, static_cast<int64_t>(text.size()));
  PutUnits(out, text);
}

void PutData(std::string& out, const std::string& data) {
  PutInt(out, static_cast<int64_t>(data.size()));
  out += data;
}

void PutTexture(std::string& out, const ZPackTexture& t, bool withFlag) {
  PutUnits(out, u"\r\n#TEXTURES#\r\n");
  PutText(out, t.firstName);
  PutText(out, t.secondName);
  if (withFlag) out.push_back('\0');
  PutData(out, t.data);
}

int VersionNumber(ZStringView v) {
  if (v.size() < 3) return 0;
  int n = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (v[i] < u'0' || v[i] > u'9') return 0;
    n = n * 10 + (v[i] - u'0');
  }
  return n;
}

bool ReadFile(ZStringView path, std::string& out) {
  ZFileLoader loader(nullptr);
  uint8_t* bytes = nullptr;
  out.clear();
  if (loader.ReadBinaryFile(path, &bytes, false) != 0) {
    // An empty file reads as a failure; it is still a file.
    return plat::RegularFileExists(path);
  }
  out.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(loader.Size()));
  return true;
}

ZString ReadText(ZStringView path) {
  ZFileLoader loader(nullptr);
  ZChar* text = nullptr;
  if (loader.ReadTextFile(path, &text, false) != 0) return {};
  ZString s(loader.Text(), loader.TextLength());
  while (!s.empty() && (s.back() == u'\r' || s.back() == u'\n' || s.back() == u' ')) s.pop_back();
  return s;
}

ZString Extension(ZStringView name) {
  const size_t dot = name.find_last_of(u'.');
  return dot == ZStringView::npos ? ZString() : plat::ToLower(name.substr(dot));
}

ZString Stem(ZStringView name) {
  const size_t dot = name.find_last_of(u'.');
  return ZString(dot == ZStringView::npos ? name : name.substr(0, dot));
}

bool IsVideo(ZStringView name) {
  static const ZStringView kVideo[] = {u".avi", u".mpg", u".mpeg", u".mp4", u".wmv", u".mov", u".mkv"};
  const ZString ext = Extension(name);
  return std::find(std::begin(kVideo), std::end(kVideo), ext) != std::end(kVideo);
}

// A package, whatever the case of its name: what a file is does not hang on
// that.
bool IsPackageFile(ZStringView name) { return name.size() > 4 && Extension(name) == u".vxp"; }

// A name the player finds a package by: ending in exactly ".vxp".
bool EndsAsPackageName(ZStringView name) { return name.size() >= 4 && name.substr(name.size() - 4) == u".vxp"; }

// A package right beside the project file, by its path in the folder: the
// one place in the folder where a package may be written.
bool IsPackageBeside(ZStringView rel) { return rel.find(u'/') == ZStringView::npos && IsPackageFile(rel); }

// The folder as messages name it: as given, but with its names in the case
// they have on disk (the resolver finds a folder given in another case, and
// a path spelt so would name nothing), and no slash at its end.
std::string ShownFolder(ZStringView folder) {
  std::string real = plat::ResolvePath(folder);
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

bool ReadTexture(ZStringView folder, const plat::DirEntry& e, ZStringView packedFolder, ZPackTexture& t) {
  t.firstName = e.name;
  t.secondName = ZString(packedFolder) + u"\\" + e.name;
  return ReadFile(plat::JoinPath(folder, e.name), t.data);
}

}  // namespace

std::vector<std::vector<ZProjectModel>> ListProjectModels(ZStringView folder) {
  std::vector<std::vector<ZProjectModel>> groups;
  for (int g = 0;; ++g) {
    const ZString groupFolder = plat::JoinPath(folder, plat::Utf8ToUtf16(std::to_string(g)));
    if (!plat::DirectoryExists(groupFolder)) break;
    std::vector<ZProjectModel> group;
    for (const plat::DirEntry& me : plat::ListDirectory(groupFolder)) {
      if (!me.isDirectory || me.isHidden) continue;
      ZProjectModel m;
      m.name = me.name;
      m.folder = plat::JoinPath(groupFolder, me.name);
      m.id = me.name;
      m.sourcePath = u"c:\\project\\models\\" + me.name + u".zmm";
      for (const plat::DirEntry& f : plat::ListDirectory(m.folder)) {
        if (f.isDirectory || f.isHidden) continue;
        const ZString lower = plat::ToLower(f.name);
        if (lower == plat::ToLower(me.name + u".zmm")) {
          m.modelFile = plat::JoinPath(m.folder, f.name);
        } else if (lower == u"id.txt") {
          m.id = ReadText(plat::JoinPath(m.folder, f.name));
        } else if (lower == u"source.txt") {
          m.sourcePath = ReadText(plat::JoinPath(m.folder, f.name));
        }
      }
      group.push_back(std::move(m));
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::string BuildPackage(const ZPackContents& c) {
  std::string out;
  PutInt(out, 0);  // the total, filled in at the end
  if (c.percentMarker) {
    PutUnits(out, u"%VXP_PACKAGE_FILE%\r\n");
    PutText(out, c.version);
  } else {
    PutUnits(out, u"#VXP_PACKAGE_FILE#\r\n");
    PutUnits(out, ZStringView(c.version).substr(0, 3));
  }
  PutUnits(out, u"\r\n#VRX_SCRIPT#\r\n");
  PutText(out, c.project);
  if (VersionNumber(c.version) >= 140) PutTexture(out, c.projectTexture, true);
  PutInt(out, static_cast<int64_t>(c.groups.size()));
  for (const auto& group : c.groups) {
    PutInt(out, static_cast<int64_t>(group.size()));
    for (const ZPackModel& m : group) {
      PutUnits(out, u"\r\n#MODEL#\r\n");
      PutText(out, m.sourcePath);
      PutText(out, m.id);
      PutText(out, m.name);
      PutData(out, m.model);
      PutData(out, m.script);
      PutInt(out, static_cast<int64_t>(m.animations.size()));
      for (const ZPackAnimation& a : m.animations) {
        PutText(out, a.name);
        PutData(out, a.data);
      }
      PutInt(out, static_cast<int64_t>(m.textures.size()));
      for (const ZPackTexture& t : m.textures) PutTexture(out, t, true);
    }
  }
  PutInt(out, static_cast<int64_t>(c.sharedTextures.size()));
  for (const ZPackTexture& t : c.sharedTextures) PutTexture(out, t, true);
  PutInt(out, static_cast<int64_t>(c.userTextures.size()));
  for (const ZPackTexture& t : c.userTextures) PutTexture(out, t, true);
  PutInt(out, static_cast<int64_t>(c.videos.size()));
  for (const ZPackTexture& t : c.videos) PutTexture(out, t, false);
  PutInt(out, static_cast<int64_t>(c.sharedAnimations.size()));
  for (const ZPackAnimation& a : c.sharedAnimations) {
    PutText(out, a.name);
    PutData(out, a.data);
  }
  std::string total;
  PutInt(total, static_cast<int64_t>(out.size()));
  out.replace(0, 4, total);
  return out;
}

namespace {

constexpr ZStringView kPacked = u"c:\\project";

bool IsImage(ZStringView name) {
  static const ZStringView kImage[] = {u".tga", u".png", u".jpg", u".jpeg", u".bmp", u".gif", u".tif", u".tiff"};
  const ZString ext = Extension(name);
  return std::find(std::begin(kImage), std::end(kImage), ext) != std::end(kImage);
}

// What the player reads from the project folder itself beside the project
// file: its camera scripts and their clips.
bool IsCameraFile(ZStringView name) {
  return plat::WildcardMatch(u"Camera_*_script.txt", name) || plat::WildcardMatch(u"Camera_*.zma", name);
}

std::string Utf8(ZStringView s) { return plat::Utf16ToUtf8(s); }

// The player plays every ".zmm" file of an unpacked package as a model;
// where the folder lies, only each model folder's own.
constexpr const char* kReadAsModel = "the player would read it as a model of its own in the package";

// Left out wherever it lies in the folder: packed, an earlier package would
// grow every later one by its whole size.
constexpr const char* kPackageInPackage = "a package is never packed into a package";

constexpr const char* kHidden = "a package holds no hidden files or folders (names that start with \".\")";

// The engine the packer reads the intro and the layout with, a player's:
// what the readers would say when the project is played is kept to be told
// to the author, not shown.
class HeldMessages : public ZEngine {
 public:
  HeldMessages() : ZEngine(PlayerVariant()) {}
  plat::MsgResult ShowMessage(ZStringView caption, ZStringView text, plat::MsgButtons buttons) override {
    // One line, as the player's message record has it.
    std::string line = plat::MessageRecordLine(caption, text);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) line.replace(0, tab + 1, caption.empty() ? "" : line.substr(0, tab) + ": ");
    said.push_back(std::move(line));
    return buttons == plat::MsgButtons::Ok ? plat::MsgResult::Ok : plat::MsgResult::No;
  }
  std::vector<std::string> said;

 private:
  static ZVariantFlags PlayerVariant() {
    ZVariantFlags flags;
    flags.player = 1;
    return flags;
  }
};

// Whether a (lower-case) file name is one the player tries as the actor
// script of the model of that (lower-case) name.
bool IsActorScriptOf(ZStringView model, ZStringView file) {
  const ZString m(model);
  return file == m + u".txt" || file == m + u"_script.txt" || file == m + u".zms";
}

// What the player would take a model folder's other file for once it lies
// in the package's group folder with the files of the group's other models
// (the model names lower-case, as the file name): a model (it plays every
// ".zmm" file of a package), or another model's actor script. Empty: a
// texture, as it is where it lies.
std::string MisreadInGroupFolder(const std::set<ZString>& models, ZStringView file) {
  if (Extension(file) == u".zmm") return kReadAsModel;
  for (const ZStringView suffix : {ZStringView(u"_script.txt"), ZStringView(u".txt"), ZStringView(u".zms")}) {
    if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix) continue;
    const ZString model(file.substr(0, file.size() - suffix.size()));
    if (models.count(model))
      return "the player would read it as the actor script of the model " + Utf8(model) +
             ", whose folder it shares in the package";
  }
  return {};
}

ZString LeafOf(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return ZString(slash == ZStringView::npos ? path : path.substr(slash + 1));
}

// Walks a project folder as the player reads it in place and puts each file
// where the package's unpacking writes what the player reads there; what
// has no place is reported.
class FolderPacker {
 public:
  FolderPacker(ZStringView folder, ZPackContents& out, std::string& error, ZPackReport* report)
      : folder_(folder), out_(out), error_(error), report_(report) {}

  bool Run();

 private:
  void LeaveOut(ZStringView rel, std::string reason) {
    if (report_) report_->leftOut.push_back({ZString(rel), std::move(reason)});
  }
  // A file the pack reads: the package may not be written over it.
  void NoteRead(ZStringView rel) {
    if (report_) report_->read.push_back(ZString(rel));
  }
  // A folder the pack reads: the package may not be written into it.
  void NotePacked(const ZPackTexture& t, ZStringView rel) {
    if (report_) report_->packedFrom.try_emplace(t.secondName, rel);
  }
  void NoteFolder(ZStringView rel) {
    plat::FileId id;
    if (report_ && plat::GetFileId(rel.empty() ? folder_ : plat::JoinPath(folder_, rel), id))
      report_->folders.push_back({id, ZString(rel)});
  }
  bool Read(ZStringView rel, std::string& data) {
    NoteRead(rel);
    if (ReadFile(plat::JoinPath(folder_, rel), data)) return true;
    error_ = "cannot read " + Utf8(plat::JoinPath(folder_, rel));
    return false;
  }
  enum class Place {
    kNew,    // the file takes it: pack it
    kSame,   // a file with the same bytes took it: packed once already
    kTaken,  // a file with other bytes took it (reported when asked)
  };
  // Claims a file's place in the unpacked package (a folder there and its
  // file name, without regard to case). The bytes of the file that took it
  // are not kept: of the same size, they are read again and compared.
  Place Claim(ZStringView place, ZStringView name, ZStringView rel, const std::string& data, bool reportTaken = true) {
    const ZString key = plat::ToLower(ZString(place) + u"/" + ZString(name));
    const auto [it, added] = claimed_.emplace(key, Claimed{ZString(rel), data.size()});
    if (added) return Place::kNew;
    std::string earlier;
    if (it->second.size == data.size() && ReadFile(plat::JoinPath(folder_, it->second.rel), earlier) &&
        earlier == data)
      return Place::kSame;
    if (reportTaken) LeaveOut(rel, TakenBy(place, name, it->second.rel));
    return Place::kTaken;
  }
  static std::string TakenBy(ZStringView place, ZStringView name, ZStringView by) {
    return "its place in the package, " + Utf8(ZString(place) + u"/" + ZString(name)) + ", is taken by " + Utf8(by);
  }
  // A file that goes among the user textures (a sound, a camera script).
  bool AddUserFile(ZStringView rel, ZStringView name, ZStringView packedFolder) {
    if (IsPackageFile(name)) {
      LeaveOut(rel, kPackageInPackage);
      return true;
    }
    if (Extension(name) == u".zmm") {
      LeaveOut(rel, kReadAsModel);
      return true;
    }
    ZPackTexture t;
    t.firstName = ZString(name);
    t.secondName = ZString(kPacked) + u"\\" + (packedFolder.empty() ? ZString() : ZString(packedFolder) + u"\\") +
                   ZString(name);
    if (!Read(rel, t.data)) return false;
    if (Claim(u"User Textures", name, rel, t.data) != Place::kNew) return true;
    NotePacked(t, rel);
    (IsVideo(name) ? out_.videos : out_.userTextures).push_back(std::move(t));
    return true;
  }
  bool TopLevel();
  // Whether the player plays the project file: false, with the reason, when
  // it stops on it. Its intro read as the player reads it where the folder
  // lies, its pictures judged from the folder (never from the packer's
  // current folder, which is no business of the player's), into intro_.
  bool CheckProject(ZStringView name);
  // Where a path the intro's reader found lies in the folder: its path
  // there ('/' between names), found by what the folders on its way are;
  // empty when it lies outside.
  ZString PathInFolder(ZStringView path) const;
  // The picture the intro shows while the world loads, where the folder
  // lies, and whether the package can keep it where its unpacked intro
  // finds it: beside the project file under its own file name. Sets
  // shownRel_, and keptLoadingRel_ when it can (else cannotKeep_ says why).
  void JudgeLoadingPicture(const std::vector<plat::DirEntry>& entries);
  // Says what the unpacked package's intro will show instead of what the
  // folder's shows, if anything: read with the player's intro reader,
  // looking only into the package.
  void CompareLoadingPicture();
  bool Groups();
  // False when a file cannot be read; packed false when the model is left
  // out.
  bool Model(const ZProjectModel& pm, const ZString& group, const std::set<ZString>& modelNames, ZPackModel& m,
             bool& packed);
  bool Folders();

  const ZString folder_;
  ZPackContents& out_;
  std::string& error_;
  ZPackReport* report_;
  struct Claimed {
    ZString rel;
    size_t size;
  };
  std::map<ZString, Claimed> claimed_;
  bool chooseVersion_ = false;
  std::string named_;                       // the project file, as messages name it
  HeldMessages projectSaid_;                // what reading it said
  std::unique_ptr<ZProjectFile> project_;  // read once, for its intro
  ZIntroPeek intro_;                        // read as where the folder lies
  ZString shownRel_;        // the loading picture shown where the folder lies, by its path in it
  bool shows_ = false;      // the player can show it
  ZString keptLoadingRel_;  // the same, when the package keeps it as its project texture
  std::string cannotKeep_;  // else why not
  ZString projectTextureRel_;  // the project texture's file, by its path in the folder
};

// Whether `path`, a path the intro's reader asks about below the unpacked
// package's folder `root`, names the file `leaf` there. That is the one
// picture the package holds when the player reads its intro for the
// loading picture: it reads it right after writing its project texture,
// before the models, the user textures and the rest, so a path through any
// folder finds nothing. Names match without regard to case, as the
// resolver matches them on disk, and "." counts as it does there.
bool NamesUnpacked(ZStringView path, ZStringView root, ZStringView leaf) {
  if (leaf.empty() || path.size() <= root.size() || path.substr(0, root.size()) != root) return false;
  if (path.back() == u'\\' || path.back() == u'/') return false;
  ZStringView found;
  for (size_t from = root.size(); from <= path.size();) {
    size_t end = path.find_first_of(u"\\/", from);
    if (end == ZStringView::npos) end = path.size();
    const ZStringView part = path.substr(from, end - from);
    from = end + 1;
    if (part.empty() || part == u".") continue;
    if (!found.empty() || part == u"..") return false;  // through a folder, or above the package's
    found = part;
  }
  return plat::EqualsNoCase(found, leaf);
}

// The unpacked package's folder, as the packer's reading of its intro
// names it (nothing on disk is looked at there).
constexpr ZStringView kPackageRoot = kPacked;

bool FolderPacker::Run() {
  if (!plat::DirectoryExists(folder_)) {
    // A project file given for its folder is the likeliest slip.
    const std::string given = Utf8(folder_);
    if (!plat::RegularFileExists(folder_)) {
      error_ = "there is no folder " + given + " (nothing is there by that name)";
    } else {
      const size_t slash = given.find_last_of('/');
      error_ = given + " is a file, not a folder: give the project folder" +
               (Extension(folder_) == u".vrx"
                    ? std::string(", the one that holds it (") + (slash == std::string::npos ? "." : given.substr(0, slash)) + ")"
                    : std::string());
    }
    return false;
  }
  chooseVersion_ = out_.version.empty();
  if (chooseVersion_) out_.version = u"100";
  NoteFolder(u"");
  if (!TopLevel() || !Groups() || !Folders()) return false;
  // A package of 140 or above carries a project texture, and the player
  // refuses one without a name: there must be a picture for it.
  if (VersionNumber(out_.version) >= 140 && out_.projectTexture.firstName.empty()) {
    error_ = "a package of version " + Utf8(out_.version) +
             " carries a project texture, and the folder has no picture beside its project file";
    return false;
  }
  CompareLoadingPicture();
  if (report_) report_->projectTexture = projectTextureRel_;
  return true;
}

// A project file the player stops on at once is no project to pack: an
// empty one, one it cannot read (zero bytes amid its text: the reader's
// own message), one without an intro ("Missing Intro Script!"), one whose
// intro the intro reader stops on (a word it does not know, such as a
// byte-order mark it takes for one), and one whose layout the layout reader
// refuses, which ends the load ("Initialization failed"). One without a
// world block it plays as an empty world, as it does where it lies: the
// author is told.
bool FolderPacker::CheckProject(ZStringView name) {
  const ZString path = plat::JoinPath(folder_, name);
  const std::string named = ShownFolder(folder_) + "/" + Utf8(name);
  named_ = named;
  project_ = std::make_unique<ZProjectFile>(&projectSaid_);
  ZProjectFile& project = *project_;
  // Read by the path messages name it by: what the reader says of a file
  // it refuses (zero bytes amid its text, UTF-16 saved without its mark)
  // is what the player says of it, in one line.
  if (project.Load(plat::Utf8ToUtf16(named), true) != 0) {
    if (project.LoadFailure() == ZFileLoader::Failure::kEmpty)
      error_ = "the project file " + named + " is empty";
    else if (!projectSaid_.said.empty())
      error_ = "the project file " + named + " is one the player cannot read: \"" + projectSaid_.said.back() + "\"";
    else
      error_ = "cannot read " + named;
    return false;
  }
  const ZString& text = project.Text();
  if (text.find_first_not_of(u" \t\r\n") == ZString::npos) {
    error_ = "the project file " + named + " is empty";
    return false;
  }
  const ZString intro = project.GetSectionText(u"[INTRO]", u"//INTROSCRIPT//");
  if (intro.empty()) {
    error_ = "the project file " + named +
             " has no intro script (its lines between \"[INTRO]\", \"//INTROSCRIPT//\" and \"//ENDBLOCK//\"); the "
             "player would stop at \"Missing Intro Script!\"";
    return false;
  }
  // Read as the player reads it, which is also what finds the picture it
  // shows.
  HeldMessages engine;
  const ZString label = plat::Utf8ToUtf16(named);
  ZIntroLookup fromFolder;
  fromFolder.fromCurrentFolder = false;
  intro_ = PeekProjectIntro(&engine, project, label, folder_, fromFolder);
  const ZIntroPeek& peek = intro_;
  if (!peek.reads) {
    error_ = "the project file " + named +
             " has an intro script the player stops on (its lines between \"[INTRO]\", \"//INTROSCRIPT//\" and "
             "\"//ENDBLOCK//\"): \"" +
             (engine.said.empty() ? std::string() : engine.said.back()) + "\"";
    // A mark is not seen in an editor.
    ZFileLoader probe(nullptr);
    const bool eightBit = probe.DetectEncoding(path, false) == 0;
    if (intro.find(u'\uFEFF') != ZString::npos) {
      error_ += "; the intro holds a byte-order mark, which an editor does not show";
    } else if (eightBit && intro.find(u"\u00EF\u00BB\u00BF") != ZString::npos) {
      error_ += "; the intro holds a byte-order mark, which an editor does not show, and as the file has no mark "
                "of its own at its start, the player reads the mark's three bytes as the characters "
                "\"\xC3\xAF\xC2\xBB\xC2\xBF\"";
    }
    return false;
  }
  // What the reader said and read on from (script units it does not know, a
  // number it cannot read) the player shows, and it reads no further.
  if (report_) {
    for (const std::string& said : engine.said)
      report_->warnings.push_back("the project file " + named + " has an intro script that, played, shows \"" + said +
                                  "\", and the player reads no further lines of it");
  }
  const ZString layout = project.GetScriptText(u"[VUI]", u"//VUISCRIPT//");
  if (!layout.empty()) {
    engine.said.clear();
    ZScriptParser parser(&engine);
    parser.SetFileName(label);
    const ZChar* pos = nullptr;
    bool listEnded = false;
    if (!ReadGuiLayoutHead(&engine, parser, layout.c_str(), label, pos, listEnded)) {
      error_ = "the project file " + named +
               " has a layout the player's load stops on (its lines between \"[VUI]\", \"//VUISCRIPT//\" and "
               "\"//ENDBLOCK//\"): \"" +
               (engine.said.empty() ? std::string() : engine.said.back()) + "\", then \"Initialization failed\"";
      return false;
    }
  }
  const size_t section = text.find(u"[WORLD]");
  const size_t block = section == ZString::npos ? ZString::npos : text.find(u"//WORLDSCRIPT//", section);
  if ((block == ZString::npos || text.find(u"//ENDBLOCK//", block) == ZString::npos) && report_) {
    report_->warnings.push_back(
        "the project file " + named +
        " has no world block (\"[WORLD]\", \"//WORLDSCRIPT//\", the world script's lines and \"//ENDBLOCK//\"), so "
        "the world will be empty");
  }
  return true;
}

ZString FolderPacker::PathInFolder(ZStringView path) const {
  namespace fs = std::filesystem;
  plat::FileId folderId;
  if (path.empty() || !plat::GetFileId(folder_, folderId)) return {};
  const fs::path at(plat::ResolvePath(path));
  fs::path rel = at.filename();
  for (fs::path up = at.parent_path();; rel = up.filename() / rel, up = up.parent_path()) {
    plat::FileId id;
    if (plat::GetRealFileId(up.empty() ? "." : up.string(), id) && id == folderId) {
      // Down from the folder and up again past it ("..\\x.png"): outside.
      const std::string inside = rel.lexically_normal().generic_string();
      return inside == ".." || inside.starts_with("../") ? ZString() : plat::Utf8ToUtf16(inside);
    }
    if (up.empty() || up == up.parent_path()) return {};
  }
}

void FolderPacker::JudgeLoadingPicture(const std::vector<plat::DirEntry>& entries) {
  if (intro_.loadingImage.empty()) return;
  shownRel_ = PathInFolder(intro_.loadingImage);
  // The player decodes a picture by what it holds, whatever its name says.
  shows_ = ShowsAsLoadingImage(intro_.loadingImage);
  if (!shows_) return;
  if (shownRel_.empty()) {
    cannotKeep_ = "it lies outside the folder, and a package carries only what is in the folder";
    return;
  }
  if (!chooseVersion_ && VersionNumber(out_.version) < 140) {
    cannotKeep_ = "a package of version " + Utf8(out_.version) +
                  " holds no picture beside its project file, where its intro looks (140 and above hold one)";
    return;
  }
  // Kept as the project texture under its own file name, would the
  // unpacked intro find it? The player's reader is asked.
  const ZString leaf = LeafOf(shownRel_);
  HeldMessages engine;
  ZIntroLookup inPackage;
  inPackage.fromCurrentFolder = false;
  inPackage.exists = [&](const ZString& path) { return NamesUnpacked(path, ZString(kPackageRoot) + u"\\", leaf); };
  if (PeekProjectIntro(&engine, *project_, plat::Utf8ToUtf16(named_), kPackageRoot, inPackage).loadingImage.empty()) {
    cannotKeep_ = "a package keeps one picture where its intro looks, beside its project file, and its intro finds it "
                  "there only by a name without folders";
    return;
  }
  // Beside the project file under that name lies another picture: its
  // place is that one's (the world may show it).
  if (shownRel_ != leaf) {
    std::string mine;
    for (const plat::DirEntry& e : entries) {
      if (e.isDirectory || !plat::EqualsNoCase(e.name, leaf)) continue;
      std::string theirs;
      if (ReadFile(plat::JoinPath(folder_, shownRel_), mine) && ReadFile(plat::JoinPath(folder_, e.name), theirs) &&
          mine == theirs) {
        keptLoadingRel_ = e.name;  // the same picture: the one beside is kept
        return;
      }
      cannotKeep_ = "a package keeps one picture where its intro looks, beside its project file, under the name " +
                    Utf8(leaf) + ", and " + Utf8(e.name) + " there is another picture";
      return;
    }
  }
  keptLoadingRel_ = shownRel_;
}

void FolderPacker::CompareLoadingPicture() {
  if (!report_) return;
  const std::string named = " (its \"loading\" line names \"" + Utf8(intro_.loadingName) + "\")";
  for (const ZString& missing : intro_.missingLoading) {
    std::string text = "the intro's \"loading\" line names \"" + Utf8(missing) + "\"" +
                       (plat::IsRootedPath(missing)
                            ? std::string(" by its full path, where there is no file")
                            : ", which is not in the folder " + ShownFolder(folder_) +
                                  " (the player looks for it in the folder's textures folder, then beside the "
                                  "project file)");
    if (intro_.loadingImage.empty()) text += ": the world loads without the intro's loading picture, packed or not";
    report_->warnings.push_back(std::move(text));
  }
  if (intro_.loadingImage.empty()) return;
  std::error_code error;
  const std::string shown =
      shownRel_.empty() ? std::filesystem::absolute(plat::ResolvePath(intro_.loadingImage), error).lexically_normal().string()
                        : Utf8(shownRel_);
  if (!shows_) {
    report_->warnings.push_back("the intro's loading picture " + shown + named +
                                " is no picture the player can show: the world loads without it, packed or not");
    return;
  }
  // Named by its full path, it is looked up there first wherever the
  // package is played, and a package carries nothing to that path.
  if (plat::IsRootedPath(intro_.loadingName)) {
    report_->warnings.push_back(
        "the intro's loading picture " + shown + named + " is named by its full path" +
        (shownRel_.empty() ? std::string() : ", though it lies in the folder,") +
        " and the package names a picture outside itself: played from the package, the player shows it where that "
        "path holds it, as here, and a player elsewhere finds none there and loads the world without it");
    return;
  }
  // What the unpacked package's intro finds, in the package alone: its
  // project texture, or nothing.
  const ZString root = ZString(kPackageRoot) + u"\\";
  const ZString leaf = projectTextureRel_.empty() ? ZString() : out_.projectTexture.firstName;
  HeldMessages engine;
  ZIntroLookup inPackage;
  inPackage.fromCurrentFolder = false;
  inPackage.exists = [&](const ZString& path) { return NamesUnpacked(path, root, leaf); };
  const bool found =
      !PeekProjectIntro(&engine, *project_, plat::Utf8ToUtf16(named_), kPackageRoot, inPackage).loadingImage.empty();
  const ZString* from = found ? &projectTextureRel_ : nullptr;
  if (from && !shownRel_.empty()) {
    plat::FileId a, b;
    std::string mine, theirs;
    if (*from == shownRel_ ||
        (plat::GetFileId(plat::JoinPath(folder_, *from), a) && plat::GetFileId(plat::JoinPath(folder_, shownRel_), b) &&
         a == b) ||
        (ReadFile(plat::JoinPath(folder_, *from), theirs) && ReadFile(plat::JoinPath(folder_, shownRel_), mine) &&
         mine == theirs))
      return;
  }
  report_->warnings.push_back(
      "the intro's loading picture " + shown + named +
      ", which the player shows where the folder lies, is not where the unpacked package's intro looks for it: " +
      (cannotKeep_.empty() ? std::string("another file takes its place there") : cannotKeep_) +
      (from ? "; played from the package, the player shows " + Utf8(*from) + " instead"
            : std::string("; played from the package, the world loads without it")));
}

// The project file, the camera scripts with their clips, the project
// texture, and the sounds.
bool FolderPacker::TopLevel() {
  const std::vector<plat::DirEntry> entries = plat::ListDirectory(folder_);
  // The project file first: its intro names the picture the package keeps.
  // Of two, the package would hold one and leave the author guessing which.
  std::vector<const plat::DirEntry*> projects;
  for (const plat::DirEntry& e : entries)
    if (!e.isDirectory && !e.isHidden && Extension(e.name) == u".vrx") projects.push_back(&e);
  if (projects.empty()) {
    error_ = "the folder " + ShownFolder(folder_) + " holds no project file (*.vrx): a package is made from a folder in "
             "the player's layout (docs/authoring.md, \"From a `Level` folder to the player's layout\")";
    return false;
  }
  if (projects.size() > 1) {
    std::string names;
    for (size_t i = 0; i < projects.size(); ++i)
      names += (i == 0 ? "" : i + 1 == projects.size() ? " and " : ", ") + ("\"" + Utf8(projects[i]->name) + "\"");
    error_ = "the folder " + ShownFolder(folder_) + " holds " +
             (projects.size() == 2 ? std::string("two") : std::to_string(projects.size())) + " project files, " +
             names + ", and a package holds one: move " +
             (projects.size() == 2 ? "the other" : "all but the one to pack") + " out of the folder";
    return false;
  }
  const plat::DirEntry* project = projects.front();
  NoteRead(project->name);
  // Judged first: a file the reader refuses is named once, in one line.
  if (!CheckProject(project->name)) return false;
  out_.project = ReadText(plat::JoinPath(folder_, project->name));
  // A package holds one picture beside its project file, where its intro
  // looks for its pictures: the loading picture the player shows for the
  // intro where the folder lies (shown through the whole load: a title
  // needs one before it), when the package can keep it where its unpacked
  // intro finds it (from the textures folder too, under its own name);
  // else the first by name. A picture is known by its name, and the
  // loading picture by what the player makes of it.
  JudgeLoadingPicture(entries);
  const plat::DirEntry* shownBeside = nullptr;
  const plat::DirEntry* keptBeside = nullptr;
  std::vector<const plat::DirEntry*> pictures;
  for (const plat::DirEntry& e : entries) {
    if (e.isDirectory || e.isHidden) continue;
    if (shows_ && e.name == shownRel_) shownBeside = &e;
    if (e.name == keptLoadingRel_) keptBeside = &e;
    if (IsImage(e.name) || &e == shownBeside) pictures.push_back(&e);
  }
  const bool keptBelow = !keptLoadingRel_.empty() && !keptBeside;
  const plat::DirEntry* kept = keptBelow ? nullptr : keptBeside ? keptBeside : pictures.empty() ? nullptr : pictures.front();
  const std::string keeps =
      keptBelow ? Utf8(keptLoadingRel_) + ", the picture the intro's \"loading\" line names, is the one it keeps (as " +
                      Utf8(LeafOf(keptLoadingRel_)) + ")"
      : keptBeside ? Utf8(keptBeside->name) + ", the picture the intro's \"loading\" line names, is the one it keeps"
      : kept       ? Utf8(kept->name) + " is the first"
                   : std::string();
  for (const plat::DirEntry& e : entries) {
    if (e.isHidden) {
      LeaveOut(e.name, kHidden);
      continue;
    }
    if (e.isDirectory || &e == project) continue;
    if (IsCameraFile(e.name)) {
      // A package has no place for them beside its project file: they go
      // among the user textures, where the player reads them too.
      if (!AddUserFile(e.name, e.name, u"")) return false;
    } else if (IsPackageFile(e.name)) {
      LeaveOut(e.name, kPackageInPackage);
    } else if (!IsImage(e.name) && &e != shownBeside) {
      LeaveOut(e.name, "beside its project file a package holds only camera scripts, named "
                       "Camera_<name>_script.txt, with their clips, Camera_<name>_<clip>.zma, and one picture, the "
                       "project texture; " + Utf8(e.name) + " is none of them");
    } else if (!chooseVersion_ && VersionNumber(out_.version) < 140) {
      LeaveOut(e.name, "a package of version " + Utf8(out_.version) + " holds no project texture (140 and above do)");
    } else if (&e != kept) {
      LeaveOut(e.name, "a package holds one project texture, and " + keeps);
    } else {
      NoteRead(e.name);
      if (!ReadTexture(folder_, e, kPacked, out_.projectTexture)) {
        error_ = "cannot read the project texture";
        return false;
      }
      projectTextureRel_ = e.name;
      NotePacked(out_.projectTexture, e.name);
      if (chooseVersion_) out_.version = u"140";
    }
  }
  if (keptBelow) {
    // Beside the project file, under its own name: where the unpacked
    // intro looks after the textures folder a package has not.
    const ZString leaf = LeafOf(keptLoadingRel_);
    NoteFolder(keptLoadingRel_.substr(0, keptLoadingRel_.size() - leaf.size() - 1));
    ZPackTexture& t = out_.projectTexture;
    t.firstName = leaf;
    t.secondName = ZString(kPacked) + u"\\" + leaf;
    if (!Read(keptLoadingRel_, t.data)) return false;
    projectTextureRel_ = keptLoadingRel_;
    NotePacked(t, keptLoadingRel_);
    if (chooseVersion_) out_.version = u"140";
  }
  // The sounds: the player looks for a sound among the user textures when
  // the project's "sounds" folder has none of its name.
  for (const plat::DirEntry& e : entries) {
    if (!e.isDirectory || e.isHidden || plat::ToLower(e.name) != u"sounds") continue;
    NoteFolder(e.name);
    for (const plat::DirEntry& f : plat::ListDirectory(plat::JoinPath(folder_, e.name))) {
      const ZString rel = e.name + u"/" + f.name;
      if (f.isHidden) {
        LeaveOut(rel, kHidden);
        continue;
      }
      if (f.isDirectory) {
        LeaveOut(rel, "a package holds no folders inside the sounds folder");
        continue;
      }
      if (!AddUserFile(rel, f.name, u"sounds")) return false;
    }
  }
  return true;
}

bool FolderPacker::Groups() {
  const std::vector<std::vector<ZProjectModel>> groups = ListProjectModels(folder_);
  for (size_t g = 0; g < groups.size(); ++g) {
    const ZString group = plat::Utf8ToUtf16(std::to_string(g));
    // What lies in a group folder outside a model folder is no model.
    NoteFolder(group);
    for (const plat::DirEntry& e : plat::ListDirectory(plat::JoinPath(folder_, group))) {
      if (e.isHidden)
        LeaveOut(group + u"/" + e.name, kHidden);
      else if (!e.isDirectory)
        LeaveOut(group + u"/" + e.name, IsPackageFile(e.name) ? kPackageInPackage : "not in a model folder");
    }
    // A group's files share one folder in the package, where the player
    // looks for each model's actor script beside its model: those names
    // belong to the models.
    std::set<ZString> modelNames;
    for (const ZProjectModel& pm : groups[g])
      if (!pm.modelFile.empty()) modelNames.insert(plat::ToLower(pm.name));
    std::vector<ZPackModel> packed;
    for (const ZProjectModel& pm : groups[g]) {
      if (pm.modelFile.empty()) {
        // The player passes over it where it lies.
        LeaveOut(group + u"/" + pm.name, "a folder without its model, " + Utf8(pm.name) + ".zmm, is no model");
        continue;
      }
      ZPackModel m;
      bool modelPacked = false;
      if (!Model(pm, group, modelNames, m, modelPacked)) return false;
      if (modelPacked) packed.push_back(std::move(m));
    }
    out_.groups.push_back(std::move(packed));
  }
  return true;
}

bool FolderPacker::Model(const ZProjectModel& pm, const ZString& group, const std::set<ZString>& modelNames,
                         ZPackModel& m, bool& packed) {
  packed = false;
  m.name = pm.name;
  m.id = pm.id;
  m.sourcePath = pm.sourcePath;
  const ZString rel = group + u"/" + pm.name;
  // The actor script is the first the player looks for beside the model.
  const ZString lowerName = plat::ToLower(pm.name);
  ZString script;
  for (const ZStringView suffix : {ZStringView(u".txt"), ZStringView(u"_script.txt"), ZStringView(u".zms")}) {
    for (const plat::DirEntry& f : plat::ListDirectory(pm.folder)) {
      if (script.empty() && !f.isDirectory && plat::ToLower(f.name) == lowerName + ZString(suffix)) script = f.name;
    }
  }
  // The model file first: a model whose place is taken is left out whole.
  // Another model of the same name (in another case) took the place even
  // with the same bytes: the package holds one model of a name.
  const ZString modelRel = rel + u"/" + LeafOf(pm.modelFile);
  if (!Read(modelRel, m.model)) return false;
  if (Claim(group, pm.name + u".zmm", modelRel, m.model, false) != Place::kNew) {
    const ZString taker = claimed_[plat::ToLower(group + u"/" + pm.name + u".zmm")].rel;
    LeaveOut(modelRel, TakenBy(group, pm.name + u".zmm", taker));
    return true;
  }
  packed = true;
  NoteFolder(rel);
  for (const plat::DirEntry& f : plat::ListDirectory(pm.folder)) {
    const ZString fileRel = rel + u"/" + f.name;
    if (f.isHidden) {
      LeaveOut(fileRel, kHidden);
      continue;
    }
    if (f.isDirectory) {
      LeaveOut(fileRel, "a package holds no folders inside a model folder (clothing, accessories and skin effects are "
                        "found only when the folder is played where it lies)");
      continue;
    }
    if (IsPackageFile(f.name)) {
      LeaveOut(fileRel, kPackageInPackage);
      continue;
    }
    const ZString lower = plat::ToLower(f.name);
    if (lower == u"id.txt" || lower == u"source.txt") NoteRead(fileRel);
    if (lower == u"id.txt" || lower == u"source.txt" || lower == lowerName + u".zmm") continue;
    if (f.name != script) {
      if (IsActorScriptOf(lowerName, lower)) {
        LeaveOut(fileRel, "the player reads " + Utf8(script) + " as the model's actor script");
        continue;
      }
      if (const std::string misread = MisreadInGroupFolder(modelNames, lower); !misread.empty()) {
        LeaveOut(fileRel, misread);
        continue;
      }
    }
    std::string data;
    if (!Read(fileRel, data)) return false;
    if (f.name == script) {
      // A package's empty script entry means "no script": an empty script
      // goes as a byte-order mark alone, which the player, as where it
      // lies, names as the empty file it is.
      if (data.empty()) data = "\xFF\xFE";
      if (Claim(group, pm.name + u".zms", fileRel, data) == Place::kNew) m.script = std::move(data);
    } else if (Extension(f.name) == u".zma") {
      if (Claim(group, f.name, fileRel, data) == Place::kNew) m.animations.push_back({Stem(f.name), std::move(data)});
    } else if (Claim(group, f.name, fileRel, data) == Place::kNew) {
      m.textures.push_back({f.name, ZString(kPacked) + u"\\textures\\" + f.name, std::move(data)});
      NotePacked(m.textures.back(), fileRel);
    }
  }
  return true;
}

// Shared textures, user textures with their videos, shared animations; and
// the other folders, which a package has no place for.
bool FolderPacker::Folders() {
  std::set<ZString> readGroups;
  for (size_t g = 0; g < out_.groups.size(); ++g) readGroups.insert(plat::Utf8ToUtf16(std::to_string(g)));
  for (const plat::DirEntry& d : plat::ListDirectory(folder_)) {
    if (!d.isDirectory || d.isHidden) continue;
    const ZString lower = plat::ToLower(d.name);
    if (readGroups.count(d.name)) continue;
    if (std::all_of(d.name.begin(), d.name.end(), [](ZChar c) { return c >= u'0' && c <= u'9'; })) {
      LeaveOut(d.name, "the player reads the group folders 0, 1, 2, ... up to the first number missing");
      continue;
    }
    if (lower == u"sounds") continue;
    int kind = -1;  // 0 shared textures, 1 user textures and videos, 2 shared animations
    if (lower == u"shared textures") kind = 0;
    if (lower == u"user textures") kind = 1;
    if (lower == u"shared animations") kind = 2;
    if (kind < 0 && !keptLoadingRel_.empty() && keptLoadingRel_.starts_with(d.name + u"/")) {
      // The folder the loading picture was kept from (as the project
      // texture): the rest of it has no place.
      for (const plat::DirEntry& e : plat::ListDirectory(plat::JoinPath(folder_, d.name))) {
        const ZString rel = d.name + u"/" + e.name;
        if (rel == keptLoadingRel_) continue;
        LeaveOut(rel, e.isHidden ? std::string(kHidden)
                                 : "a package has no place for the folder " + Utf8(d.name) +
                                       ", of which it carries only the intro's loading picture, " +
                                       Utf8(keptLoadingRel_) + ", as its project texture");
      }
      continue;
    }
    if (kind < 0) {
      LeaveOut(d.name, "a package has no place for this folder");
      continue;
    }
    const ZString sub = plat::JoinPath(folder_, d.name);
    NoteFolder(d.name);
    for (const plat::DirEntry& e : plat::ListDirectory(sub)) {
      const ZString rel = d.name + u"/" + e.name;
      if (e.isHidden) {
        LeaveOut(rel, kHidden);
        continue;
      }
      if (e.isDirectory) {
        LeaveOut(rel, "a package holds no folders inside " + Utf8(d.name));
        continue;
      }
      if (kind == 1) {
        if (!AddUserFile(rel, e.name, u"User Textures")) return false;
        continue;
      }
      if (IsPackageFile(e.name)) {
        LeaveOut(rel, kPackageInPackage);
        continue;
      }
      if (kind == 2 && Extension(e.name) != u".zma") {
        LeaveOut(rel, "a package's shared animations are .zma files");
        continue;
      }
      if (Extension(e.name) == u".zmm") {
        LeaveOut(rel, kReadAsModel);
        continue;
      }
      std::string data;
      if (!Read(rel, data)) return false;
      if (kind == 2) {
        if (Claim(u"Shared Animations", e.name, rel, data) != Place::kNew) continue;
        out_.sharedAnimations.push_back({Stem(e.name), std::move(data)});
      } else {
        if (Claim(u"Shared Textures", e.name, rel, data) != Place::kNew) continue;
        out_.sharedTextures.push_back({e.name, ZString(kPacked) + u"\\Shared Textures\\" + e.name, std::move(data)});
        NotePacked(out_.sharedTextures.back(), rel);
      }
    }
  }
  return true;
}

}  // namespace

bool PackFolder(ZStringView folder, ZPackContents& out, std::string& error, ZPackReport* report) {
  FolderPacker packer(folder, out, error, report);
  return packer.Run();
}

std::string PackOutputRefusal(ZStringView folder, const std::string& output, const ZPackReport& report) {
  const std::string shown = ShownFolder(folder);
  const size_t slash = output.find_last_of('/');
  const ZString outputLeaf = plat::Utf8ToUtf16(slash == std::string::npos ? output : output.substr(slash + 1));
  // The file by its path in the folder when the output names it otherwise
  // (a link, another spelling of the path).
  const auto refused = [&](const std::string& rel, const std::string& what) {
    const std::string inFolder = shown + "/" + rel;
    std::string text = "the output " + output + " is " + (inFolder == output ? "" : inFolder + ", ") + what +
                       "; nothing was written";
    if (!IsPackageFile(outputLeaf)) text += " (a package's name ends in \".vxp\")";
    return text;
  };
  constexpr const char* kOnlyAPackage = "inside the folder being packed, where only a package (\".vxp\") right beside "
                                        "the project file is written";
  plat::FileId target;
  const bool exists = plat::GetOutputFileId(output, target);
  if (exists) {
    for (const ZString& rel : report.read) {
      plat::FileId id;
      if (plat::GetFileId(plat::JoinPath(folder, rel), id) && id == target)
        return refused(Utf8(rel), "a file the package is made from");
    }
    // A package beside the project file is left out of the package: written
    // over, it is the same package again. A file of several names is
    // refused by one that is no such package's.
    ZString inside;
    for (const plat::FileInside& f : plat::FilesInside(plat::ResolvePath(folder))) {
      if (f.id == target && (inside.empty() || IsPackageBeside(inside))) inside = plat::Utf8ToUtf16(f.path);
    }
    if (!inside.empty() && !IsPackageBeside(inside)) return refused(Utf8(inside), std::string("a file ") + kOnlyAPackage);
  }
  // Where the file lands, judged by what the folder that takes it and the
  // folders above it are, as the kernel reaches them: one the pack reads
  // (however it is reached: by another spelling of the path, through a
  // link, through a mount, through /proc/<pid>/cwd of a process in another
  // mount namespace) takes a new file into the next package. A pipe or a
  // device has no folder to land in, and a folder is not written; a link's
  // or a descriptor's file is written where it lies.
  plat::OutputPlace place;
  const bool placed = plat::WhereOutputLands(output, place);
  std::string rel = place.leaf;
  for (size_t i = 0; placed && i < place.folders.size(); ++i) {
    const auto read = std::find_if(report.folders.begin(), report.folders.end(),
                                   [&](const ZPackReport::Folder& f) { return f.id == place.folders[i].id; });
    if (read != report.folders.end()) {
      if (read->path.empty() && i == 0 && IsPackageFile(plat::Utf8ToUtf16(place.leaf))) break;
      return refused((read->path.empty() ? std::string() : Utf8(read->path) + "/") + rel,
                     std::string(exists ? "a file " : "a new file ") + kOnlyAPackage);
    }
    // A folder that cannot be listed keeps its name to itself.
    rel = (place.folders[i].name.empty() ? std::string("...") : place.folders[i].name) + "/" + rel;
  }
  // An existing file is replaced only by a package: any other (another
  // project's project file, a play list) named as the output is a slip. A
  // descriptor, a device or a pipe is written through, and an empty file
  // holds nothing to lose.
  std::string replaced;
  struct stat st {};
  if (plat::NamedDescriptor(output) < 0 && plat::ReplacedFile(output, replaced) &&
      ::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const std::string named = "the output " + output + (replaced == output ? "" : ", which leads to " + replaced + ",");
    std::ifstream in(replaced, std::ios::binary);
    std::string head(kPackageLeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (!in) head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (!in && !in.eof())
      return named + " is a file that cannot be read to tell whether it is a package (" + std::strerror(errno) +
             "), and only a package is replaced; nothing was written";
    if (!BeginsAsPackage(head, static_cast<int64_t>(st.st_size)))
      return named + " is a file that is not a package (it does not begin as a package does), and only a package "
                     "is replaced; nothing was written";
  }
  return {};
}

std::string PackOutputNameWarning(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  const ZString leaf = plat::Utf8ToUtf16(slash == std::string::npos ? output : output.substr(slash + 1));
  std::error_code error;
  if (plat::IsStreamOutput(output) || std::filesystem::is_directory(output, error)) return {};
  if (!EndsAsPackageName(leaf))
    return output + " does not end in \".vxp\", and the player plays a package only by such a name (it finds no "
           "other); the package is written all the same";
  if (const std::string refused = PackageNameRefusal(leaf); !refused.empty())
    return output + " is a name the player plays no package by: \"" + refused + "\"; the package is written all the same";
  return {};
}

namespace {

// The player's words, a texture in them named by its path in the folder:
// the name the package gives it ("c:\project\...") is on no author's
// machine.
std::string AsTheFolderNamesThem(std::string said, const ZPackReport& report) {
  for (const auto& [packed, rel] : report.packedFrom) {
    const std::string from = "\"" + Utf8(packed) + "\"", to = "\"" + Utf8(rel) + "\"";
    for (size_t at = said.find(from); at != std::string::npos; at = said.find(from, at + to.size()))
      said.replace(at, from.size(), to);
  }
  return said;
}

}  // namespace

std::string PackRefusal(const ZPackContents& contents, const std::string& package, const ZPackReport& report,
                        const std::string& output) {
  const ZString path = plat::Utf8ToUtf16(output);
  const std::string refusal = AsTheFolderNamesThem(PackageRefusal(package, path), report);
  if (refusal.empty()) return {};
  // Its picture alone, beside its project file and the folders of its model
  // groups, asked of the player in the same way: when that is refused, the
  // picture's name is what to change.
  if (!contents.projectTexture.firstName.empty()) {
    ZPackContents alone;
    alone.percentMarker = contents.percentMarker;
    alone.version = contents.version;
    alone.project = contents.project;
    alone.projectTexture = {contents.projectTexture.firstName, contents.projectTexture.secondName, std::string()};
    ZPackModel stand;
    stand.name = u"m";
    for (const std::vector<ZPackModel>& group : contents.groups)
      alone.groups.push_back(group.empty() ? std::vector<ZPackModel>() : std::vector<ZPackModel>{stand});
    if (const std::string said = AsTheFolderNamesThem(PackageRefusal(BuildPackage(alone), path), report);
        !said.empty()) {
      const ZString& kept = report.projectTexture.empty() ? contents.projectTexture.firstName : report.projectTexture;
      return "the package would hold " + Utf8(kept) + " beside its project file, as its project picture " +
             Utf8(LeafOf(contents.projectTexture.secondName)) + ", and every player refuses it for that: \"" + said +
             "\"; rename the picture (and any \"loading\" line of the intro that names it); nothing was written";
    }
  }
  return "every player would refuse the package: \"" + refusal + "\"; nothing was written";
}

std::string PackagePlayWarning(const std::string& package, const std::string& output) {
  if (plat::IsStreamOutput(output)) return {};
  const ZString path = plat::Utf8ToUtf16(output);
  // Its name and what it holds are judged on their own (PackOutputNameWarning,
  // PackRefusal): what is left hangs on where it is played.
  if (!PackageNameRefusal(path).empty() || !PackageRefusal(package, path).empty()) return {};
  const std::string refusal = PackageRefusalHere(package, path);
  if (refusal.empty()) return {};
  // Said, not refused: the paths begin with this user's private folder on
  // this machine, which lies elsewhere for another, and the folder takes
  // the name the package has when it is played.
  return output + ", played here by this user, would be refused by the player: \"" + refusal +
         "\" (the paths begin with this user's private folder on this machine, which differs elsewhere); the "
         "package is written all the same";
}
