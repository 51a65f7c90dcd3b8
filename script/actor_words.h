// The actor-script interpreter's call and its groups of words. One call reads
// one template's script; its words write the template actor, its model,
// parts and clips, and the world's lists. Each group answers
// kScriptNoSuchWord for a word it does not have, and the next group is tried;
// as no two words are equal, the order of the groups changes nothing.
#pragma once

#include "script/command_loop.h"

class ZActor;
class ZWorld;

class ZActorScriptCall : public ZScriptCall {
 public:
  ZActorScriptCall(ZActor* actor, ZEngine* engine, ZStringView path);
  ZActor* actor;  // the template the script fills
  ZWorld* world;  // the engine's world; null when there is none
};

// "makeactive" to "liftinitialstate": the template's settings, its NPC
// behaviour, clips, structure, terrain, platform and lift roles.
int RunActorSettingsWord(ZActorScriptCall& call);
// "onzerohealth" to "onanimationstart": event records on the template's
// lists with their actions, and the template's creation animations.
int RunActorEventWord(ZActorScriptCall& call);
// "createpsemitterlink", "createsoundlink", "videotexture": links of the
// world's particle systems and sounds to the actor's parts, and videos on
// its parts.
int RunActorEffectWord(ZActorScriptCall& call);
