/*
 * Names saved worlds after the local time and turns such file names into the labels the
 * saved-games list shows. It then gathers the .gws and .vws files of a project's saved folder,
 * with their labels and full paths, sorted by label without regard to case.
 */
#include "core/saved_game.h"

#include <algorithm>

#include "platform/paths.h"

ZString SavedWorldFileName(const plat::LocalTime& t) {
  return plat::Format(u"Saved %d-%d-%d %d_%d_%d.vws", t.month, t.day, t.year, t.hour, t.minute, t.second);
}

ZString SavedGameLabel(ZStringView fileName) {
  const size_t dot = fileName.find(u'.');
  if (dot == ZStringView::npos) return {};
  ZString label(fileName.substr(0, dot));
  // Each pass turns the last remaining '_' into ':', so "Saved 1-2-3 4_5_6" becomes "Saved 1-2-3
  // 4:5:6".
  for (int i = 0; i < 2; ++i) {
    const size_t underscore = label.rfind(u'_');
    if (underscore == ZString::npos) return {};
    label[underscore] = u':';
  }
  return label;
}

std::vector<ZSavedGameEntry> ListSavedGames(ZStringView projectFolder) {
  const ZString folder = ZString(projectFolder) + u"\\saved";
  std::vector<ZSavedGameEntry> entries;
  // The writer names its files ".vws"; ".gws" files are offered as well.
  for (const char16_t* pattern : {u"*.gws", u"*.vws"}) {
    for (const plat::DirEntry& file : plat::ListDirectory(folder, pattern)) {
      if (file.isDirectory) continue;
      ZString label = SavedGameLabel(file.name);
      if (label.empty()) continue;
      entries.push_back({std::move(label), plat::JoinPath(folder, file.name)});
    }
  }
  // Sorted as the list box sorts: text without regard to case.
  std::stable_sort(entries.begin(), entries.end(), [](const ZSavedGameEntry& a, const ZSavedGameEntry& b) {
    const ZString la = plat::ToLower(a.label), lb = plat::ToLower(b.label);
    if (la != lb) return la < lb;
    // Labels equal but for case are ordered by path, also lowercased.
    return plat::ToLower(a.path) < plat::ToLower(b.path);
  });
  return entries;
}
