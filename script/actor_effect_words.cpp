// Effect words of the actor script: emitter links and sound links that tie
// particle systems and sounds to a part of the actor, video textures on its
// parts, and the particle words the world script has too. What they make
// belongs to the world's managers from then on, not to the template.
#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/particle_system.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "media/video_texture.h"
#include "model/object.h"
#include "render/texture_manager.h"
#include "script/actor_words.h"
#include "script/particle_words.h"

namespace {

constexpr ZStringView kSoundCaption = u"Sound System Error";
constexpr ZStringView kParticleCaption = u"Particle System Error";

ZObject* FindPart(ZActor& a, ZStringView name) {
  for (ZObject* o : a.objects)
    if (o->name == name) return o;
  return nullptr;
}

ZParticleManager* Particles(const ZActorScriptCall& call) {
  return call.world ? call.world->particleManager : nullptr;
}

// A "name:"/"type:" owner: true in byType for "type:".
bool ReadOwner(ZActorScriptCall& call, bool& byType, ZString& owner) {
  bool isName = false;
  if (!(call.pos = call.parser.ReadNameOrType(call.pos, isName, owner))) return false;
  if (owner.size() > kScriptNameLimit) owner.resize(kScriptNameLimit);
  byType = !isName;
  return true;
}

int RunCreateEmitterLink(ZActorScriptCall& call) {
  ZString link, name, owner, part;
  if (!call.Name(link) || !call.Name(name)) return kScriptError;
  ZParticleManager* particles = Particles(call);
  ZParticleSystem* t = particles ? particles->FindTemplate(name) : nullptr;
  if (!t) {
    call.engine->ShowMessage(kParticleCaption, u"Particle System: " + name + u" has not yet been registered.");
    return kScriptError;
  }
  bool byType = false, rotate = false;
  if (!ReadOwner(call, byType, owner) || !call.Name(part) || !call.Bool(rotate)) return kScriptError;
  if (!particles->AddEmitterLink(t, link, byType ? 1 : 0, owner, part, rotate)) {
    call.engine->ShowMessage(kParticleCaption, u"Link name: \"" + link + u"\" is already used for particle system \"" +
                                                   t->GetName() + u"\".");
    return kScriptError;
  }
  return kScriptOk;
}

int RunCreateSoundLink(ZActorScriptCall& call) {
  ZString link, name, owner, part;
  if (!call.Name(link) || !call.Name(name)) return kScriptError;
  ZSoundManager* sounds = call.engine->soundManager;
  const bool device = sounds && sounds->GetDevice();
  ZSound* sound = sounds ? sounds->FindSound(name) : nullptr;
  if (device && !sound) {
    call.engine->ShowMessage(kSoundCaption, u"Sound System: " + name + u" has not yet been registered.");
    return kScriptError;
  }
  bool byType = false;
  if (!ReadOwner(call, byType, owner) || !call.Name(part)) return kScriptError;
  if (!FindPart(*call.actor, part)) {
    call.engine->ShowMessage(kSoundCaption, u"Sound Link object: \"" + part + u"\" is not part of the model.");
    return kScriptError;
  }
  // A silent world keeps no links.
  if (!device || !sound) return kScriptOk;
  if (!sounds->AddSoundLink(sound, link, byType ? 1 : 0, owner, part)) {
    call.engine->ShowMessage(kSoundCaption, u"Link name: \"" + link + u"\" is already used for sound system \"" +
                                                sound->GetName() + u"\".");
    return kScriptError;
  }
  return kScriptOk;
}

// Every part of that name with a material group gets a video of its own;
// one that fails to open (its message shown once per file) keeps none.
int RunVideoTexture(ZActorScriptCall& call) {
  ZString part, file;
  if (!call.Name(part) || !call.String(file)) return kScriptError;
  for (ZObject* o : call.actor->objects) {
    if (o->name != part || o->groups.empty()) continue;
    ZVideoTexture::Release(o);  // a second word replaces the first video
    auto* video = new ZVideoTexture(call.engine, o);
    o->videoTexture = video;
    if (video->Open(file, 0)) {
      if (call.engine->textureManager) call.engine->textureManager->AddVideoObject(o);
    } else {
      o->videoTexture = nullptr;
      delete video;
    }
  }
  return kScriptOk;
}

using ZActorWord = ZScriptWord<ZActorScriptCall>;

const ZActorWord kEffectWords[] = {
    {u"createpsemitterlink", RunCreateEmitterLink},
    {u"createsoundlink", RunCreateSoundLink},
    {u"videotexture", RunVideoTexture},
};

}  // namespace

int RunActorEffectWord(ZActorScriptCall& call) {
  const int result = RunFirstEqualWord(kEffectWords, call);
  if (result != kScriptNoSuchWord) return result;
  return RunParticleWord(call, ZParticleWordTarget{Particles(call), call.actor});
}
