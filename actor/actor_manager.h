// The world's actors: templates, live actors, their events and updates.
#pragma once

#include <vector>

#include "platform/text.h"

class ZActor;
class ZEngine;
class ZFileLoader;

class ZActorManager {
 public:
  explicit ZActorManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZActorManager();
  ZActorManager(const ZActorManager&) = delete;
  ZActorManager& operator=(const ZActorManager&) = delete;

  // Load stage 4: the camera actor, then every template of
  // "\models\actors\" with its actor script. 0 or the first error's code.
  virtual int LoadActorTemplates();
  // kind 3 actor, 4 text actor. 0 on success.
  int LoadActorTemplate(ZStringView modelPath, int kind);
  void SetTemplateNameList(const std::vector<ZString>& names);
  void CreateCameraActor();
  virtual std::vector<ZActor*> GetLiveActors() const;
  // Templates, owned from their loading until the clear.
  int GetTemplateCount() const { return static_cast<int>(templates_.size()); }
  ZActor* GetTemplate(int index) const;
  void AddTemplate(ZActor* actor);
  // Takes a new live actor into the list (the spawn and the restore).
  void AddLiveActor(ZActor* actor);
  virtual void DropActorsOnTerrain();
  virtual ZActor* FindCameraLinkedActor() const;
  virtual void StartAutoActions();
  virtual void Update(float dt);
  virtual void UpdatePlayerControl(float dt);
  virtual void UpdateKeyToggles(float dt);
  virtual void DrawActorsOpaque();
  virtual void DrawActorsTranslucent();
  virtual ZActor* HandleClick(unsigned int selectionName, uint8_t& flag);
  void RemoveActor(ZActor* actor);
  virtual void Clear();
  void SaveActors(ZFileLoader* writer);
  const char16_t* RestoreActors(const char16_t* position);
  void FireActorEvents(ZActor* actor);

 private:
  ZEngine* engine_;
  std::vector<ZActor*> liveActors_;
  std::vector<ZActor*> templates_;
  std::vector<ZString> templateNames_;
};
