// Scripted input (VELMORA_INPUT): keyboard, mouse, focus and window events
// by pass number of the main loop, injected through the event pump's own
// translation (platform/events.h) at the start of their pass.
//
// A text file, one event a line: the pass number (1 = the first pass of the
// main loop), then the event. '#' starts a comment; blank lines are skipped.
//   <pass> key <name> down|up      a key by its name (see InjectKey), blanks
//                                  written as _ (Escape, Return, Left_Ctrl,
//                                  F7, A, Up, ...)
//   <pass> press <name>            down in this pass, up in the next
//   <pass> text <characters>       one WM_CHAR per character
//   <pass> move <dx> <dy>          relative mouse motion
//   <pass> button left|right|middle down|up
//   <pass> click left|right|middle down in this pass, up in the next
//   <pass> wheel <notches>         positive away from the user
//   <pass> focus lost|gained
//   <pass> close                   the window's close button
//   <pass> syscommand screensave|monitorpower
// Lines that do not parse are reported on stderr and skipped.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Loads a script, replacing any other; false (with the reason) when the
// file cannot be read.
bool LoadInputScript(const std::string& path, std::string* error = nullptr);
// Parses script text, replacing any other script; returns the number of
// lines skipped as bad (the first one's reason in `error`).
int LoadInputScriptText(const std::string& text, std::string* error = nullptr);

// Injects the events of pass `pass`. On its first call it loads the file
// VELMORA_INPUT names, if any. The event pump calls it at the start of each
// pass.
void InjectScriptedInput(uint32_t pass);
// Drops every event not yet injected; the run is no longer scripted.
void ClearInputScript();
// A script was loaded (and not cleared): the run is driven by it alone, and
// the desktop's own input is ignored (its close requests still count).
bool IsScriptedRun();

}  // namespace plat
