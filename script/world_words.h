// The world- and camera-script interpreter's call and its groups of words.
// The words are compared in one fixed order: the frame words, the world
// settings, fog and light words, the camera words, the sound, particle,
// inventory and weapon words, then the world event words; each group
// answers kScriptNoSuchWord for a word it does not have, and the next group
// is tried.
#pragma once

#include "script/command_loop.h"

class ZWorld;

class ZWorldScriptCall : public ZScriptCall {
 public:
  ZWorldScriptCall(ZWorld* w, ZStringView path);
  ZWorld* world;
};

// "createcamera" to "camerafov": the world's cameras.
int RunCameraWord(ZWorldScriptCall& call);
// "defaultlights" to "setlightfastslowattenuationratio": engine settings,
// GL fog and the light manager.
int RunWorldSettingsWord(ZWorldScriptCall& call);
// "setsoundlistener" to "setfpsparticlesystem": the sound manager, the
// particle words shared with the actor scripts, inventory items, the weapon.
int RunWorldMediaWord(ZWorldScriptCall& call);
// "onentervolume" to "playsound": event records on the current camera.
int RunWorldEventWord(ZWorldScriptCall& call);
