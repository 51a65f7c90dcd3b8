// The world's two lists of static models, terrain and structures; each owns
// its models.
#pragma once

#include <vector>

#include "platform/text.h"

class ZEngine;
class ZModel;

class ZModelList {
 public:
  explicit ZModelList(ZEngine* engine) : engine_(engine) {}
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZModelList();
  ZModelList(const ZModelList&) = delete;
  ZModelList& operator=(const ZModelList&) = delete;

  // Deletes every model.
  virtual void Clear();
  const std::vector<ZModel*>& Models() const { return models_; }
  // Takes ownership.
  void Add(ZModel* model) { models_.push_back(model); }

 protected:
  ZEngine* engine_;
  int totalFaces_ = 0;
  std::vector<ZModel*> models_;
};

class ZTerrainList : public ZModelList {
 public:
  using ZModelList::ZModelList;
  // Every model of the project's "\models\terrain\" folder. Returns 0.
  virtual int LoadFolder(ZStringView projectFolder);
  // Frees the face planes of models without heights.
  virtual void FreePlanes();
  // Visible models, and every model in a selection pass.
  virtual void Draw();
};

class ZStructureList : public ZModelList {
 public:
  using ZModelList::ZModelList;
  // Every model of the project's "\models\structures\" folder. Returns 0.
  virtual int LoadFolder(ZStringView projectFolder);
  // Frees the face planes of models without collisions.
  virtual void FreePlanes();
  // Visible models.
  virtual void Draw();
};
