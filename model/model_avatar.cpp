// Player build: a body with clothing and accessory parts read into one
// model and fitted together by the mesh slicer.
#include <algorithm>

#include "avatar/mesh_slicer.h"
#include "avatar/object_context.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/model.h"
#include "model/model_instance.h"
#include "model/object.h"
#include "model/value_cursor.h"

namespace {

bool IsBody(const ZObject* o) {
  const ZObjectContext* c = o->GetContext();
  return c && c->partName == u"body";
}

}  // namespace

int ZModel::ReadClothedModel(ZStringView path, const std::vector<ZString>& parts) {
  // Header and geometry of one file, its objects appended.
  auto readInto = [this](ZStringView file, bool volumes) -> int {
    ZFileLoader loader(owner);
    if (const int rc = ReadValueFile(loader, file, true)) return rc;
    ZValueCursor cursor(loader.Text(), loader.TextEnd());
    ZString keyword;
    if (const int rc = ReadHeader(cursor, file, keyword)) return rc;
    return ReadGeometry(cursor, keyword, volumes) != 0 ? 2 : 0;
  };
  if (const int rc = readInto(path, false)) return rc;
  // The parts' headers name the parts: the model keeps its own names, by
  // which cameras and events find it.
  const ZString ownFirstName = firstName, ownSecondName = secondName;
  // Each part's reading starts a new volume list: keep them all, so that
  // assembly drops every volume, also one no skinned piece took.
  std::vector<ZObject*> volumes;
  for (const ZString& part : parts) {
    // The part's meta script: its name with "_meta.txt" for the extension.
    // It is read first: a body whose skin is painted keeps its texture's
    // pixels while it is read.
    ZString meta = part;
    const size_t dot = meta.find_last_of(u'.');
    if (dot != ZString::npos) meta.resize(dot);
    meta += u"_meta.txt";
    ZObjectContext partContext(owner);
    partContext.ReadMetaScript(meta);
    const size_t before = objects.size();
    makeSkinImages = partContext.PaintsSkin() ? 1 : 0;
    const int rc = readInto(part, true);
    makeSkinImages = 0;
    firstName = ownFirstName;
    secondName = ownSecondName;
    volumes.insert(volumes.end(), slicerVolumeList.begin(), slicerVolumeList.end());
    if (rc) {
      slicerVolumeList = volumes;
      return rc;
    }
    for (size_t i = before; i < objects.size(); ++i) objects[i]->SetContext(new ZObjectContext(partContext));
  }
  slicerVolumeList = volumes;
  AssembleAvatar();
  if (const int rc = LoadAnimations(path)) return rc;
  FinishGeometry();
  if (instanceData) {
    instanceData->bodyObjects.clear();
    for (ZObject* o : objects)
      if (IsBody(o)) instanceData->bodyObjects.push_back(o);
  }
  return 0;
}

void ZModel::AssembleAvatar() {
  ZObject* body = nullptr;
  for (ZObject* o : objects)
    if (IsBody(o)) {
      body = o;
      break;
    }
  if (!body) return;
  std::vector<ZObject*> volumes;
  {
    ZMeshSlicer slicer(owner);
    slicer.SetOwnerModel(this);
    slicer.SetBody(body);
    const std::vector<ZObject*> pieces = objects;  // the slicer may add objects
    for (ZObject* o : pieces)
      for (ZObject* v : o->slicerVolumes) {
        slicer.AddSlicerVolume(v, o);
        if (std::find(volumes.begin(), volumes.end(), v) == volumes.end()) volumes.push_back(v);
      }
    slicer.Slice();
  }
  for (ZObject* v : slicerVolumeList)
    if (std::find(volumes.begin(), volumes.end(), v) == volumes.end()) volumes.push_back(v);
  for (ZObject* o : objects) o->slicerVolumes.clear();
  slicerVolumeList.clear();
  for (ZObject* v : volumes) RemoveObject(v);
  for (ZObject* o : objects) {
    o->parent = nullptr;
    o->children.clear();
  }
  LinkParents();
  // The layer push moves the pieces' current positions. A piece the slicer
  // rebuilt was read from them; one it left (the outermost layer) takes
  // them as its shape here, or its buffers, made when it was read, and every
  // later pose from its rest shape would show it as it was authored, poking
  // through the layer below. (Until then a clothing piece, which is skinned,
  // has its current positions equal to its rest ones.)
  for (ZObject* o : objects) {
    if (!o->skinned || !o->GetContext() || o->currentPositions.size() != o->restPositions.size()) continue;
    if (std::equal(o->currentPositions.begin(), o->currentPositions.end(), o->restPositions.data())) continue;
    o->restPositions.Assign(o->currentPositions);
    o->ComputeFaceNormals();
    o->RecomputeSmoothNormals();
    o->ComputeLocalBounds();
    o->RefreshVertexBuffers();
  }
}
