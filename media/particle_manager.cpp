/*
 * Keeps two owned lists of particle systems: templates, made by the Register calls and tuned
 * through the setters, and live instances cloned from them by MakeSystem. Each clone gets a rising
 * instance key in AddLiveSystem. A live system is found again by that key, by its instance name,
 * or by its actor and link. Update steps every live system and deletes those that report they are
 * finished. Draw renders smoke before the rest, and Clear or the destructor deletes both lists.
 * Removal moves the last live system into the freed slot, so the order of live_, and with it the
 * drawing order of non-smoke systems, can change.
 */
#include "media/particle_manager.h"

#include "core/engine.h"
#include "media/particle_kinds.h"

ZParticleManager::ZParticleManager(ZEngine* engine) : engine_(engine) {}

ZParticleManager::~ZParticleManager() {
  // Not through the virtual Clear: a derived manager is already gone here.
  ZParticleManager::Clear();
}

// Each Register call appends a new template of its kind, owned by templates_ until Clear, and
// returns it for the setters; GetKind later tells the kinds apart.
ZParticleSystem* ZParticleManager::RegisterGenericSystem(ZStringView name) {
  templates_.push_back(new ZGenericParticleSystem(name, engine_));
  return templates_.back();
}

ZParticleSystem* ZParticleManager::RegisterFireSystem(ZStringView name) {
  templates_.push_back(new ZFire(name, engine_));
  return templates_.back();
}

ZParticleSystem* ZParticleManager::RegisterSmokeSystem(ZStringView name) {
  templates_.push_back(new ZSmoke(name, engine_));
  return templates_.back();
}

ZParticleSystem* ZParticleManager::RegisterTornadoSystem(ZStringView name) {
  templates_.push_back(new ZTornado(name, engine_));
  return templates_.back();
}

// A linear scan in registration order, so with a repeated name the earliest template wins.
ZParticleSystem* ZParticleManager::FindTemplate(ZStringView name) const {
  for (ZParticleSystem* t : templates_) {
    if (t->GetName() == name) return t;
  }
  return nullptr;
}

void ZParticleManager::SetEmitterVolume(ZParticleSystem* t, float x, float y, float z) {
  if (t) t->SetEmitterVolume(x, y, z);
}

void ZParticleManager::SetEmitterMotion(ZParticleSystem* t, const ZVec3& velocity, const ZVec3& acceleration) {
  if (t) t->SetEmitterMotion(velocity, acceleration);
}

void ZParticleManager::SetParticleSize(ZParticleSystem* t, float sw, float sh, float ew, float eh) {
  if (t) t->SetParticleSize(sw, sh, ew, eh);
}

void ZParticleManager::SetScaleVariation(ZParticleSystem* t, float lower, float upper) {
  if (t) t->SetScaleVariation(lower, upper);
}

void ZParticleManager::SetParticleLife(ZParticleSystem* t, int32_t maxParticles, float rate, float life,
                                       float variance) {
  if (t) t->SetParticleLife(maxParticles, rate, life, variance);
}

void ZParticleManager::SetParticleColor(ZParticleSystem* t, const ZColor4& start, const ZColor4& middle,
                                        const ZColor4& end, float percentage) {
  if (!t) return;
  // GetKind picks the class, so each static_cast matches the object's real type; smoke and tornado
  // templates keep their colours.
  if (t->GetKind() == ZParticleSystem::Kind::kGeneric) {
    static_cast<ZGenericParticleSystem*>(t)->SetColours(start, middle, end, percentage);
  } else if (t->GetKind() == ZParticleSystem::Kind::kFire) {
    static_cast<ZFire*>(t)->SetColours(start, middle, end, percentage);
  }
}

void ZParticleManager::SetParticleMotion(ZParticleSystem* t, const ZVec3& velocity, const ZVec3& variance,
                                         const ZVec3& acceleration) {
  if (t) t->SetParticleMotion(velocity, variance, acceleration);
}

void ZParticleManager::SetTransparencyMap(ZParticleSystem* t, ZStringView file) {
  // Without an engine there is no textures folder, so nothing is loaded.
  if (!t || !engine_) return;
  ZString name(file);
  ZString folder = engine_->texturesFolder;
  // In the player build the whole file name is lowercased before the test and the load, and a name
  // containing the shared marker is looked up in the shared resources folder instead.
  if (engine_->playerVariant) {
    name = plat::ToLower(name);
    if (name.find(u"_vrx_shared") != ZString::npos) folder = engine_->sharedResourcesFolder;
  }
  // A path too long for the texture field is refused by the kind.
  t->LoadTexture(folder + name);
}

void ZParticleManager::SetRadial(ZParticleSystem* t) {
  if (t) t->SetRadial();
}

void ZParticleManager::SetFacingOff(ZParticleSystem* t) {
  if (t) t->SetFacingOff();
}

void ZParticleManager::SetFaceRotation(ZParticleSystem* t, const ZVec3& degrees) {
  if (t) t->SetFaceRotation(degrees);
}

void ZParticleManager::SetTornadoRadius(ZParticleSystem* t, float r) {
  // Writes the base field on any kind; Start uses a positive radius to choose the radial bounding
  // sphere.
  if (t) t->radius = r;
}

void ZParticleManager::SetTornadoLinearVelocity(ZParticleSystem* t, const ZVec3& velocity) {
  if (t && t->GetKind() == ZParticleSystem::Kind::kTornado) static_cast<ZTornado*>(t)->SetLinearVelocity(velocity);
}

bool ZParticleManager::AddEmitterLink(ZParticleSystem* t, ZStringView linkName, int32_t byType,
                                      ZStringView ownerName, ZStringView partName, bool rotateMotion) {
  return t && t->AddEmitterLink(linkName, byType, ownerName, partName, rotateMotion);
}

ZParticleSystem* ZParticleManager::MakeSystem(const ZParticleSystem* tmpl, ZStringView name, const ZVec3& position,
                                              float lifetime, float startDelay, ZActor* actor,
                                              ZStringView linkName) {
  ZParticleSystem* system = nullptr;
  // The clone constructor of the matching kind copies the template and starts the copy, binding it
  // to the actor's part when linkName is given.
  switch (tmpl->GetKind()) {
    case ZParticleSystem::Kind::kFire:
      system = new ZFire(*static_cast<const ZFire*>(tmpl), name, position, lifetime, startDelay, actor, linkName);
      break;
    case ZParticleSystem::Kind::kSmoke:
      system = new ZSmoke(*static_cast<const ZSmoke*>(tmpl), name, position, lifetime, startDelay, actor, linkName);
      break;
    case ZParticleSystem::Kind::kTornado:
      system =
          new ZTornado(*static_cast<const ZTornado*>(tmpl), name, position, lifetime, startDelay, actor, linkName);
      break;
    case ZParticleSystem::Kind::kGeneric:
      system = new ZGenericParticleSystem(*static_cast<const ZGenericParticleSystem*>(tmpl), name, position,
                                          lifetime, startDelay, actor, linkName);
      break;
  }
  // A requested link that found no part is deleted here, before it takes a key, so keys go only to
  // systems that enter the live list.
  if (!linkName.empty() && !system->GetBoundPart()) {
    delete system;
    return nullptr;
  }
  AddLiveSystem(system);
  return system;
}

void ZParticleManager::AddLiveSystem(ZParticleSystem* system) {
  // Keys only grow and Clear does not reset them, so no key is handed out twice by one manager;
  // drawOrder_ is kept as long as live_ for Draw.
  system->SetInstanceKey(nextKey_++);
  live_.push_back(system);
  drawOrder_.resize(live_.size());
}

ZParticleSystem* ZParticleManager::CreateSystem(ZParticleSystem* tmpl, ZStringView instanceName,
                                                const ZVec3& position, float lifetime) {
  if (!tmpl) return nullptr;
  // A free-standing system has no start delay, no actor and no link, so it never binds.
  return MakeSystem(tmpl, instanceName, position, lifetime, 0.0f, nullptr, {});
}

ZParticleSystem* ZParticleManager::CreateSystemForActor(ZStringView templateName, ZActor* actor,
                                                        ZStringView linkName, ZStringView instanceName,
                                                        const ZVec3& position, float lifetime, float startDelay) {
  if (!actor) return nullptr;
  const ZParticleSystem* tmpl = FindTemplate(templateName);
  if (!tmpl) return nullptr;
  // A bound system carries its link's name as its instance name too.
  const ZStringView name = linkName.empty() ? instanceName : linkName;
  return MakeSystem(tmpl, name, position, lifetime, startDelay, actor, linkName);
}

void ZParticleManager::RemoveAt(size_t index) {
  // The particle pool is released before the system is deleted; the last live system then fills
  // the slot.
  ZParticleSystem* system = live_[index];
  system->FreeParticles();
  delete system;
  live_[index] = live_.back();
  live_.pop_back();
  drawOrder_.resize(live_.size());
}

void ZParticleManager::KillSystem(ZActor* actor, ZStringView templateName, ZStringView linkName,
                                  ZStringView instanceName) {
  // The template name only gates the call; the search compares instance names, or the bound actor
  // and link name, never the template, so the first match of any template is removed.
  if (!FindTemplate(templateName)) return;
  for (size_t i = 0; i < live_.size(); ++i) {
    const ZParticleSystem* s = live_[i];
    const bool match = linkName.empty() ? s->GetInstanceName() == instanceName
                                        : (s->GetBoundActor() == actor && s->GetLinkName() == linkName);
    if (match) {
      RemoveAt(i);
      return;
    }
  }
}

void ZParticleManager::RemoveSystemByKey(int32_t key) {
  for (size_t i = 0; i < live_.size(); ++i) {
    if (live_[i]->GetInstanceKey() == key) {
      RemoveAt(i);
      return;
    }
  }
}

void ZParticleManager::ReleaseActorSystems(ZActor* actor) {
  if (!actor) return;
  // Keys are collected first because removal moves systems around inside live_, which would upset
  // this loop.
  std::vector<int32_t> keys;
  for (ZParticleSystem* s : live_) {
    if (s->GetBoundActor() != actor) continue;
    if (s->IsEndless()) {
      keys.push_back(s->GetInstanceKey());
    } else {
      // A finite system stops following the actor, keeps its emitter where it is and ends with its
      // lifetime.
      s->Detach();
    }
  }
  for (int32_t key : keys) RemoveSystemByKey(key);
}

void ZParticleManager::Update(float dt) {
  // A finished system's slot takes the last one, which is then updated in
  // the same pass: every survivor runs exactly once.
  for (size_t i = 0; i < live_.size();) {
    if (live_[i]->Update(dt)) {
      ++i;
    } else {
      delete live_[i];
      live_[i] = live_.back();
      live_.pop_back();
      drawOrder_.resize(live_.size());
    }
  }
}

void ZParticleManager::Draw() {
  // Smoke darkens what lies behind it, so it goes first.
  drawOrder_.resize(live_.size());
  // drawOrder_ collects the indices of non-smoke systems during the smoke pass. Example: live_
  // holding fire, smoke, tornado draws the smoke at once, fills drawOrder_ with 0 and 2, then
  // draws fire and tornado.
  size_t others = 0;
  for (size_t i = 0; i < live_.size(); ++i) {
    if (live_[i]->GetKind() == ZParticleSystem::Kind::kSmoke) {
      live_[i]->Draw();
    } else {
      drawOrder_[others++] = static_cast<int32_t>(i);
    }
  }
  for (size_t k = 0; k < others; ++k) live_[static_cast<size_t>(drawOrder_[k])]->Draw();
}

void ZParticleManager::Clear() {
  // Templates and live systems are separate objects, so each list is deleted in full;
  // shrink_to_fit gives back the capacity too.
  for (ZParticleSystem* t : templates_) delete t;
  templates_.clear();
  templates_.shrink_to_fit();
  for (ZParticleSystem* s : live_) delete s;
  live_.clear();
  live_.shrink_to_fit();
  drawOrder_.clear();
  drawOrder_.shrink_to_fit();
}

int ZParticleManager::Save(ZFileLoader*) { return 0; }
