// What the player learns of a project's intro before the project loads: the
// picture it shows while the world loads, and whether the intro reads at
// all. One reading serves the unpacking of a package, a project played where
// it lies and the packer, so that a package keeps the picture the player
// shows and the packer refuses an intro the player stops on.
#pragma once

#include <vector>

#include "core/intro.h"
#include "platform/text.h"

class ZEngine;
class ZProjectFile;

struct ZIntroPeek {
  // No intro script: the player stops at "Missing Intro Script!".
  bool missing = false;
  // False when the intro reader stops the player (a word it does not know,
  // a line it cannot read); it has said why through the engine.
  bool reads = true;
  // The loading picture's path as the reader found it, looked up as the
  // player looks it up: empty when the intro names none that is there.
  ZString loadingImage;
  // The name its "loading" line gave, as the reader took it (lower-cased).
  ZString loadingName;
  // The names of the "loading" lines whose picture is nowhere the lookup
  // looks, as the reader took them (lower-cased), in reading order.
  std::vector<ZString> missingLoading;
};

// Reads the project's intro block ("[INTRO]", "//INTROSCRIPT//") with the
// player's intro reader, its pictures looked up from `folder` (the player's
// way, unless `lookup` says otherwise), `label` naming the script in the
// reader's messages, which go through the engine as every message does
// (keep it quiet to peek without a word). The reader also sets what the
// intro sets on the engine. A null engine reads nothing.
ZIntroPeek PeekProjectIntro(ZEngine* engine, const ZProjectFile& project, ZStringView label, ZStringView folder,
                            const ZIntroLookup& lookup = {});
