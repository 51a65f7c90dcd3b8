#include "render/octree.h"

#include <GL/glew.h>

#include <algorithm>
#include <tuple>

#include "foundation/math/frustum.h"
#include "core/world.h"
#include "platform/sdl_video.h"
#include "render/gl_state_cache.h"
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
  buffers_.reset();
  hasViewBox = false;
  viewMin = viewMax = ZVec3();
}

void ZOctreeNode::FreeBatches() {
  std::vector<ZOctreeBatch>().swap(batches);
  std::vector<ZOctreeVertex>().swap(vertices);
  batchCount = 0;
  vertexCount = 0;
  firstVertex = 0;
}

void ZOctreeNode::ReleaseBuffers() {
  if (buffers_) buffers_->Release();
}

const std::vector<ZModel*>* ZOctreeNode::TreeModels() const { return world ? &world->drawModels : nullptr; }

const ZVec3* ZOctreeNode::RuleNormal(const ZObject& object, int32_t face) {
  if (face < 0 || static_cast<size_t>(face) >= object.faceNormals.size()) return nullptr;
  return &object.faceNormals[face];
}

namespace {

template <typename Node, typename Visit>
void ForEachLeaf(Node* node, const Visit& visit) {
  if (!node) return;
  if (!node->hasChildren) {
    visit(*node);
    return;
  }
  for (Node* child : node->children) ForEachLeaf(child, visit);
}

}  // namespace

void ZOctreeNode::Build() {
  buffers_.reset();  // the old tree's buffer objects go with it
  FreeBatches();
  ZTreeNode::Build();
  // Leaves in child order: a face is drawn from the first leaf that holds
  // it.
  auto buffers = std::make_unique<ZOctreeBuffers>(this);
  std::vector<uint8_t> claimed;
  std::vector<ZOctreeBatch*> all;
  uint64_t vertexTotal = 0, indexTotal = 0;
  ForEachLeaf(this, [&](ZOctreeNode& leaf) {
    leaf.BuildBatches(&claimed);
    leaf.firstVertex = static_cast<uint32_t>(vertexTotal);
    vertexTotal += leaf.vertices.size();
    for (ZOctreeBatch& b : leaf.batches) {
      b.buffers = buffers.get();
      all.push_back(&b);
    }
  });
  // The index buffer holds the batches of one texture and material side by
  // side, leaf after leaf: the draw loops take a texture group's batches in
  // leaf order, so the batches of neighbouring leaves in view make one
  // range of the buffer and go to GL in one call.
  std::stable_sort(all.begin(), all.end(), [](const ZOctreeBatch* a, const ZOctreeBatch* b) {
    return std::tie(a->diffuseTexture, a->twoSided, a->shininess, a->specular[0], a->specular[1], a->specular[2],
                    a->specular[3]) < std::tie(b->diffuseTexture, b->twoSided, b->shininess, b->specular[0],
                                               b->specular[1], b->specular[2], b->specular[3]);
  });
  for (ZOctreeBatch* b : all) {
    b->firstIndex = static_cast<uint32_t>(indexTotal);
    indexTotal += b->indices.size();
  }
  ComputeViewBoxes();
  // Beyond 32-bit numbering the leaves draw from their own arrays.
  if (vertexTotal > UINT32_MAX || indexTotal > UINT32_MAX) {
    ForEachLeaf(this, [](ZOctreeNode& leaf) {
      for (ZOctreeBatch& b : leaf.batches) b.buffers = nullptr;
    });
    return;
  }
  buffers_ = std::move(buffers);
  buffers_->Ensure();
}

void ZOctreeNode::BuildBatches() {
  BuildBatches(nullptr);
  hasViewBox = false;
  ComputeViewBoxes();
}

void ZOctreeNode::BuildBatches(std::vector<uint8_t>* claimed) {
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
    if (claimed && ref.number >= 0) {
      const size_t n = static_cast<size_t>(ref.number);
      if (n >= claimed->size()) claimed->resize(n + 1, 0);
      if ((*claimed)[n]) continue;  // an earlier leaf draws it
      (*claimed)[n] = 1;
    }

    // The last matching batch, or the first normal-mapped one for a
    // normal-mapped face. Sidedness is part of the match: a two-sided face
    // must not be culled with a one-sided one. The other flags take no part.
    ZOctreeBatch* batch = nullptr;
    for (ZOctreeBatch& b : batches) {
      if (!SameMaterial(b, f) || b.twoSided != f.twoSided) continue;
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

void ZOctreeNode::ComputeViewBoxes() {
  hasViewBox = false;
  auto grow = [this](const ZVec3& lo, const ZVec3& hi) {
    if (!hasViewBox) {
      viewMin = lo;
      viewMax = hi;
      hasViewBox = true;
      return;
    }
    viewMin = ZVec3(std::min(viewMin.x, lo.x), std::min(viewMin.y, lo.y), std::min(viewMin.z, lo.z));
    viewMax = ZVec3(std::max(viewMax.x, hi.x), std::max(viewMax.y, hi.y), std::max(viewMax.z, hi.z));
  };
  if (hasChildren) {
    for (ZOctreeNode* child : children) {
      if (!child) continue;
      child->ComputeViewBoxes();
      if (child->hasViewBox) grow(child->viewMin, child->viewMax);
    }
    return;
  }
  // A leaf's box is that of the faces it draws: they may reach beyond its
  // cube, and a cube without them has nothing to show.
  for (const ZOctreeVertex& v : vertices) {
    const ZVec3 p(v.x, v.y, v.z);
    grow(p, p);
  }
}

namespace {

// The box test of the frustum: false only when all eight corners lie
// outside one plane (touching from outside counts as outside).
bool BoxInView(const ZFrustum& frustum, const ZVec3& lo, const ZVec3& hi) {
  for (int i = 0; i < ZFrustum::kPlaneCount; ++i) {
    bool anyInside = false;
    for (int c = 0; c < 8 && !anyInside; ++c) {
      const float x = (c & 1) ? hi.x : lo.x;
      const float y = (c & 2) ? hi.y : lo.y;
      const float z = (c & 4) ? hi.z : lo.z;
      if (frustum.Distance(i, x, y, z) > 0.0f) anyInside = true;
    }
    if (!anyInside) return false;
  }
  return true;
}

}  // namespace

void ZOctreeNode::CollectVisible(const ZOctreeNode* node, const ZFrustum& frustum, ZOctreeRenderList& list) {
  // A node without a view box draws nothing.
  if (!node || !node->hasViewBox) return;
  if (!BoxInView(frustum, node->viewMin, node->viewMax)) return;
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

// ---- Buffer objects ---------------------------------------------------------

namespace {

bool BufferEntryPointsLoaded() {
  return glGenBuffers && glBindBuffer && glBufferData && glBufferSubData && glDeleteBuffers &&
         glGetBufferParameteriv;
}

}  // namespace

bool ZOctreeBuffers::Ensure() {
  void* current = plat::CurrentGlContext();
  if (!current) return false;
  if (current == context_) return vertexBuffer_ != 0;
  // Made in another context: not ours to delete from this one.
  if (context_) {
    vertexBuffer_ = indexBuffer_ = 0;
    context_ = nullptr;
  }
  context_ = current;  // tried here, whatever comes of it
  return Upload();
}

bool ZOctreeBuffers::Upload() {
  if (!root_ || !BufferEntryPointsLoaded()) return false;
  size_t vertexTotal = 0, indexTotal = 0;
  ForEachLeaf(root_, [&](const ZOctreeNode& leaf) {
    vertexTotal += leaf.vertices.size();
    for (const ZOctreeBatch& b : leaf.batches) indexTotal += b.indices.size();
  });
  if (vertexTotal == 0 || indexTotal == 0) return false;

  GLuint names[2] = {0, 0};
  glGenBuffers(2, names);
  vertexBuffer_ = names[0];
  indexBuffer_ = names[1];
  const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(vertexTotal * sizeof(ZOctreeVertex));
  const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(indexTotal * sizeof(uint32_t));
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STATIC_DRAW);
  ForEachLeaf(root_, [](const ZOctreeNode& leaf) {
    if (leaf.vertices.empty()) return;
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(leaf.firstVertex) * sizeof(ZOctreeVertex),
                    static_cast<GLsizeiptr>(leaf.vertices.size() * sizeof(ZOctreeVertex)), leaf.vertices.data());
  });
  // Each batch's indices where the build placed them, numbering the
  // vertices over the whole tree.
  std::vector<uint32_t> indices(indexTotal);
  ForEachLeaf(root_, [&indices](const ZOctreeNode& leaf) {
    for (const ZOctreeBatch& b : leaf.batches) {
      uint32_t* out = indices.data() + b.firstIndex;
      for (uint32_t i : b.indices) *out++ = leaf.firstVertex + i;
    }
  });
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices.data(), GL_STATIC_DRAW);
  // Out of memory leaves a buffer without its storage: then the arrays.
  const bool whole = Holds(GL_ARRAY_BUFFER, vertexBytes) && Holds(GL_ELEMENT_ARRAY_BUFFER, indexBytes);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (!whole) {
    Release();
    context_ = plat::CurrentGlContext();  // tried, and failed, here
    return false;
  }
  return true;
}

bool ZOctreeBuffers::Holds(uint32_t target, int64_t bytes) {
  // A call the context refuses leaves the size unknown: not taken.
  if (GLEW_VERSION_3_2 && glGetBufferParameteri64v) {
    GLint64 size = -1;
    glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
    return size == bytes;
  }
  // Drivers truncate or clamp a size the 32-bit query cannot hold.
  if (bytes > INT32_MAX || !glGetBufferParameteriv) return false;
  GLint size = -1;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  return size == bytes;
}

void ZOctreeBuffers::Release() {
  if ((vertexBuffer_ || indexBuffer_) && context_ && context_ == plat::CurrentGlContext() && glDeleteBuffers) {
    const GLuint names[2] = {vertexBuffer_, indexBuffer_};
    glDeleteBuffers(2, names);
  }
  vertexBuffer_ = indexBuffer_ = 0;
  context_ = nullptr;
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
  drawCalls_ = 0;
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

// The state one draw of a list works in. Every state goes through the cache:
// the loops below ask for a state wherever they need it, and only changes
// reach GL.
class ListDrawer {
 public:
  ListDrawer(ZEngine* e, bool transparentList, bool cacheState, int32_t& drawCalls)
      : drawCalls_(drawCalls),
        transparent_(transparentList),
        shaders_(e && e->shadersAvailable && e->shaderManager),
        programs_(shaders_ ? e->shaderManager : nullptr),
        state_(programs_, cacheState) {
    normalMap_ = programs_ && programs_->HasShader(kNormalMap);
    specularMap_ = programs_ && programs_->HasShader(kNormalMapSpecular);
    lights_ = (e && e->world && e->world->lightManager) ? e->world->lightManager->GetLightCount() : 0;
    tangents_ = shaders_ && glVertexAttribPointerARB && glEnableVertexAttribArrayARB && glDisableVertexAttribArrayARB;
    multiDraw_ = glMultiDrawElements != nullptr;
  }

  void Draw(std::vector<ZOctreeBatch*>& list);

 private:
  bool SpecularPath(const ZOctreeBatch& b) const { return specularMap_ && b.specularMapped && b.normalMapped; }
  bool NormalPath(const ZOctreeBatch& b) const { return !SpecularPath(b) && normalMap_ && b.normalMapped; }
  void BlendState(const ZOctreeBatch& b);
  void GroupState(const ZOctreeBatch& b);
  void PlainState(const ZOctreeBatch& b);
  void DrawBatch(ZOctreeBatch& b);
  // Points the arrays at the batch's vertices: the tree's buffer once, or
  // the leaf's own array when it changes.
  void Arrays(const ZOctreeBatch& b);
  void DrawElements(const ZOctreeBatch& b);
  // Whether `b` can be drawn in the call the pending batches wait for.
  bool JoinsPending(const ZOctreeBatch& b) const;
  void AddPending(const ZOctreeBatch& b);
  void FlushPending();

  int32_t& drawCalls_;
  bool transparent_;
  bool shaders_;
  ZShaderManager* programs_;
  ZGlStateCache state_;
  bool normalMap_ = false;
  bool specularMap_ = false;
  int lights_ = 0;
  int32_t diffuse_ = -2, normal_ = -2, specular_ = -2;
  // A program, or the per-light passes' blending, is in force: a plain
  // batch must first set its own state.
  bool programState_ = false;
  // Where the arrays point: a tree's buffers, or a leaf's array.
  const ZOctreeBuffers* boundBuffers_ = nullptr;
  const ZOctreeVertex* boundArray_ = nullptr;
  bool anyBuffer_ = false;
  // The programs' tangent attribute can be pointed at.
  bool tangents_ = false;
  // Plain batches drawn from the buffers wait here for the next state
  // change, to go in one call (their counts and index offsets).
  bool multiDraw_ = false;
  const ZOctreeBatch* pendingFirst_ = nullptr;
  std::vector<GLsizei> pendingCounts_;
  std::vector<const void*> pendingOffsets_;
};

void ListDrawer::BlendState(const ZOctreeBatch& b) {
  if (transparent_) {
    state_.Blend(true);
    state_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state_.AlphaTest(true);
    state_.AlphaGreater(b.translucentMaterial ? 0.0f : 0.9f);
  } else {
    state_.Blend(false);
    state_.AlphaTest(false);
  }
}

void ListDrawer::PlainState(const ZOctreeBatch& b) {
  state_.UseProgram(kFixedFunction, 0);
  programState_ = false;
  // A program's texture binds leave unit 1 active: texturing goes on
  // unit 0 only.
  if (shaders_) state_.ActiveUnit(0);
  if (b.textured) {
    state_.Texturing(true);
    state_.ModulateTexture();
    BlendState(b);
    state_.BindTexture(TextureName(b.diffuseTexture));
  } else {
    state_.Texturing(false);
    // Drawn without blending.
    state_.Blend(false);
    state_.AlphaTest(false);
  }
}

void ListDrawer::GroupState(const ZOctreeBatch& b) {
  if (shaders_) {
    state_.ActiveUnit(2);
    state_.Texturing(false);
    state_.ActiveUnit(1);
    state_.Texturing(false);
    state_.ActiveUnit(0);
  }
  if (SpecularPath(b) || NormalPath(b)) {
    state_.Texturing(true);
    state_.ModulateTexture();
    BlendState(b);
    if (SpecularPath(b)) {
      state_.UseProgram(kNormalMapSpecular, 0);
      state_.ProgramTextures3(TextureName(b.diffuseTexture), TextureName(b.normalTexture),
                              TextureName(b.specularTexture));
    } else {
      state_.UseProgram(kNormalMap, 0);
      state_.ProgramTextures2(TextureName(b.diffuseTexture), TextureName(b.normalTexture));
    }
    programState_ = true;
  } else if (b.textured) {
    PlainState(b);
  } else {
    state_.UseProgram(kFixedFunction, 0);
    programState_ = false;
    state_.Texturing(false);
  }
}

void ListDrawer::Arrays(const ZOctreeBatch& b) {
  constexpr GLsizei kStride = sizeof(ZOctreeVertex);
  ZOctreeBuffers* buffers = b.buffers;
  if (buffers && buffers == boundBuffers_) return;
  if (buffers && buffers->Ensure()) {
    boundBuffers_ = buffers;
    boundArray_ = nullptr;
    anyBuffer_ = true;
    glBindBuffer(GL_ARRAY_BUFFER, buffers->VertexBuffer());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->IndexBuffer());
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glVertexPointer(3, GL_FLOAT, kStride, at(offsetof(ZOctreeVertex, x)));
    glColorPointer(4, GL_FLOAT, kStride, at(offsetof(ZOctreeVertex, r)));
    glNormalPointer(GL_FLOAT, kStride, at(offsetof(ZOctreeVertex, nx)));
    glTexCoordPointer(2, GL_FLOAT, kStride, at(offsetof(ZOctreeVertex, u)));
    if (tangents_) glVertexAttribPointerARB(1, 3, GL_FLOAT, GL_FALSE, kStride, at(offsetof(ZOctreeVertex, tx)));
    return;
  }
  if (boundBuffers_) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    boundBuffers_ = nullptr;
  }
  if (boundArray_ == b.vertices) return;
  const ZOctreeVertex* v = b.vertices;
  boundArray_ = v;
  glVertexPointer(3, GL_FLOAT, kStride, &v->x);
  glColorPointer(4, GL_FLOAT, kStride, &v->r);
  glNormalPointer(GL_FLOAT, kStride, &v->nx);
  glTexCoordPointer(2, GL_FLOAT, kStride, &v->u);
  if (tangents_) glVertexAttribPointerARB(1, 3, GL_FLOAT, GL_FALSE, kStride, &v->tx);
}

void ListDrawer::DrawElements(const ZOctreeBatch& b) {
  const GLsizei count = static_cast<GLsizei>(b.indices.size());
  ++drawCalls_;
  if (boundBuffers_)
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<size_t>(b.firstIndex) * sizeof(uint32_t)));
  else
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, b.indices.data());
}

bool ListDrawer::JoinsPending(const ZOctreeBatch& b) const {
  if (pendingCounts_.empty() || programState_ || SpecularPath(b) || NormalPath(b)) return false;
  const ZOctreeBatch& p = *pendingFirst_;
  return b.buffers == boundBuffers_ && b.twoSided == p.twoSided && b.shininess == p.shininess &&
         std::equal(b.specular, b.specular + 4, p.specular);
}

void ListDrawer::AddPending(const ZOctreeBatch& b) {
  const GLsizei count = static_cast<GLsizei>(b.indices.size());
  const size_t offset = static_cast<size_t>(b.firstIndex) * sizeof(uint32_t);
  // A batch that follows the last one in the index buffer lengthens it.
  if (!pendingCounts_.empty() &&
      reinterpret_cast<size_t>(pendingOffsets_.back()) + static_cast<size_t>(pendingCounts_.back()) * sizeof(uint32_t) ==
          offset &&
      pendingCounts_.back() <= INT32_MAX - count) {
    pendingCounts_.back() += count;
    return;
  }
  pendingCounts_.push_back(count);
  pendingOffsets_.push_back(reinterpret_cast<const void*>(offset));
}

void ListDrawer::FlushPending() {
  if (pendingCounts_.empty()) return;
  ++drawCalls_;
  if (pendingCounts_.size() == 1)
    glDrawElements(GL_TRIANGLES, pendingCounts_[0], GL_UNSIGNED_INT, pendingOffsets_[0]);
  else
    glMultiDrawElements(GL_TRIANGLES, pendingCounts_.data(), GL_UNSIGNED_INT, pendingOffsets_.data(),
                        static_cast<GLsizei>(pendingCounts_.size()));
  pendingCounts_.clear();
  pendingOffsets_.clear();
  pendingFirst_ = nullptr;
}

void ListDrawer::DrawBatch(ZOctreeBatch& b) {
  // Plain batches of one state in a row (a texture group's batches from
  // leaf after leaf) go to GL in one call.
  if (JoinsPending(b)) {
    AddPending(b);
    return;
  }
  FlushPending();
  state_.CullFace(!b.twoSided);
  state_.Material(b.shininess, b.specular);
  Arrays(b);
  const bool specular = SpecularPath(b);
  if (specular || NormalPath(b)) {
    if (tangents_) state_.TangentArray(true);
    if (!transparent_) state_.ModulateTexture();
    state_.Blend(true);
    for (int k = 0; k < lights_; ++k) {
      // The first light lays the depth; each further light adds its share
      // on exactly those pixels.
      state_.DepthFunc(k == 0 ? GL_LEQUAL : GL_EQUAL);
      if (transparent_)
        state_.BlendFunc(GL_SRC_ALPHA, k == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
      else
        state_.BlendFunc(GL_ONE, k == 0 ? GL_ZERO : GL_ONE);
      // The hand-over is asked for every pass: the two programs share the
      // texture units but not their samplers, so what one program was
      // given says nothing of the other. The cache skips it when this
      // program already has these textures.
      if (specular) {
        state_.UseProgram(kNormalMapSpecular, k);
        state_.ProgramTextures3(TextureName(b.diffuseTexture), TextureName(b.normalTexture),
                                TextureName(b.specularTexture));
      } else {
        state_.UseProgram(kNormalMap, k);
        state_.ProgramTextures2(TextureName(b.diffuseTexture), TextureName(b.normalTexture));
      }
      DrawElements(b);
    }
    state_.DepthFunc(GL_LESS);
    programState_ = true;
  } else {
    // A plain batch in a group whose state a normal-mapped batch set (or
    // drawn after one): the program and its additive blending would draw it.
    if (programState_) PlainState(b);
    if (tangents_) state_.TangentArray(false);
    if (boundBuffers_ && multiDraw_) {
      pendingFirst_ = &b;
      AddPending(b);
    } else {
      DrawElements(b);
    }
  }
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
    FlushPending();
    // The group's end: what the next group does not set itself is off.
    state_.BlendFunc(GL_ONE, GL_ZERO);
    if (shaders_) state_.ActiveUnit(0);
    state_.Texturing(false);
    state_.Blend(false);
    state_.AlphaTest(false);
    // A batch listed twice would never be counted as all drawn.
    if (drawnCount == before) break;
  }
  if (anyBuffer_) {
    // The other drawing code points its arrays into client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (tangents_) state_.TangentArray(false);
  if (shaders_) {
    state_.ActiveUnit(1);
    state_.Texturing(false);
    state_.ActiveUnit(0);
  }
  state_.Texturing(false);
  state_.Blend(false);
  state_.AlphaTest(false);
  state_.UseProgram(kFixedFunction, 0);
}

}  // namespace

void ZOctreeRenderList::DrawList(std::vector<ZOctreeBatch*>& list, bool transparentList) {
  // Nothing to draw makes no GL call (the world's tests render without a
  // context).
  if (list.empty()) return;
  ListDrawer(engine_, transparentList, cacheState, drawCalls_).Draw(list);
}
