// Drawing a model as it stands and refreshing its vertex colours.
#include <GL/glew.h>

#include "model/model.h"
#include "model/object.h"

void ZModel::Draw() {
  glPushMatrix();
  for (ZObject* o : objects) {
    o->culled = 0;
    o->visibilityTested = 0;
    o->Draw(true);
  }
  glPopMatrix();
}

void ZModel::RefreshVertexColours() {
  for (ZObject* o : objects) o->RefreshVertexColours();
}
