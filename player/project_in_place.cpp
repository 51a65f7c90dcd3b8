#include "player/project_in_place.h"

#include <algorithm>
#include <string>

#include "core/engine.h"
#include "player/package.h"
#include "player/package_writer.h"
#include "player/project_file.h"
#include "player/project_intro.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "render/texture_manager.h"

namespace {

ZString FolderOf(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == ZStringView::npos) return u".";
  // A project file at the top of the file system keeps its root.
  return ZString(path.substr(0, slash == 0 ? 1 : slash));
}

ZString NameWithoutExtension(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? path : path.substr(slash + 1);
  return ZString(leaf.substr(0, leaf.find_last_of(u'.')));
}

}  // namespace

plat::WriteFolder InPlaceWriteFolder(ZStringView projectFile, const plat::PrivateDir& privateFolder) {
  const ZString name = SafeLeafName(NameWithoutExtension(projectFile));
  const plat::PrivateDir user = privateFolder.Valid() ? privateFolder : plat::PrivateDir::OpenUserFolder();
  if (name.empty() || !user.Valid()) return plat::WriteFolder::Nowhere();
  const std::string below = std::string(kInPlaceWriteRoot) + "/" + plat::Utf16ToUtf8(name);
  // A project folder that holds the private folder (or lies where its
  // files would go), or that cannot be looked up, is never written into,
  // not even there.
  if (user.PlaceLiesIn(below, FolderOf(projectFile))) return plat::WriteFolder::Nowhere();
  return plat::WriteFolder::Below(user, below,
                                  plat::Utf8ToUtf16(user.Path()) + u"\\" + plat::Utf8ToUtf16(kInPlaceWriteRoot) + u"\\" + name);
}

bool IsProjectFilePath(ZStringView path) { return path.size() >= 4 && path.substr(path.size() - 4) == u".vrx"; }

bool OpenProjectInPlace(ZEngine* engine, ZStringView projectFile, ZPackageState& state, ZInPlaceProject& out) {
  state.refusal.clear();
  state.modelIds.clear();
  state.modelFolders.clear();
  out = ZInPlaceProject();
  out.projectFile = ZString(projectFile);
  out.folder = FolderOf(projectFile);

  // The engine keeps a path of at most kMaxPathLength characters: read from
  // a longer one, the project file would be cut there and said not to exist.
  if (projectFile.size() > kMaxPathLength) {
    state.refusal = "path too long";
    const ZString text = u"The VXP file cannot be played: " + out.projectFile + u"\nIts path has " +
                         plat::Utf8ToUtf16(std::to_string(projectFile.size())) + u" characters, more than the " +
                         plat::Utf8ToUtf16(std::to_string(kMaxPathLength)) +
                         u" a path may have: move the project to a shorter path.";
    // Once a run, as a refused package is told.
    if (engine && state.told.insert(out.projectFile + u"\n" + text).second)
      engine->ShowMessage(engine->screensaver ? u"VRX Screensaver" : u"VRX Player", text);
    return false;
  }
  ZProjectFile project(engine);
  if (project.Load(projectFile, true) != 0) {
    // It was found: an empty file is told as such, not as a missing one.
    project.ReportLoadFailure();
    state.refusal = "project file cannot be read";
    return false;
  }

  // The models, in the order FindFiles would list the unpacked package's
  // "<group>\<name>.zmm" files.
  struct Listed {
    ZString group;
    ZString leaf;
    ZProjectModel model;
  };
  std::vector<Listed> listed;
  const std::vector<std::vector<ZProjectModel>> groups = ListProjectModels(out.folder);
  for (size_t g = 0; g < groups.size(); ++g)
    for (const ZProjectModel& m : groups[g]) {
      // A folder without its model file is no model.
      if (m.modelFile.empty()) continue;
      listed.push_back({plat::Utf8ToUtf16(std::to_string(g)), m.name + u".zmm", m});
    }
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (const int c = plat::CompareNoCase(a.group, b.group)) return c < 0;
    return plat::CompareNoCase(a.leaf, b.leaf) < 0;
  });
  for (const Listed& l : listed) {
    out.modelFiles.push_back(l.model.modelFile);
    state.modelIds[l.model.modelFile] = l.model.id;
    const size_t slash = l.model.sourcePath.find_last_of(u"\\/");
    state.modelFolders[l.model.modelFile] =
        plat::ToLower(slash == ZString::npos ? ZString() : l.model.sourcePath.substr(0, slash + 1));
  }
  if (!engine) return true;

  // The folders an unpacked package would have, inside the project.
  engine->sharedTexturesFolder = plat::JoinPath(out.folder, u"Shared Textures");
  engine->userTexturesFolder = plat::JoinPath(out.folder, u"User Textures");
  engine->sharedAnimationFolder = plat::JoinPath(out.folder, u"Shared Animations");
  engine->unpackedPackageFolder = out.folder;
  engine->projectFolder = out.projectFile;
  engine->writeFolder = InPlaceWriteFolder(out.projectFile, state.privateFolder);
  engine->texturesFolder = out.folder + u"\\";
  // The project names a shared texture by its file name; the package maps
  // that name to where it was written, here to where it lies. (A package's
  // other textures map onto themselves, which changes nothing.)
  if (ZTextureManager* textures = engine->textureManager) {
    for (const plat::DirEntry& e : plat::ListDirectory(engine->sharedTexturesFolder)) {
      if (e.isDirectory || e.isHidden) continue;
      ZString from = e.name;
      ZString to = plat::JoinPath(engine->sharedTexturesFolder, e.name);
      textures->AddTextureRemap(from, to);
    }
  }

  // The loading image, learnt from the intro as the unpacking learns it.
  ZString introImage;
  {
    const ZQuietEngine quiet(engine);
    introImage = PeekProjectIntro(engine, project, out.projectFile, out.folder).loadingImage;
  }
  ChoosePlayerLoadingImage(engine, introImage, state.loadingImage);
  state.loadingImageTime = plat::GetClock().Ticks();
  if (engine->deviceContext) BlitLoadingImage(engine, state.loadingImage);
  return true;
}
