// The start-up's saved-game dialog: a small modal window (no owner) with the
// titles "Quillmark Velmora" and "Choose Saved Game", a list of the saved
// games in the order given, and the buttons "Load Saved Game" (the default)
// and "Start New Game". Mouse: a click on a row selects it, the wheel
// scrolls, a button acts when released over itself. Keyboard: Up, Down,
// Home, End, Page Up and Page Down move the selection, Enter loads, Esc (and
// the close button) starts a new game. Load with nothing selected shows
// "Nothing Selected!" (empty caption) and the dialog stays.
//
// In record mode (VELMORA_MESSAGES set) no window opens: VELMORA_SAVED_GAME
// names the entry to load as listed; "none" (or a name not listed) presses
// Load with nothing selected once, then starts a new game; unset starts a
// new game.
#pragma once

#include <functional>
#include <vector>

#include "platform/text.h"

namespace plat {

// The index in `entries` of the game to load, or -1 for a new game.
int RunSavedGameDialog(const std::vector<ZString>& entries);

// The record-mode answer for `answer` (VELMORA_SAVED_GAME's value; null for
// unset).
int ChooseSavedGameScripted(const std::vector<ZString>& entries, const char* answer);

// The window form, whatever the mode. -1 as well when no window can be made.
int RunSavedGameWindow(const std::vector<ZString>& entries);

// Where things are in the window, in its pixels.
struct DialogRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
};
struct SavedGameDialogLayout {
  int width = 0, height = 0;
  DialogRect title, caption, list, load, newGame;
  int rowHeight = 0;
  int VisibleRows() const { return rowHeight > 0 ? (list.height - 2) / rowHeight : 0; }
  // The list row under a point (0 = the top row shown), or -1.
  int RowAt(int px, int py) const;
};
const SavedGameDialogLayout& GetSavedGameDialogLayout();

// The dialog's picture, 0xRRGGBB per pixel, rows top first: what the window
// shows for these entries, selection (-1 none) and first row shown.
std::vector<uint32_t> DrawSavedGameDialog(const std::vector<ZString>& entries, int selected, int topRow);

// Tests: called at the start of every pass of the window's loop (1 = the
// first), with the entries' first row shown and selection so far. Null
// removes it.
using SavedGameDialogHook = std::function<void(int pass, int topRow, int selected)>;
void SetSavedGameDialogHook(SavedGameDialogHook hook);

}  // namespace plat
