// The font matching shared by the bitmap fonts and the glyph paths: one
// FreeType library for the process and fontconfig's choice of a face.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace plat {

// FreeType's library objects are not thread-safe: faces are made and freed
// under this lock.
std::mutex& FontLibraryMutex();
// The process's library, made on first use; null when FreeType cannot start.
FT_Library FontLibrary();

// fontconfig's best scalable match for a family name, weight (OpenType
// scale, 400 normal, 700 bold) and slant: the file and the face's index in it.
bool MatchFontFile(const std::string& family, int weight, bool italic, std::string& file, int& index);

}  // namespace plat
