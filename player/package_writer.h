// Writing packages (".vxp") for authors and tests: from contents in memory,
// or from a project folder laid out as a package unpacks (see PackFolder).
#pragma once

#include <string>
#include <vector>

#include "platform/text.h"

struct ZPackTexture {
  ZString firstName;   // the name the project uses
  ZString secondName;  // the file's path when packed; its file part is written
  std::string data;
};

struct ZPackAnimation {
  ZString name;  // written as name + ".zma"
  std::string data;
};

struct ZPackModel {
  ZString sourcePath;  // the model's path when packed; its folder is kept
  ZString id;
  ZString name;  // written as name + ".zmm" (and ".zms")
  std::string model;
  std::string script;  // empty: none
  std::vector<ZPackAnimation> animations;
  std::vector<ZPackTexture> textures;
};

struct ZPackContents {
  bool percentMarker = false;  // "%" marker with a counted version, else "#"
  ZString version = u"140";    // three digits; 140 and above carry a project texture
  ZString project;             // the project file's text
  ZPackTexture projectTexture;
  std::vector<std::vector<ZPackModel>> groups;
  std::vector<ZPackTexture> sharedTextures;
  std::vector<ZPackTexture> userTextures;
  std::vector<ZPackTexture> videos;
  std::vector<ZPackAnimation> sharedAnimations;
};

// The package's bytes, total size first.
std::string BuildPackage(const ZPackContents& contents);

// Reads a project folder:
//   *.vrx                   the project file (the first one; any text encoding)
//   any other file          the project texture (the first one)
//   0, 1, ...               model groups; in each, one folder per model with
//                           NAME.zmm, NAME.zms (optional), *.zma animations,
//                           id.txt and source.txt (optional; id defaults to
//                           NAME), every other file a texture of the model
//   Shared Textures         shared textures (first name: the file name)
//   User Textures           user textures; .avi .mpg .mpeg .mp4 .wmv .mov .mkv
//                           files are videos
//   Shared Animations       *.zma
// False with a reason when the folder cannot be read.
bool PackFolder(ZStringView folder, ZPackContents& out, std::string& error);

// One model of a project folder as PackFolder takes it.
struct ZProjectModel {
  ZString name;        // its folder's name: the package writes NAME.zmm
  ZString folder;      // its folder
  ZString modelFile;   // NAME.zmm in it (any case); empty when there is none
  ZString id;          // id.txt, else NAME
  ZString sourcePath;  // source.txt, else "c:\project\models\NAME.zmm"
};
// The model groups of a project folder: "0", "1", ... up to the first number
// without a folder, each with its model folders (not hidden) in listing
// order. Nothing is written.
std::vector<std::vector<ZProjectModel>> ListProjectModels(ZStringView folder);
