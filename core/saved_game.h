// Saved worlds on disk: the name a save takes from the local time, and the
// list of saved games the start-up offers (what each entry shows and which
// file it stands for).
#pragma once

#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

// "Saved 3-7-2011 9_5_0.vws": month-day-year hour_minute_second, decimal
// without leading zeros.
ZString SavedWorldFileName(const plat::LocalTime& time);

// What the list shows for a file name: the name cut at its first ".", its
// last two "_" turned into ":". Empty when the name has no "." or fewer than
// two "_" before it (such files are not offered).
ZString SavedGameLabel(ZStringView fileName);

struct ZSavedGameEntry {
  ZString label;  // as listed
  ZString path;   // the file itself, extension and all
};

// The ".gws" and ".vws" files of the project's saved folder (found whatever
// its case), sorted by label as text; entries of one label keep their file
// names' order.
std::vector<ZSavedGameEntry> ListSavedGames(ZStringView projectFolder);
