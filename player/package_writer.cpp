#include "player/package_writer.h"

#include <algorithm>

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

bool PackFolder(ZStringView folder, ZPackContents& out, std::string& error) {
  if (!plat::DirectoryExists(folder)) {
    error = "not a folder";
    return false;
  }
  const ZString packed = u"c:\\project";
  bool haveProject = false, haveTexture = false;
  for (const plat::DirEntry& e : plat::ListDirectory(folder)) {
    if (e.isDirectory || e.isHidden) continue;
    if (Extension(e.name) == u".vrx" && !haveProject) {
      out.project = ReadText(plat::JoinPath(folder, e.name));
      haveProject = true;
    } else if (!haveTexture) {
      if (!ReadTexture(folder, e, packed, out.projectTexture)) {
        error = "cannot read the project texture";
        return false;
      }
      haveTexture = true;
    }
  }
  if (!haveProject) {
    error = "no .vrx project file";
    return false;
  }
  for (const std::vector<ZProjectModel>& listed : ListProjectModels(folder)) {
    std::vector<ZPackModel> group;
    for (const ZProjectModel& pm : listed) {
      if (pm.modelFile.empty()) {
        error = "no model file in " + plat::Utf16ToUtf8(pm.folder);
        return false;
      }
      ZPackModel m;
      m.name = pm.name;
      m.id = pm.id;
      m.sourcePath = pm.sourcePath;
      // Sub-folders (clothing, accessories, skin effects) stay behind: the
      // package has no place for them.
      for (const plat::DirEntry& f : plat::ListDirectory(pm.folder)) {
        if (f.isDirectory || f.isHidden) continue;
        const ZString path = plat::JoinPath(pm.folder, f.name);
        const ZString lower = plat::ToLower(f.name);
        bool ok = true;
        if (lower == u"id.txt" || lower == u"source.txt") {
          continue;
        } else if (lower == plat::ToLower(pm.name + u".zmm")) {
          ok = ReadFile(path, m.model);
        } else if (lower == plat::ToLower(pm.name + u".zms")) {
          ok = ReadFile(path, m.script);
        } else if (Extension(f.name) == u".zma") {
          ZPackAnimation a;
          a.name = Stem(f.name);
          ok = ReadFile(path, a.data);
          m.animations.push_back(std::move(a));
        } else {
          ZPackTexture t;
          ok = ReadTexture(pm.folder, f, packed + u"\\textures", t);
          m.textures.push_back(std::move(t));
        }
        if (!ok) {
          error = "cannot read " + plat::Utf16ToUtf8(path);
          return false;
        }
      }
      group.push_back(std::move(m));
    }
    out.groups.push_back(std::move(group));
  }
  struct Folder {
    ZStringView name;
    int kind;  // 0 shared textures, 1 user textures and videos, 2 shared animations
  };
  for (const Folder& f : {Folder{u"Shared Textures", 0}, Folder{u"User Textures", 1}, Folder{u"Shared Animations", 2}}) {
    const ZString sub = plat::JoinPath(folder, f.name);
    if (!plat::DirectoryExists(sub)) continue;
    for (const plat::DirEntry& e : plat::ListDirectory(sub)) {
      if (e.isDirectory || e.isHidden) continue;
      bool ok = true;
      if (f.kind == 2) {
        if (Extension(e.name) != u".zma") continue;
        ZPackAnimation a;
        a.name = Stem(e.name);
        ok = ReadFile(plat::JoinPath(sub, e.name), a.data);
        out.sharedAnimations.push_back(std::move(a));
      } else {
        ZPackTexture t;
        ok = ReadTexture(sub, e, packed + u"\\" + ZString(f.name), t);
        if (f.kind == 0) {
          out.sharedTextures.push_back(std::move(t));
        } else if (IsVideo(e.name)) {
          out.videos.push_back(std::move(t));
        } else {
          out.userTextures.push_back(std::move(t));
        }
      }
      if (!ok) {
        error = "cannot read " + plat::Utf16ToUtf8(plat::JoinPath(sub, e.name));
        return false;
      }
    }
  }
  return true;
}
