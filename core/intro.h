// The intro sequence: loading image, display images, win and lose images and
// the progress-bar colours; read from the project's intro script, which also
// sets the display mode, resolution, script units, project version, octree
// limits and stereo parameters before the main window exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math/color.h"
#include "platform/text.h"

class ZEngine;
class ZScriptParser;

// How the intro's pictures are looked up. The player's own way (the
// default): the name as given, from the current folder, then in the
// folder's "textures" folder, then in the folder itself, each on disk. A
// reader that asks what the player of an unpacked package will find (the
// packer) sets a test of its own for what is there and leaves the current
// folder out: it is the player's at run time, not the asker's. A rooted
// name ("/..."), which names the same file from any folder, is still
// looked up as given.
struct ZIntroLookup {
  bool fromCurrentFolder = true;
  // Whether a candidate path names something; empty: on disk (FileExists).
  std::function<bool(const ZString& path)> exists;
};

struct ZIntroImage {
  ZString path;  // the path that was found
  ZString name;  // the name the script gave
  uint8_t loadingImage = 0;
  int32_t keystroke = 0;  // nothing sets it: the intro advances with Enter
};

class ZIntro {
 public:
  enum ImageKind { kLoading = 0, kDisplay = 1, kWin = 2, kLose = 3 };

  explicit ZIntro(ZEngine* engine);
  ~ZIntro();
  ZIntro(const ZIntro&) = delete;
  ZIntro& operator=(const ZIntro&) = delete;

  // Reads the intro script of the project folder. True when the program may
  // go on; missing is set when there is no script (the start-up then stops
  // with its own message). A script the file loader refuses for its
  // encoding (zero bytes amid 8-bit text) is there: false, its one message
  // said. The folder may name the script file itself (the
  // package player's "Intro_script.txt"): images are then looked up from
  // the folder that holds it.
  bool ReadScript(ZStringView folder, bool& missing);
  // The same from a script's text (a project file's intro section), named
  // by the label in messages; images are looked up from the folder. An
  // empty text counts as a missing script.
  bool ReadScriptText(ZStringView text, ZStringView label, ZStringView folder, bool& missing);
  // Looks the name up as given, in the folder's "textures" folder, then in
  // the folder itself (as the lookup says); a name found nowhere is dropped
  // silently (a loading image's name is kept in MissingLoadingNames).
  // Loading images go to the front, display images to the back.
  void AddImage(ZStringView name, int kind);
  // How pictures are looked up from here on.
  void SetLookup(ZIntroLookup lookup) { lookup_ = std::move(lookup); }
  // The names of "loading" lines whose picture was found nowhere, in
  // reading order.
  const std::vector<ZString>& MissingLoadingNames() const { return missingLoading_; }
  // The current entry when its loading flag equals the argument; null when
  // the list is empty or freed, the cursor is past the end, or the flag
  // differs.
  const ZIntroImage* GetCurrentImage(int loading) const;
  const ZIntroImage* FindLoadingImage() const;
  int32_t GetCurrentKey() const;
  // Advances the cursor; the new index, or -1 when the list is empty or the
  // cursor is now at or past the end.
  int Next();
  // The win image when the engine's win flag is set, else the lose image
  // (either may be empty).
  ZString GetEndImage() const;
  // Frees the entries; the count stays, so Next still steps to the end.
  void FreeImages();

  size_t Count() const { return count_; }
  size_t Cursor() const { return cursor_; }
  const std::vector<ZIntroImage>& Images() const { return images_; }
  const ZString& Folder() const { return folder_; }
  const ZString& WinImage() const { return winImage_; }
  const ZString& LoseImage() const { return loseImage_; }

  ZColor3 progressFront{0, 255, 0};
  ZColor3 progressBack;

 private:
  enum class CommandResult { Continue, Stop, Fail };
  CommandResult RunCommand(ZScriptParser& parser, const ZString& word, const ZChar* pos, const ZString& path);
  bool ReadLines(const ZChar* text, const ZString& path);

  ZEngine* engine_;
  std::vector<ZIntroImage> images_;
  // While a script is read, its loading images in reading order; they go to
  // the front at the end, all at once (one insertion at the front per image
  // would take quadratic time on a long script).
  std::vector<ZIntroImage>* loadingBatch_ = nullptr;
  size_t count_ = 0;
  size_t cursor_ = 0;
  ZString folder_;
  ZString winImage_;
  ZString loseImage_;
  ZIntroLookup lookup_;
  std::vector<ZString> missingLoading_;
};
