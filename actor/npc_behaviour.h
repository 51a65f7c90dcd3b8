// Patrol, chase and attack behaviour of a non-player character.
#pragma once

class ZActor;
class ZEngine;

class ZNpcBehaviour {
 public:
  explicit ZNpcBehaviour(ZEngine* engine) : engine_(engine) {}
  void SetActor(ZActor* actor) { actor_ = actor; }
  ZActor* GetActor() const { return actor_; }

 private:
  ZEngine* engine_;
  ZActor* actor_ = nullptr;
};
