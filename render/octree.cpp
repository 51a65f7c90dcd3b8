#include "render/octree.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/math/frustum.h"
#include "core/world.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"
#include "render/tree_node_impl.h"

template class ZTreeNode<ZOctreeNode>;

namespace {

constexpr ZStringView kFixedFunction = u"fixedfunction";
constexpr ZStringView kNormalMap = u"normalmap_single";
constexpr ZStringView kNormalMapSpecular = u"normalmap_specular_single";

bool SameMaterial(const ZOctreeBatch& b, const ZFaceRecord& f) {
  return b.diffuseTexture == f.diffuseTexture && b.normalTexture == f.normalTexture &&
         b.specularTexture == f.specularTexture && b.specular[0] == f.specular[0] &&
         b.specular[1] == f.specular[1] && b.specular[2] == f.specular[2] && b.shininess == f.shininess;
}

// A record a batch can be made from: every corner has a position and a
// normal (texture coordinates and tangents may be missing).
bool Complete(const ZFaceRecord& f) {
  for (int k = 0; k < 3; ++k)
    if (!f.positions[k] || !f.normals[k]) return false;
  return true;
}

// GL texture names are unsigned; a missing texture (-1) binds none.
GLuint TextureName(int32_t id) { return id < 0 ? 0u : static_cast<GLuint>(id); }

}  // namespace

ZOctreeNode::ZOctreeNode(ZEngine* engine) : ZTreeNode(engine) {}
ZOctreeNode::~ZOctreeNode() { Clear(); }

void ZOctreeNode::Clear() {
  ZTreeNode::Clear();
  FreeBatches();
}

void ZOctreeNode::FreeBatches() {
  std::vector<ZOctreeBatch>().swap(batches);
  std::vector<ZOctreeVertex>().swap(vertices);
  batchCount = 0;
  vertexCount = 0;
}

const std::vector<ZModel*>* ZOctreeNode::TreeModels() const { return world ? &world->drawModels : nullptr; }

const ZVec3* ZOctreeNode::RuleNormal(const ZObject& object, int32_t face) {
  if (face < 0 || static_cast<size_t>(face) >= object.faceNormals.size()) return nullptr;
  return &object.faceNormals[face];
}

void ZOctreeNode::LeafStep() {
  BuildBatches();
  hasChildren = 0;
}

void ZOctreeNode::BuildBatches() {
  FreeBatches();
  const std::vector<ZModel*>* models = TreeModels();
  if (!models) return;
  vertices.reserve(faces.size() * 3);
  for (const ZFaceRef& ref : faces) {
    if (ref.model < 0 || static_cast<size_t>(ref.model) >= models->size()) continue;
    const ZModel* model = (*models)[ref.model];
    if (!model || ref.part < 0 || static_cast<size_t>(ref.part) >= model->objects.size()) continue;
    const ZObject* object = model->objects[ref.part];
    if (!object || ref.face < 0 || ref.face >= object->faceCount) continue;
    const ZFaceRecord f = object->FaceRecordAt(ref.face);
    if (!Complete(f)) continue;
    // The BSP draws these back to front.
    if (object->sortedTransparency && f.translucentMaterial) continue;

    // The last matching batch, or the first normal-mapped one for a
    // normal-mapped face; the flags take no part.
    ZOctreeBatch* batch = nullptr;
    for (ZOctreeBatch& b : batches) {
      if (!SameMaterial(b, f)) continue;
      batch = &b;
      if (f.normalMapped && b.normalMapped) break;
    }
    if (!batch) {
      ZOctreeBatch& b = batches.emplace_back();
      b.textured = f.textured;
      b.twoSided = f.twoSided;
      b.translucentTexture = f.translucentTexture;
      b.translucentMaterial = f.translucentMaterial;
      b.diffuseTexture = f.diffuseTexture;
      b.normalTexture = f.normalTexture;
      b.specularTexture = f.specularTexture;
      b.normalMapped = f.normalMapped;
      b.specularMapped = f.specularMapped;
      std::copy(f.specular, f.specular + 4, b.specular);
      b.shininess = f.shininess;
      batch = &b;
    }

    for (int k = 0; k < 3; ++k) {
      ZOctreeVertex& v = vertices.emplace_back();
      if (f.texCoords[k]) {
        v.u = f.texCoords[k]->u;
        v.v = f.texCoords[k]->v;
      }
      v.r = f.colours[k].r / 255.0f;
      v.g = f.colours[k].g / 255.0f;
      v.b = f.colours[k].b / 255.0f;
      v.a = static_cast<float>(f.alphas[k]) / 255.0f;
      const ZVec3& n = *f.normals[k];
      v.nx = n.x;
      v.ny = n.y;
      v.nz = n.z;
      const ZVec3& p = *f.positions[k];
      v.x = p.x;
      v.y = p.y;
      v.z = p.z;
      if (f.tangents[k]) {
        v.tx = f.tangents[k]->x;
        v.ty = f.tangents[k]->y;
        v.tz = f.tangents[k]->z;
      }
      batch->indices.push_back(static_cast<uint32_t>(vertices.size() - 1));
    }
    ++batch->triangleCount;
  }
  vertices.shrink_to_fit();
  vertexCount = static_cast<int32_t>(vertices.size());
  batchCount = static_cast<int32_t>(batches.size());
  for (ZOctreeBatch& b : batches) {
    b.indices.shrink_to_fit();
    b.vertices = vertices.data();
  }
}

void ZOctreeNode::CollectVisible(const ZOctreeNode* node, const ZFrustum& frustum, ZOctreeRenderList& list) {
  if (!node) return;
  if (!frustum.TestCube(node->centre.x, node->centre.y, node->centre.z, node->edgeLength / 2.0f)) return;
  if (node->hasChildren) {
    for (const ZOctreeNode* child : node->children) CollectVisible(child, frustum, list);
    return;
  }
  ZEngine* engine = list.Engine();
  // The lists only draw the batches; they never change them.
  for (const ZOctreeBatch& b : node->batches) {
    ZOctreeBatch* batch = const_cast<ZOctreeBatch*>(&b);
    (b.translucentTexture ? list.transparent : list.opaque).push_back(batch);
    if (engine) engine->triangleCount += b.triangleCount;
  }
}

bool ZOctreeNode::UsesTexture(int32_t id) const {
  for (const ZOctreeBatch& b : batches)
    if (b.diffuseTexture == id || b.normalTexture == id || b.specularTexture == id) return true;
  for (const ZOctreeNode* child : children)
    if (child && child->UsesTexture(id)) return true;
  return false;
}

void ZOctreeRenderList::Reset() {
  opaque.clear();
  transparent.clear();
}

void ZOctreeRenderList::Render() {
  Reset();
  ZEngine* e = engine_;
  if (!e || !e->sceneOctree || !e->frustum) return;
  ZOctreeNode::CollectVisible(e->sceneOctree, *e->frustum, *this);
  DrawOpaque();
  DrawTransparent();
}

void ZOctreeRenderList::DrawOpaque() { DrawList(opaque, false); }

void ZOctreeRenderList::DrawTransparent() {
  // Alpha-tested cut-outs go first: blended translucent materials must be
  // laid over them, not hidden by their depth.
  std::stable_partition(transparent.begin(), transparent.end(),
                        [](const ZOctreeBatch* b) { return !b->translucentMaterial; });
  DrawList(transparent, true);
}

namespace {

// The state one draw of a list works in.
class ListDrawer {
 public:
  ListDrawer(ZEngine* e, bool transparentList) : transparent_(transparentList) {
    shaders_ = e && e->shadersAvailable && e->shaderManager;
    programs_ = shaders_ ? e->shaderManager : nullptr;
    normalMap_ = programs_ && programs_->HasShader(kNormalMap);
    specularMap_ = programs_ && programs_->HasShader(kNormalMapSpecular);
    lights_ = (e && e->world && e->world->lightManager) ? e->world->lightManager->GetLightCount() : 0;
  }

  void Draw(std::vector<ZOctreeBatch*>& list);

 private:
  bool SpecularPath(const ZOctreeBatch& b) const { return specularMap_ && b.specularMapped && b.normalMapped; }
  bool NormalPath(const ZOctreeBatch& b) const { return !SpecularPath(b) && normalMap_ && b.normalMapped; }
  void BlendState(const ZOctreeBatch& b) const;
  void GroupState(const ZOctreeBatch& b);
  void PlainState(const ZOctreeBatch& b);
  void DrawBatch(ZOctreeBatch& b);
  static void Pointers(const ZOctreeBatch& b);

  bool transparent_;
  bool shaders_ = false;
  ZShaderManager* programs_ = nullptr;
  bool normalMap_ = false;
  bool specularMap_ = false;
  int lights_ = 0;
  int32_t diffuse_ = -2, normal_ = -2, specular_ = -2;
  // What the programs' texture units 1 and 2 hold; unknown at the start.
  int64_t boundNormal_ = -2, boundSpecular_ = -2;
  // A program, or the per-light passes' blending, is in force: a plain
  // batch must first set its own state.
  bool programState_ = false;
};

void ListDrawer::BlendState(const ZOctreeBatch& b) const {
  if (transparent_) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, b.translucentMaterial ? 0.0f : 0.9f);
  } else {
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
  }
}

void ListDrawer::PlainState(const ZOctreeBatch& b) {
  if (programs_) programs_->UseShader(kFixedFunction, 0);
  programState_ = false;
  // A program's texture binds leave unit 1 active: texturing goes on
  // unit 0 only.
  if (shaders_) glActiveTexture(GL_TEXTURE0);
  if (b.textured) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    BlendState(b);
    glBindTexture(GL_TEXTURE_2D, TextureName(b.diffuseTexture));
  } else {
    glDisable(GL_TEXTURE_2D);
    // Drawn without blending.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
  }
}

void ListDrawer::GroupState(const ZOctreeBatch& b) {
  if (shaders_) {
    glActiveTexture(GL_TEXTURE2);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_TEXTURE_2D);
  if (SpecularPath(b) || NormalPath(b)) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    BlendState(b);
    if (SpecularPath(b)) {
      programs_->UseShader(kNormalMapSpecular, 0);
      programs_->BindTextures3(TextureName(b.diffuseTexture), TextureName(b.normalTexture),
                               TextureName(b.specularTexture));
      boundSpecular_ = b.specularTexture;
    } else {
      programs_->UseShader(kNormalMap, 0);
      programs_->BindTextures2(TextureName(b.diffuseTexture), TextureName(b.normalTexture));
    }
    boundNormal_ = b.normalTexture;
    programState_ = true;
  } else if (b.textured) {
    PlainState(b);
  } else {
    if (programs_) programs_->UseShader(kFixedFunction, 0);
    programState_ = false;
    glDisable(GL_TEXTURE_2D);
  }
}

void ListDrawer::Pointers(const ZOctreeBatch& b) {
  const ZOctreeVertex* v = b.vertices;
  constexpr GLsizei kStride = sizeof(ZOctreeVertex);
  glVertexPointer(3, GL_FLOAT, kStride, &v->x);
  glColorPointer(4, GL_FLOAT, kStride, &v->r);
  glNormalPointer(GL_FLOAT, kStride, &v->nx);
  glTexCoordPointer(2, GL_FLOAT, kStride, &v->u);
}

void ListDrawer::DrawBatch(ZOctreeBatch& b) {
  if (b.twoSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, b.shininess);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, b.specular);
  const GLsizei count = static_cast<GLsizei>(b.indices.size());
  const bool specular = SpecularPath(b);
  if (specular || NormalPath(b)) {
    glEnableVertexAttribArrayARB(1);
    if (!transparent_) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    for (int k = 0; k < lights_; ++k) {
      // The first light lays the depth; each further light adds its share
      // on exactly those pixels.
      glDepthFunc(k == 0 ? GL_LEQUAL : GL_EQUAL);
      if (transparent_)
        glBlendFunc(GL_SRC_ALPHA, k == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
      else
        glBlendFunc(GL_ONE, k == 0 ? GL_ZERO : GL_ONE);
      if (specular) {
        programs_->UseShader(kNormalMapSpecular, k);
        if (b.normalTexture != boundNormal_ || b.specularTexture != boundSpecular_) {
          programs_->BindTextures3(TextureName(b.diffuseTexture), TextureName(b.normalTexture),
                                   TextureName(b.specularTexture));
          boundNormal_ = b.normalTexture;
          boundSpecular_ = b.specularTexture;
        }
      } else {
        programs_->UseShader(kNormalMap, k);
        if (b.normalTexture != boundNormal_) {
          programs_->BindTextures2(TextureName(b.diffuseTexture), TextureName(b.normalTexture));
          boundNormal_ = b.normalTexture;
        }
      }
      glVertexAttribPointerARB(1, 3, GL_FLOAT, GL_FALSE, sizeof(ZOctreeVertex), &b.vertices->tx);
      Pointers(b);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, b.indices.data());
    }
    glDepthFunc(GL_LESS);
    programState_ = true;
  } else {
    // A plain batch in a group whose state a normal-mapped batch set (or
    // drawn after one): the program and its additive blending would draw it.
    if (programState_) PlainState(b);
    Pointers(b);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, b.indices.data());
  }
  if (normalMap_ && b.normalMapped) glDisableVertexAttribArrayARB(1);
}

void ListDrawer::Draw(std::vector<ZOctreeBatch*>& list) {
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glColor3ub(255, 255, 255);
  for (ZOctreeBatch* b : list) b->drawn = 0;
  size_t drawnCount = 0;
  while (drawnCount < list.size()) {
    for (const ZOctreeBatch* b : list) {
      if (b->drawn) continue;
      if (b->diffuseTexture != diffuse_ || (shaders_ && b->normalMapped && b->normalTexture != normal_) ||
          (shaders_ && b->specularMapped && b->specularTexture != specular_)) {
        diffuse_ = b->diffuseTexture;
        normal_ = b->normalTexture;
        specular_ = b->specularTexture;
        GroupState(*b);
        break;
      }
    }
    const size_t before = drawnCount;
    for (ZOctreeBatch* b : list) {
      if (b->drawn || b->diffuseTexture != diffuse_) continue;
      DrawBatch(*b);
      b->drawn = 1;
      ++drawnCount;
    }
    glBlendFunc(GL_ONE, GL_ZERO);
    if (shaders_) glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // A batch listed twice would never be counted as all drawn.
    if (drawnCount == before) break;
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (shaders_) {
    glDisableVertexAttribArrayARB(1);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  if (programs_) programs_->UseShader(kFixedFunction, 0);
}

}  // namespace

void ZOctreeRenderList::DrawList(std::vector<ZOctreeBatch*>& list, bool transparentList) {
  // Nothing to draw makes no GL call (the world's tests render without a
  // context).
  if (list.empty()) return;
  ListDrawer(engine_, transparentList).Draw(list);
}
