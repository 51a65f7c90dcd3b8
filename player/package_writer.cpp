#include "player/package_writer.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "foundation/io/file_loader.h"
#include "platform/paths.h"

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
  bool Read(ZStringView rel, std::string& data) {
    if (ReadFile(plat::JoinPath(folder_, rel), data)) return true;
    error_ = "cannot read " + Utf8(plat::JoinPath(folder_, rel));
    return false;
  }
  // Claims a file's place in the unpacked package (a folder there and its
  // file name, without regard to case); false, with the file reported, when
  // another file with other bytes holds it (the bytes are told apart by
  // their size and hash, not kept twice).
  bool Claim(ZStringView place, ZStringView name, ZStringView rel, const std::string& data) {
    const ZString key = plat::ToLower(ZString(place) + u"/" + ZString(name));
    const Claimed claim{ZString(rel), data.size(), std::hash<std::string>{}(data)};
    const auto [it, added] = claimed_.emplace(key, claim);
    if (added || (it->second.size == claim.size && it->second.hash == claim.hash)) return true;
    LeaveOut(rel, "its place in the package, " + Utf8(ZString(place) + u"/" + ZString(name)) + ", is taken by " +
                      Utf8(it->second.rel));
    return false;
  }
  // A file that goes among the user textures (a sound, a camera script).
  bool AddUserFile(ZStringView rel, ZStringView name, ZStringView packedFolder) {
    ZPackTexture t;
    t.firstName = ZString(name);
    t.secondName = ZString(kPacked) + u"\\" + (packedFolder.empty() ? ZString() : ZString(packedFolder) + u"\\") +
                   ZString(name);
    if (!Read(rel, t.data)) return false;
    if (!Claim(u"User Textures", name, rel, t.data)) return true;
    (IsVideo(name) ? out_.videos : out_.userTextures).push_back(std::move(t));
    return true;
  }
  bool TopLevel();
  bool Groups();
  // False when a file cannot be read; packed false when the model is left
  // out.
  bool Model(const ZProjectModel& pm, const ZString& group, ZPackModel& m, bool& packed);
  bool Folders();

  const ZString folder_;
  ZPackContents& out_;
  std::string& error_;
  ZPackReport* report_;
  struct Claimed {
    ZString rel;
    size_t size;
    size_t hash;
  };
  std::map<ZString, Claimed> claimed_;
  bool chooseVersion_ = false;
};

bool FolderPacker::Run() {
  if (!plat::DirectoryExists(folder_)) {
    error_ = "not a folder";
    return false;
  }
  chooseVersion_ = out_.version.empty();
  if (chooseVersion_) out_.version = u"100";
  if (!TopLevel() || !Groups() || !Folders()) return false;
  // A package of 140 or above carries a project texture, and the player
  // refuses one without a name: there must be a picture for it.
  if (VersionNumber(out_.version) >= 140 && out_.projectTexture.firstName.empty()) {
    error_ = "a package of version " + Utf8(out_.version) +
             " carries a project texture, and the folder has no picture beside its project file";
    return false;
  }
  return true;
}

// The project file, the camera scripts with their clips, the project
// texture, and the sounds.
bool FolderPacker::TopLevel() {
  bool haveProject = false, haveTexture = false;
  const std::vector<plat::DirEntry> entries = plat::ListDirectory(folder_);
  for (const plat::DirEntry& e : entries) {
    if (e.isDirectory || e.isHidden) continue;
    if (Extension(e.name) == u".vrx") {
      if (haveProject) {
        LeaveOut(e.name, "a package holds one project file");
        continue;
      }
      out_.project = ReadText(plat::JoinPath(folder_, e.name));
      haveProject = true;
    } else if (IsCameraFile(e.name)) {
      // A package has no place for them beside its project file: they go
      // among the user textures, where the player reads them too.
      if (!AddUserFile(e.name, e.name, u"")) return false;
    } else if (!IsImage(e.name)) {
      LeaveOut(e.name, "beside its project file a package holds only one picture, the project texture");
    } else if (haveTexture) {
      LeaveOut(e.name, "a package holds one project texture, and " + Utf8(out_.projectTexture.firstName) +
                           " is the first");
    } else if (!chooseVersion_ && VersionNumber(out_.version) < 140) {
      LeaveOut(e.name, "a package of version " + Utf8(out_.version) + " holds no project texture (140 and above do)");
    } else {
      if (!ReadTexture(folder_, e, kPacked, out_.projectTexture)) {
        error_ = "cannot read the project texture";
        return false;
      }
      haveTexture = true;
      if (chooseVersion_) out_.version = u"140";
    }
  }
  if (!haveProject) {
    error_ = "no .vrx project file";
    return false;
  }
  // The sounds: the player looks for a sound among the user textures when
  // the project's "sounds" folder has none of its name.
  for (const plat::DirEntry& e : entries) {
    if (!e.isDirectory || e.isHidden || plat::ToLower(e.name) != u"sounds") continue;
    for (const plat::DirEntry& f : plat::ListDirectory(plat::JoinPath(folder_, e.name))) {
      if (f.isHidden) continue;
      const ZString rel = e.name + u"/" + f.name;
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
    for (const plat::DirEntry& e : plat::ListDirectory(plat::JoinPath(folder_, group))) {
      if (!e.isDirectory && !e.isHidden) LeaveOut(group + u"/" + e.name, "not in a model folder");
    }
    std::vector<ZPackModel> packed;
    for (const ZProjectModel& pm : groups[g]) {
      if (pm.modelFile.empty()) {
        error_ = "no model file in " + Utf8(pm.folder);
        return false;
      }
      ZPackModel m;
      bool modelPacked = false;
      if (!Model(pm, group, m, modelPacked)) return false;
      if (modelPacked) packed.push_back(std::move(m));
    }
    out_.groups.push_back(std::move(packed));
  }
  return true;
}

bool FolderPacker::Model(const ZProjectModel& pm, const ZString& group, ZPackModel& m, bool& packed) {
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
  if (!Read(rel + u"/" + LeafOf(pm.modelFile), m.model)) return false;
  if (!Claim(group, pm.name + u".zmm", rel + u"/" + LeafOf(pm.modelFile), m.model)) return true;
  packed = true;
  for (const plat::DirEntry& f : plat::ListDirectory(pm.folder)) {
    if (f.isHidden) continue;
    const ZString fileRel = rel + u"/" + f.name;
    if (f.isDirectory) {
      LeaveOut(fileRel, "a package holds no folders inside a model folder (clothing, accessories and skin effects are "
                        "found only when the folder is played where it lies)");
      continue;
    }
    const ZString lower = plat::ToLower(f.name);
    if (lower == u"id.txt" || lower == u"source.txt" || lower == lowerName + u".zmm") continue;
    if (f.name != script &&
        (lower == lowerName + u".txt" || lower == lowerName + u"_script.txt" || lower == lowerName + u".zms")) {
      LeaveOut(fileRel, "the player reads " + Utf8(script) + " as the model's actor script");
      continue;
    }
    std::string data;
    if (!Read(fileRel, data)) return false;
    if (f.name == script) {
      // A package's empty script entry means "no script": an empty script
      // goes as a byte-order mark alone, which the player, as where it
      // lies, names as the empty file it is.
      if (data.empty()) data = "\xFF\xFE";
      if (Claim(group, pm.name + u".zms", fileRel, data)) m.script = std::move(data);
    } else if (Extension(f.name) == u".zma") {
      if (Claim(group, f.name, fileRel, data)) m.animations.push_back({Stem(f.name), std::move(data)});
    } else if (Claim(group, f.name, fileRel, data)) {
      m.textures.push_back({f.name, ZString(kPacked) + u"\\textures\\" + f.name, std::move(data)});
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
    if (kind < 0) {
      LeaveOut(d.name, "a package has no place for this folder");
      continue;
    }
    const ZString sub = plat::JoinPath(folder_, d.name);
    for (const plat::DirEntry& e : plat::ListDirectory(sub)) {
      if (e.isHidden) continue;
      const ZString rel = d.name + u"/" + e.name;
      if (e.isDirectory) {
        LeaveOut(rel, "a package holds no folders inside " + Utf8(d.name));
        continue;
      }
      if (kind == 1) {
        if (!AddUserFile(rel, e.name, u"User Textures")) return false;
        continue;
      }
      if (kind == 2 && Extension(e.name) != u".zma") {
        LeaveOut(rel, "a package's shared animations are .zma files");
        continue;
      }
      std::string data;
      if (!Read(rel, data)) return false;
      if (kind == 2) {
        if (!Claim(u"Shared Animations", e.name, rel, data)) continue;
        out_.sharedAnimations.push_back({Stem(e.name), std::move(data)});
      } else {
        if (!Claim(u"Shared Textures", e.name, rel, data)) continue;
        out_.sharedTextures.push_back({e.name, ZString(kPacked) + u"\\Shared Textures\\" + e.name, std::move(data)});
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
