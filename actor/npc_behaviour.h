// Patrol, chase and attack behaviour of a non-player character. A plain
// record: a live actor's behaviour is a whole copy of its creation record's,
// and the saved world writes it whole.
#pragma once

#include <cstdint>
#include <type_traits>

class ZActor;
class ZEngine;

class ZNpcBehaviour {
 public:
  explicit ZNpcBehaviour(ZEngine* owner) : engine(owner) {}
  ~ZNpcBehaviour() = default;

  void SetActor(ZActor* a) { actor = a; }
  ZActor* GetActor() const { return actor; }

  void SetArea(int left, int top, int right, int bottom);
  // Stores both bounds and draws the current idle time between them.
  void SetIdleTime(float min, float max);
  // Distances are given plain and kept squared.
  void SetMinPatrolDistance(float d) { minPatrolDistanceSquared = d * d; }
  void SetMaxPatrolDistance(float d) { maxPatrolDistanceSquared = d * d; }
  void SetAttackDistance(float d) { attackDistanceSquared = d * d; }
  void SetChaseDistance(float d) { chaseDistanceSquared = d * d; }
  void SetUpdateDistance(float d) { updateDistanceSquared = d * d; }
  void SetViewAngle(float degrees);
  void SetAttackDelay(float seconds) { attackDelay = seconds; }
  // The script's setting, also the value the flag returns to.
  void SetStructureCollisions(bool b) { structureCollisions = configuredStructureCollisions = b; }
  void SetTerrainTracking(bool b) { terrainTracking = configuredTerrainTracking = b; }

  bool IsActive() const { return active; }
  // The per-frame step; false: the actor is not updated this frame.
  bool Update(float dt);
  void IdleTick(float dt);
  void StartPatrolLeg();
  bool GetStructureCollisions() const { return structureCollisions; }
  bool GetTerrainTracking() const { return terrainTracking; }

  ZEngine* engine;
  ZActor* actor = nullptr;
  int32_t area[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t configuredArea[4] = {0, 0, 0, 0};
  bool areaSet = false;
  float idleTimeMin = 2.0f;
  float idleTimeMax = 4.0f;
  float minPatrolDistanceSquared = 0.0f;
  float maxPatrolDistanceSquared = 1.0e9f;
  float idleTime = 0.0f;
  float idleClock = 0.0f;
  float attackDistanceSquared = 0.0f;
  float chaseDistanceSquared = 0.0f;
  float updateDistanceSquared = 1.0f;
  float attackClock = 1.0e9f;
  float attackDelay = 0.0f;
  float viewCosine = -1.0f;
  bool areaExpanded = false;
  bool active = true;
  bool structureCollisions = false;
  bool configuredStructureCollisions = false;
  bool terrainTracking = false;
  bool configuredTerrainTracking = false;
};

static_assert(std::is_trivially_copyable_v<ZNpcBehaviour>);
