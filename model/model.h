// One loaded model: a terrain piece, a structure, an actor template or
// instance, or a text model. Owns its mesh objects in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/bounding_box.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/vec3.h"
#include "model/animation.h"
#include "platform/text.h"

class ZEngine;
class ZNpcBehaviour;
class ZObject;
class ZScriptParser;
class ZValueCursor;
struct ZModelInstanceData;
struct ZTextureChange;

// Peeks at a model file's kind word: 0 with kind set when the word is known
// (kind untouched otherwise), 2 when the file is no model, the file-read code
// when it cannot be read.
int ReadModelKind(ZEngine* engine, ZStringView path, int& kind);
// The kind a file that ReadModelKind refuses was meant to have, from the
// kind word where its header would hold it (0 when there is none): the
// player then loads it where that kind loads, and the load names the file.
int GuessModelKind(ZEngine* engine, ZStringView path);

class ZModel {
 public:
  enum Kind { kTerrain = 1, kStructure = 2, kActor = 3, kText = 4 };

  explicit ZModel(ZEngine* engine);
  // Actors extend the model and may be deleted through it.
  virtual ~ZModel();
  ZModel(const ZModel&) = delete;
  ZModel& operator=(const ZModel&) = delete;
  // An actor instance of the template at a new position and rotation (in
  // degrees), named instanceName. It shares the template's rest geometry,
  // keys and materials (which outlive whichever of the two dies last) and
  // owns its objects, placement, clip state and per-instance buffers; it
  // keeps no pointer into the template.
  ZModel(const ZModel& tmpl, ZVec3 newPosition, ZVec3 newRotation, ZStringView instanceName);

  // Placement.
  void UpdateMatrix();
  void Translate(ZVec3 delta, bool moveReference);
  void Rotate(int axis, float degrees);
  void SetScale(ZVec3 newScale);
  void ComputeBounds();

  // Loads the model from its file: the model file with its animation and
  // morph files. The instance script is read by the player build only.
  // Returns 0 or the reader's code.
  int Load(ZStringView path, const ZChar* instanceScript = nullptr);
  // Reading. Results: 0, 1 for a file that cannot be read, 2 for a file that
  // is not a model or is incomplete or corrupt.
  int ReadModelFiles(ZStringView path);
  // The model file's own text at the cursor, without the files beside it
  // (clips, morphs): header, geometry and the checks of its indices. The
  // path names the file in messages. 0 or 2, as above.
  int ReadModelText(ZValueCursor& cursor, ZStringView path);
  int ReadHeader(ZValueCursor& cursor, ZStringView path, ZString& keyword);
  int ReadGeometry(ZValueCursor& cursor, ZString& keyword, bool slicerVolumes);
  // Appends the object read at the cursor; null (with the cursor failed and
  // the object dropped again) on a corrupt block.
  ZObject* ReadObject(ZValueCursor& cursor, bool slicerVolumes);
  int FinishGeometry();
  void RemoveObject(ZObject* object);
  // Face planes of every object, for the collision and ground trees, and
  // the total face count.
  void BuildFacePlanes();
  // Draws every object with the current matrices (the opaque pass).
  void Draw();
  // Every object rewrites the colours of its vertex buffers (after a change
  // of tint or dimming).
  void RefreshVertexColours();
  // Every object applies the named deformation channel with the amount;
  // then the bounds follow.
  void ApplyDeformation(ZStringView channel, float amount);
  // A new NPC behaviour for the model's engine, kept in npcBehaviour; the
  // actor layer deletes it.
  void CreateNpcBehaviour();

  // Clips. Names are compared exactly.
  int FindAnimation(ZStringView name) const;
  // The clip index; 0 when the playlist holds the clip; -1 when refused.
  int StartAnimation(int clip);
  // -1 for a null name or no such clip.
  int StartAnimationByName(const ZChar* name);
  void DuplicateAnimation(int clip);
  void DuplicateLayoutClip(int clip);
  // Starts, in clip order, every FREE-RUN clip.
  void StartFreeRunClips();
  // The animation files next to the model file ("name_*.zma"); 0 or the
  // first failing file's code.
  int LoadAnimations(ZStringView modelPath);
  // One animation file: 0; the file-read code; 1 after its message.
  int ReadAnimationFile(ZStringView path);
  // Player build: the model-level clips of the shared animation folder.
  int ReadLayoutClips();
  // The morph files next to the model file ("name_*.zmd").
  int ReadMorphFiles(ZStringView modelPath);
  // One morph file: 0; the file-read code; 1 after its message.
  int ReadMorphFile(ZStringView path);
  // Player build: applies the instance script's queued texture changes in
  // order, each then kept in the history (the first play pass); and one
  // change to the objects of its part name.
  void ApplyTextureChanges();
  void ApplyTextureChange(ZTextureChange change);
  // Player build: fits the clothing parts onto the object whose part name
  // is "body", then drops the slicer volumes and links the objects again.
  void AssembleAvatar();

  // A clip's square lists take an actor out of the others' collisions;
  // other models have no such setting.
  virtual void LoseOthersCollideAgainst() {}
  // Player build: an instance script reverses or mirrors a clip's keys;
  // actors do it, other models keep their clips.
  virtual void ReverseClipKeys(int /*clip*/, bool /*modelLevel*/) {}
  virtual void MirrorClipKeys(int /*clip*/, bool /*modelLevel*/) {}

  // Links every object to its parent; false when the links form a cycle.
  bool LinkParents();
  // Whether following the parents from some object comes back to it.
  bool HasParentCycle() const;
  // Each object's constraint target: the last object named by one of its
  // constraint words, or none.
  void ResolveConstraintTargets();
  // Each object's parent as an index into objects (-1 for none), the one
  // FindParent gives; names are looked up in one table, so that a file of
  // many objects does not take quadratic time.
  std::vector<int> ParentIndexes() const;

  ZEngine* owner;

  // Identity and header.
  int32_t kind = 0;
  uint8_t instance = 0;
  uint8_t collisionValue1 = 0;
  uint8_t collisionValue2 = 0;
  uint8_t collisions = 0;
  uint8_t heights = 0;
  uint8_t cloneKeepsCollisions = 1;
  uint8_t visible = 1;
  uint8_t scriptOnly = 0;
  float version = 0.0f;
  ZString firstName;
  ZString secondName;
  uint8_t groupPivotFlag = 0;
  ZVec3 groupPivot;
  uint8_t yAxisUp = 0;
  ZString modelFilePath;
  ZString modelFileName;

  // Objects.
  std::vector<ZObject*> objects;
  std::vector<ZObject*> boneObjects;
  int32_t rootObjectIndex = -1;
  int32_t totalFaces = 0;

  // Placement and transform.
  ZVec3 position;
  ZVec3 startPosition;
  ZVec3 startRotation;
  ZVec3 referencePosition;
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees
  ZVec3 lastRotation;
  ZVec3 scale;
  uint8_t nonUnitScale = 0;
  ZVec3 pivot;
  ZMatrix4 modelMatrix;
  ZMatrix4 placementMatrix;
  ZMatrix4 outerMatrix;
  float heightAboveGround = 0.0f;
  ZVec3 centre;

  // Bounds.
  ZBoundingBox bounds;
  // Width along x, height along z, depth along y, in this order.
  float size[3] = {0.0f, 0.0f, 0.0f};
  ZVec3 boxCentre;
  float groundHalfSize = 0.0f;
  ZVec3 probeOffsets[8];
  float boundsMargin = 1.0f;

  // Clips and the state of the one that plays.
  std::vector<ZAnimation> clips;
  // Player build: model-level clips with one model-level track each.
  std::vector<ZAnimation> layoutClips;
  std::vector<ZAnimationTrack> layoutTracks;
  int32_t currentClip = -1;
  int32_t previousClip = -1;
  int32_t currentActionType = -1;
  uint8_t reverse = 0;  // the current clip plays backwards
  int32_t passCount = 0;
  float clipPlayTime = 0.0f;  // seconds
  int32_t frameCounter = 0;
  uint8_t clipEnded = 0;
  uint8_t firstStart = 1;
  uint8_t clipStarted = 0;
  std::unique_ptr<ZOverlaySet> overlaySet;
  std::unique_ptr<ZAnimationPlaylist> playlist;
  std::unique_ptr<ZClipSet> instanceClipSet;
  std::unique_ptr<ZClipSet> layoutClipSet;
  // The entries of the clip set in use (player build); null otherwise.
  std::vector<ZClipSetEntry>* currentClipSet = nullptr;
  std::vector<ZClipSetEntry>* currentLayoutClipSet = nullptr;
  int32_t instanceClipCount = 0;
  std::vector<ZString> morphNames;
  // Not owned: the actor layer deletes it; a clone copies the link.
  ZNpcBehaviour* npcBehaviour = nullptr;

  // Appearance and flags set by other parts of the system.
  uint8_t tint[3] = {255, 255, 255};
  uint8_t brightenEnabled = 0;
  uint8_t dimmed = 0;
  uint8_t skyDome = 0;
  uint8_t platform = 0;
  uint8_t actor = 0;
  uint8_t hasSkinnedObjects = 0;
  uint8_t hasSlicerVolumes = 0;
  // Player build: set while the loader (or the slicer's re-read) reads an
  // avatar body whose skin is painted; its skinned objects keep the pixels
  // of their diffuse texture in a skin image.
  uint8_t makeSkinImages = 0;
  std::vector<ZObject*> slicerVolumeList;
  ZObject* lastSkinnedObject = nullptr;
  // The player build's placement factors enter the model matrix.
  uint8_t usePlacementMatrices = 0;

  // Motion and lifts, read by the cameras and the actors.
  // Unit vector in the ground plane; its angle atan2(y, x) is the heading.
  ZVec3 heading;
  // On a height model: the lift actor it belongs to, and whether it is one
  // of that lift's floors.
  ZModel* liftActor = nullptr;
  uint8_t liftSurface = 0;
  // On a lift: bit 0 the end it last reached, bit 1 moving; -1 before its
  // first animation step.
  int32_t liftState = -1;
  bool LiftMoving() const { return liftState != -1 && (liftState & 2) != 0; }

  // Player build: what the instance script and the texture meta file gave
  // (model/model_instance.h); null in the standard configuration.
  std::unique_ptr<ZModelInstanceData> instanceData;

 private:
  void SetProbeOffsets(float a, float b, float c);
  // Player build (model/model_instance.cpp).
  int LoadInstance(ZStringView path, const ZChar* instanceScript);
  int ReadAnimationLine(ZScriptParser& parser, const ZString& line);
  void ReadTextureMetaFile(ZStringView modelPath);
  // Player build (model/model_avatar.cpp): the model file and its clothing
  // part files, assembled; 0 or the reader's code.
  int ReadClothedModel(ZStringView path, const std::vector<ZString>& parts);
  // Player build (model/model_skin.cpp): the skin tone and the skin effects
  // painted onto the skin images and uploaded again.
  void ApplySkinTone(uint32_t colour);
  void ApplySkinEffects(ZStringView modelPath, const std::vector<ZString>& names);
};
