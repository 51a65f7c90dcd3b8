// The world's two lists of static models, terrain and structures; each owns
// its models, builds their face planes after loading and frees the planes
// no spatial tree needs.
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
  // The faces of the models' objects that hold face planes.
  int TotalFaces() const { return totalFaces_; }

 protected:
  // Every model file of the folder and its sub-folders, in listing order;
  // a model whose file fails stays in the list (the reader has said why).
  void LoadModels(ZStringView folder);
  // Appends the model of one file; a model that fails is destroyed. Returns
  // the reader's code.
  int LoadOne(ZStringView path);
  // Face planes of every object, and the total.
  void BuildAllPlanes(bool withMargin);
  // Frees the planes of the models `keep` refuses; the total then counts the
  // faces whose planes remain.
  template <typename Keep>
  void FreePlanesUnless(Keep keep);

  ZEngine* engine_;
  int totalFaces_ = 0;
  std::vector<ZModel*> models_;
};

class ZTerrainList : public ZModelList {
 public:
  using ZModelList::ZModelList;
  // Every model of the project's "\models\terrain\" folder and its
  // sub-folders, then the planes. Returns 0.
  virtual int LoadFolder(ZStringView projectFolder);
  // One model file appended to the list; returns the loader's code (a model
  // that fails does not join).
  int LoadModel(ZStringView path);
  // Face planes without the margin, the total, and the terrain's extent on
  // the ground plane in the engine (the map extents of the overlay map).
  void BuildPlanes();
  // Frees the face planes of models without heights.
  virtual void FreePlanes();
  // Visible models, and every model in a selection pass.
  virtual void Draw();
};

class ZStructureList : public ZModelList {
 public:
  using ZModelList::ZModelList;
  // Every model of the project's "\models\structures\" folder and its
  // sub-folders, then the planes. Returns 0.
  virtual int LoadFolder(ZStringView projectFolder);
  // One model file appended to the list; returns the loader's code.
  int LoadModel(ZStringView path) { return LoadOne(path); }
  // Face planes with the margin, and the total.
  void BuildPlanes();
  // Frees the face planes of models without collisions.
  virtual void FreePlanes();
  // Visible models.
  virtual void Draw();
};
