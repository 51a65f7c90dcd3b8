/*
 * Builds the process's single FreeType library on first use, under the same mutex that face
 * creation and release take, and asks fontconfig for the scalable face file that best fits a
 * family, weight and slant.
 */
#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

namespace plat {

namespace {
FT_Library gLibrary = nullptr;  // kept for the life of the process
}  // namespace

std::mutex& FontLibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

FT_Library FontLibrary() {
  std::lock_guard<std::mutex> lock(FontLibraryMutex());
  // A failed start leaves the library null, so the next call tries again.
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

bool MatchFontFile(const std::string& family, int weight, bool italic, std::string& file, int& index) {
  if (!FcInit()) return false;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The OpenType weight is converted to fontconfig's own weight scale before matching.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // Config substitutions run before default ones, and both must run before FcFontMatch.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* path = nullptr;
  // The path points into the match's storage, so it is copied into file before the match is
  // destroyed; a face with no index entry counts as index 0.
  bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (ok) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  }
  FcPatternDestroy(match);
  return ok;
}

}  // namespace plat
