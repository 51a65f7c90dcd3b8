/*
 * Carries out the script words that register particle templates, set their properties and create
 * systems from them. RunParticleWord pairs the script call with the world's particle manager and
 * runs the first kParticleWords entry equal to call.word. The registering words only read a name.
 * Every other word starts with ReadTemplate, which reads the template name and looks it up. Only
 * after that are the remaining arguments read and handed to one manager call, which returns
 * kScriptOk to go on or kScriptError to stop the script.
 */
#include "script/particle_words.h"

#include "core/engine.h"
#include "media/particle_manager.h"

namespace {

// The words see the call and the manager; the table below passes both.
struct ParticleCall {
  // Held by reference, so each handler's reads, and CreateSystem's assignments to call.pos, move
  // the caller's own position.
  ZScriptCall& call;
  // May be null. ReadTemplate then finds nothing, so only the registering words succeed, and they
  // do nothing.
  ZParticleManager* particles;
};

// The quoted template name and the first template of that name; null (the
// message shown) when there is none or the name cannot be read.
ZParticleSystem* ReadTemplate(ParticleCall& p) {
  ZString name;
  // A name that cannot be read returns null without a message.
  if (!p.call.Name(name)) return nullptr;
  // A null manager counts as a missing template and gets the same message.
  ZParticleSystem* t = p.particles ? p.particles->FindTemplate(name) : nullptr;
  if (!t) {
    p.call.engine->ShowMessage(u"Particle Error", u"Particle System: " + name + u" has not yet been registered.");
  }
  // t is non-null only when it came from p.particles, so callers that check t may use p.particles
  // afterwards.
  return t;
}

// Takes one of the manager's register members, so the four registering words differ only in the
// member they pass. Only an unreadable name is an error, and what the member returns is not looked
// at.
int Register(ParticleCall& p, ZParticleSystem* (ZParticleManager::*make)(ZStringView)) {
  ZString name;
  if (!p.call.Name(name)) return kScriptError;
  // Registering never looks for the name: a second one makes a second template.
  if (p.particles) (p.particles->*make)(name);
  return kScriptOk;
}

int RegisterGeneric(ParticleCall& p) { return Register(p, &ZParticleManager::RegisterGenericSystem); }
int RegisterFire(ParticleCall& p) { return Register(p, &ZParticleManager::RegisterFireSystem); }
int RegisterSmoke(ParticleCall& p) { return Register(p, &ZParticleManager::RegisterSmokeSystem); }
int RegisterTornado(ParticleCall& p) { return Register(p, &ZParticleManager::RegisterTornadoSystem); }

// Reads n numbers, each scaled.
bool ScaledNumbers(ZScriptCall& call, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    // Stops at the first number that cannot be read. Entries before it are already scaled, and
    // entries after it keep what the caller put there.
    if (!call.Number(out[i])) return false;
    call.Scale(out[i]);
  }
  return true;
}

int EmitterVolume(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  float v[3] = {};
  // The template is looked up before the numbers, so an unknown name stops the script before they
  // are read.
  if (!t || !ScaledNumbers(p.call, v, 3)) return kScriptError;
  p.particles->SetEmitterVolume(t, v[0], v[1], v[2]);
  return kScriptOk;
}

int EmitterMotion(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZVec3 velocity, acceleration;
  if (!t || !p.call.VectorVariable(velocity) || !p.call.VectorVariable(acceleration)) return kScriptError;
  p.particles->SetEmitterMotion(t, velocity, acceleration);
  return kScriptOk;
}

int ParticleSize(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  float v[4] = {};
  if (!t || !ScaledNumbers(p.call, v, 4)) return kScriptError;
  p.particles->SetParticleSize(t, v[0], v[1], v[2], v[3]);
  return kScriptOk;
}

int ScaleVariation(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  float lower = 0.0f, upper = 0.0f;
  // Unlike the volume and size words, these two numbers are not scaled.
  if (!t || !p.call.Number(lower) || !p.call.Number(upper)) return kScriptError;
  p.particles->SetScaleVariation(t, lower, upper);
  return kScriptOk;
}

int ParticleLife(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  int32_t count = 0;
  float rate = 0.0f, life = 0.0f, variance = 0.0f;
  // The count is read as an integer, and rate, life and variance are read as numbers without
  // scaling.
  if (!t || !p.call.Integer(count) || !p.call.Number(rate) || !p.call.Number(life) || !p.call.Number(variance))
    return kScriptError;
  p.particles->SetParticleLife(t, count, rate, life, variance);
  return kScriptOk;
}

int ParticleColor(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZColor4 start, middle, end;
  float percentage = 0.0f;
  if (!t || !p.call.ColorVariable(start) || !p.call.ColorVariable(middle) || !p.call.ColorVariable(end) ||
      !p.call.Number(percentage))
    return kScriptError;
  p.particles->SetParticleColor(t, start, middle, end, percentage);
  return kScriptOk;
}

int ParticleMotion(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZVec3 first, second, third;
  if (!t || !p.call.VectorVariable(first) || !p.call.VectorVariable(second) || !p.call.VectorVariable(third))
    return kScriptError;
  p.particles->SetParticleMotion(t, first, second, third);
  return kScriptOk;
}

int TransparencyMap(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZString file;
  if (!t || !p.call.String(file)) return kScriptError;
  p.particles->SetTransparencyMap(t, file);
  return kScriptOk;
}

int Radial(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  if (!t) return kScriptError;
  p.particles->SetRadial(t);
  return kScriptOk;
}

int FacingOff(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  if (!t) return kScriptError;
  p.particles->SetFacingOff(t);
  return kScriptOk;
}

int FaceRotation(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZVec3 degrees;
  // Three plain numbers rather than a vector variable, never scaled.
  if (!t || !p.call.Number(degrees.x) || !p.call.Number(degrees.y) || !p.call.Number(degrees.z))
    return kScriptError;
  // Angles take the script's axes but not its units.
  if (p.call.engine->yUp == 1) ConvertScriptCoordinates(degrees);
  p.particles->SetFaceRotation(t, degrees);
  return kScriptOk;
}

int TornadoRadius(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  float radius = 0.0f;
  // A one-element ScaledNumbers call, so the radius is scaled like the volume and size values.
  if (!t || !ScaledNumbers(p.call, &radius, 1)) return kScriptError;
  p.particles->SetTornadoRadius(t, radius);
  return kScriptOk;
}

int TornadoLinearVelocity(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  ZVec3 velocity;
  if (!t || !p.call.VectorVariable(velocity)) return kScriptError;
  p.particles->SetTornadoLinearVelocity(t, velocity);
  return kScriptOk;
}

int CreateSystem(ParticleCall& p) {
  ZParticleSystem* t = ReadTemplate(p);
  if (!t) return kScriptError;
  ZScriptCall& call = p.call;
  bool isName = false;  // "name:" and "link:" are alike here
  ZString instanceName;
  // ReadNameOrLink returns the position after the name or link, or null on failure, and that
  // result is both stored in call.pos and tested. Whether it was a name is not used.
  if (!(call.pos = call.parser.ReadNameOrLink(call.pos, isName, instanceName))) return kScriptError;
  ZVec3 position;
  if (!call.VectorVariable(position)) return kScriptError;
  // The position is saved so a token other than "fixed" can be reread as a number. For "... 5",
  // Token reads "5", the position goes back, and Number gives lifetime 5.
  const ZChar* before = call.pos;
  ZString token;
  if (!call.Token(token)) return kScriptError;
  float lifetime = -1.0f;  // "fixed": endless
  if (token != u"fixed") {
    call.pos = before;
    if (!call.Number(lifetime)) return kScriptError;
  }
  p.particles->CreateSystem(t, instanceName, position, lifetime);
  return kScriptOk;
}

struct Word {
  ZStringView word;
  int (*run)(ParticleCall& p);
};

// Searched in order for exact equality with call.word, and each word appears once.
const Word kParticleWords[] = {
    {u"registerparticlesystem", RegisterGeneric},
    {u"registerfiresystem", RegisterFire},
    {u"registersmokesystem", RegisterSmoke},
    {u"registertornadosystem", RegisterTornado},
    {u"setpsemittervolume", EmitterVolume},
    {u"setpsemittermotion", EmitterMotion},
    {u"setpsparticlesize", ParticleSize},
    {u"setpsscalevariation", ScaleVariation},
    {u"setpsparticlelife", ParticleLife},
    {u"setpsparticlecolor", ParticleColor},
    {u"setpsparticlemotion", ParticleMotion},
    {u"setpstransparencymap", TransparencyMap},
    {u"setradial", Radial},
    {u"facingoff", FacingOff},
    {u"setpsfacerotation", FaceRotation},
    {u"settornadoradius", TornadoRadius},
    {u"settornadolinearvelocity", TornadoLinearVelocity},
    {u"createparticlesystem", CreateSystem},
};

}  // namespace

int RunParticleWord(ZScriptCall& call, const ZParticleWordTarget& target) {
  // Only target.particles is read; actorTemplate plays no part here.
  ParticleCall p{call, target.particles};
  for (const Word& w : kParticleWords)
    if (w.word == call.word) return w.run(p);
  return kScriptNoSuchWord;
}
