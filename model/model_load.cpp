// Loading a model from its files.
#include <algorithm>

#include "core/engine.h"
#include "model/model.h"

int ZModel::Load(ZStringView path, const ZChar* instanceScript) {
  if (owner) owner->modelBeingLoaded = this;
  modelFilePath = ZString(path.substr(0, std::min<size_t>(path.size(), 259)));
  const size_t slash = path.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of(u'.');
  if (dot != ZStringView::npos) leaf = leaf.substr(0, dot);
  modelFileName = ZString(leaf.substr(0, std::min<size_t>(leaf.size(), 511)));
  // Instance scripts belong to the player build; the standard one reads the
  // model files alone and leaves the scale as it is.
  if (owner && owner->playerVariant) return LoadInstance(path, instanceScript);
  return ReadModelFiles(path);
}
