// What avatar assembly keeps on a mesh object (player build): its meta
// script's record, the skin image and skin-effect images, the per-vertex
// face and neighbour lists and the layer-contact records. Everything is
// released with the object; the body part first gives back the GL textures
// of its images.
#pragma once

#include <cstdint>
#include <vector>

#include "avatar/layer_contact.h"

class ZObjectContext;
class ZSkinImage;

class ZObjectAvatarParts {
 public:
  ZObjectAvatarParts() = default;
  ~ZObjectAvatarParts();
  ZObjectAvatarParts(const ZObjectAvatarParts&) = delete;
  ZObjectAvatarParts& operator=(const ZObjectAvatarParts&) = delete;

  // Attaches the record, deleting one attached before.
  void SetContext(ZObjectContext* record);

  // Owned.
  ZObjectContext* context = nullptr;
  ZSkinImage* skinImage = nullptr;
  std::vector<ZSkinImage*> skinEffects;
  std::vector<std::vector<int32_t>> vertexFaces;
  std::vector<std::vector<int32_t>> vertexNeighbours;
  std::vector<ZLayerContact> layerContacts;
};
