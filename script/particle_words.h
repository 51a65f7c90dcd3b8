// The particle-template words both interpreters have: the four registering
// words, the thirteen setters and "createparticlesystem". One
// implementation serves the world (and camera) scripts and the actor
// scripts; the caller says who declares the words.
#pragma once

#include "script/command_loop.h"

class ZActor;
class ZParticleManager;

// Who runs a particle word. Templates and free-standing systems belong to
// the world's particle manager whoever declares them, so the template an
// actor script belongs to changes nothing the words do; it is given for
// the record.
struct ZParticleWordTarget {
  ZParticleManager* particles = nullptr;  // the world's manager
  ZActor* actorTemplate = nullptr;        // null for a world or camera script
};

// Runs call.word when it is one of the eighteen particle words: 0 to go on,
// 4 after an error whose message has been shown ("Particle System: <name>
// has not yet been registered." / "Particle Error" for a template that does
// not exist). kScriptNoSuchWord for any other word. Without a manager the
// registering words do nothing and every other word finds no template.
int RunParticleWord(ZScriptCall& call, const ZParticleWordTarget& target);
