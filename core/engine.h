// The one engine object: settings, shared state bytes, tables and the
// engine-wide managers. Every manager keeps its owning engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/math/matrix4.h"

#include "platform/text.h"

struct SDL_Window;
class ZObject;
class ZTextureManager;

class ZEngine {
 public:
  ZEngine();
  ~ZEngine();
  ZEngine(const ZEngine&) = delete;
  ZEngine& operator=(const ZEngine&) = delete;

  // The message funnel: a box owned by the main window with an OK button,
  // skipped while the silent flag is set.
  void ShowMessage(ZStringView caption, ZStringView text);

  // Suppresses every message of the system.
  uint8_t silent = 0;
  // Owner of the funnel's boxes once the main window exists.
  SDL_Window* mainWindow = nullptr;

  // ---- Fields the model code reads (added with the models; fold into the
  // engine's own field list when it grows them) ----
  // Folder that model materials name their maps in; ends with a separator.
  ZString texturesFolder;
  // Textures by name; not owned here yet. Without one, no texture loads.
  ZTextureManager* textureManager = nullptr;
  // Set when GL programs are available: normal and specular maps load.
  uint8_t shadersAvailable = 0;
  // Mesh object table: each finalised or cloned mesh object takes the next
  // index as its selection name for picking.
  int32_t meshObjectCount = 0;
  std::vector<int32_t> meshObjectTable;
  // Pose factor of models marked Y_AXIS_UP: 90 degrees about x.
  ZMatrix4 yUpMatrix = MakeYUpMatrix();
  // Per-frame rates in files are per thirtieth of a second.
  float frameRateBase = 30.0f;
  // The world's list of objects drawn through the sorted-transparency pass;
  // the world points it at its own list.
  std::vector<ZObject*>* sortedTransparencyObjects = nullptr;
  // Takes the next selection name and grows the mesh object table.
  int32_t TakeSelectionName() {
    const int32_t name = meshObjectCount++;
    meshObjectTable.push_back(name);
    return name;
  }
  static ZMatrix4 MakeYUpMatrix() {
    ZMatrix4 m;
    m.Rotate(0, 1.5707963f);
    return m;
  }
  // ---- end of model fields ----
};
