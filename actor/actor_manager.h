// The world's actors: templates, live actors, the removal queue and the
// squared distances between live actors.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/distance_matrix.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZByteReader;
class ZActorEvent;
class ZEngine;
class ZFileLoader;
class ZGuiWindow;
class ZNpcBehaviour;
struct ZSavedActor;

class ZActorManager {
 public:
  explicit ZActorManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZActorManager();
  ZActorManager(const ZActorManager&) = delete;
  ZActorManager& operator=(const ZActorManager&) = delete;

  // Load stage 4: the camera actor, then every template of
  // "\models\actors\" with its actor script. 0 or the first error's code;
  // what was made before a failing template stays.
  virtual int LoadActorTemplates();
  // kind 3 actor, 4 text actor. 0 on success, else the model reader's or
  // the script's code (the failed template is freed).
  int LoadActorTemplate(ZStringView modelPath, int kind);
  // Player build: the next LoadActorTemplate makes one template per entry.
  void SetTemplateNameList(const std::vector<ZString>& names);
  // The live actor named "camera": entry 0, not drawn, radius 0, holding
  // the current camera's event records.
  void CreateCameraActor();
  virtual std::vector<ZActor*> GetLiveActors() const;
  // Templates, owned from their loading until the clear.
  int GetTemplateCount() const { return static_cast<int>(templates_.size()); }
  ZActor* GetTemplate(int index) const;
  // Takes a template into the list; its templateName becomes its model name.
  void AddTemplate(ZActor* actor);
  // Takes a new live actor into the list (the restore).
  void AddLiveActor(ZActor* actor);
  // A live actor from the template (the template itself when it is its own
  // instance), with its creation animation and records; its own row and
  // column of distances are made, the other pairs keep theirs.
  ZActor* SpawnActor(ZActor* tmpl, const ZVec3& position, const ZVec3& rotation, const ZNpcBehaviour* behaviour,
                     ZStringView instanceName);
  virtual void DropActorsOnTerrain();
  virtual ZActor* FindCameraLinkedActor() const;
  virtual void StartAutoActions();
  virtual void Update(float dt);
  // The keys drive the engine's player avatar: walk, stop and turn from the
  // movement flags; then the key-event actors' keystroke records run on
  // their key's release (actor_input.cpp).
  virtual void UpdatePlayerControl(float dt);
  // Only the bitmap and text-box keystroke records; a release of any other
  // record is dropped. Runs also while the world is paused. dt is unused.
  virtual void UpdateKeyToggles(float dt);
  virtual void DrawActorsOpaque();
  virtual void DrawActorsTranslucent();
  // A left click on the part with this pick id (negative: the last clicked
  // actor again) runs the owner's left-click records; the actors they queue
  // leave before the return. The clicked actor, or null when none owns the
  // id or a record removed it or another; removedSelf (cleared by the
  // caller) is set when the clicked actor removed itself.
  virtual ZActor* HandleClick(int32_t pickId, bool& removedSelf);
  // Runs the actor's removal records, then deletes it (or retires it while
  // the world's collision or height list holds it), dropping its row and
  // column of distances. Null does nothing.
  void RemoveActor(ZActor* actor);
  // Removal waits here while lists run; the queue is emptied by
  // RunRemovalQueue.
  void QueueRemoval(ZActor* actor);
  void DedupeRemovalList();
  void RunRemovalQueue();
  const std::vector<ZActor*>& RemovalQueue() const { return removalQueue_; }
  const std::vector<ZActor*>& RetiredActors() const { return retiredActors_; }
  virtual void Clear();
  // The actor block of a saved world: int32 N, N records
  // (ZActor::WriteSavedImage), the N x N matrix as float32. Always 0.
  int SaveActors(ZFileLoader* writer);
  // Reads the actor block at the reader and makes the saved live actors of
  // the templates that still exist. 0 with the reader just past the block
  // (the matrix included); 2 when the block is malformed or does not fit,
  // before anything is made.
  int RestoreActors(ZByteReader& reader);
  // A live actor from the template with the saved record's state.
  ZActor* SpawnSavedActor(ZActor* tmpl, const ZSavedActor& record);
  // Runs one live actor's event records for this frame; index is its place
  // in the live list.
  void FireActorEvents(ZActor* actor, int index);

  // Squared distances: for a pair a < b, cell a*N+b holds the current value
  // and b*N+a the value at the start of the frame. The full recomputation
  // sets both cells of every pair from the positions.
  void ComputeDistanceMatrix();
  void UpdateDistanceRow(ZActor* actor, int index, bool both);
  // The actor's current cells take back their values of the frame start.
  void RestoreDistanceRow(int index);
  const std::vector<ZActor*>& LiveActors() const { return liveActors_; }
  float DistanceCell(int row, int column) const;
  int32_t FindActiveActorIndex();
  int32_t ActiveActorIndex() const { return activeActorIndex_; }
  // Actor-to-actor collision from the pair's previous and current squared
  // distances.
  static bool ActorsCollide(const ZActor* a, const ZActor* b, float previous, float current);
  void LinkGuiByName(ZStringView instanceName, int windowId);

  ZActor* CameraActor() const { return cameraActor_; }
  ZActor* CurrentActor() const { return currentActor_; }
  ZActor* ClickedActor() const { return clickedActor_; }
  void SetCurrentActor(ZActor* a) { currentActor_ = a; }
  void SetClickedActor(ZActor* a) { clickedActor_ = a; }
  const std::vector<ZActor*>& KeyEventActors() const { return keyEventActors_; }

 private:
  // The world's active actor while it is live, else null.
  ZActor* LivePlayer() const;
  bool IsQueued(const ZActor* actor) const;
  // One spawn of a template's spawner; reference is the frame's reference
  // point.
  void RunSpawner(ZActor* tmpl, const ZVec3& reference);
  // The current camera follows, looks at or rides with the actor.
  void FollowWithCameras(ZActor* actor, float dt);
  // A record's particle request for the actor; timed: divided by the time
  // factor of the record's clip.
  void RequestParticles(ZActor* actor, const ZActorEvent* record, bool timed);
  void KillParticles(ZActor* actor, const ZActorEvent* record);
  // A texture-change record fired by the actor: the actor itself when it is
  // the record's model, else the first live actor of its instance name.
  void ApplyTextureChange(ZActor* actor, const ZActorEvent* record);
  // Clicks and keys (actor_input.cpp).
  void RunClickRecord(ZActor* clicked, ZActorEvent* record, ZActor*& result, bool& removedSelf);
  void TransferHealth(ZActor* giver, const ZActorEvent* record, ZActor*& result);
  void TransferInventory(ZActor* giver, const ZActorEvent* record, ZActor*& result);
  void ShowMessageFile(const ZActorEvent* record);
  // The overlay bitmap of a textures-folder image name, or null.
  ZGuiWindow* FindBitmapOfImage(ZStringView imageName) const;
  void StartPlayerWalk(ZActor* player, bool backward);
  void StopPlayerWalk(ZActor* player);
  // One pass over the keystroke records; togglesOnly: kinds 20 and 21 run,
  // other releases are dropped.
  void RunKeystrokeRecords(bool togglesOnly);
  void RunProximityKeystroke(ZActor* owner, ZActorEvent* record, bool& attack, ZActor*& nearest,
                             float& nearestDistance);
  int LiveIndex(const ZActor* actor) const;
  // The current squared distance of two live actors (by index).
  float CurrentDistance(int a, int b) const;
  // Plays an ambient record's sound at once; any other becomes the actor's
  // own sphere record, outside before its first test.
  void PlaySoundCopy(ZActor* actor, const ZActorEvent* record);
  // Clears every pointer to the actor outside the live list before it goes.
  void OnActorRemoved(ZActor* actor);
  void RunRemovalRecords(ZActor* actor);
  // The template named by a creation record, or null.
  ZActor* FindTemplate(ZStringView name) const;
  // A creation record's spawn: the template at the actor's x and y, its
  // lowest point on the actor's ground.
  ZActor* SpawnOnActorGround(ZActor* tmpl, const ZActor* beside);
  int LoadOneTemplate(ZStringView modelPath, int kind, const char16_t* modelArgument, bool ownInstance);
  // The actor just appended to the live list gets its row and column.
  void AppendDistanceRow();
  void DeleteActor(ZActor* actor);

  ZEngine* engine_;
  ZActor* cameraActor_ = nullptr;
  std::vector<ZActor*> templates_;
  std::vector<ZActor*> liveActors_;
  std::vector<ZActor*> removalQueue_;
  std::vector<ZActor*> retiredActors_;
  ZDistanceMatrix distances_;
  int32_t activeActorIndex_ = -1;
  ZActor* currentActor_ = nullptr;
  ZActor* clickedActor_ = nullptr;
  std::vector<ZActor*> keyEventActors_;
  std::vector<ZString> templateNames_;
  // Position in the removal queue being run: later entries are cleared when
  // an actor they name goes first.
  size_t removalCursor_ = 0;
};
