#include "render/bsp.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "core/engine.h"
#include "foundation/math/plane.h"
#include "core/world.h"
#include "model/model.h"
#include "render/gl_state_cache.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"

namespace {

constexpr ZStringView kFixedFunction = u"fixedfunction";
constexpr ZStringView kNormalMap = u"normalmap_single";
constexpr float kOnPlane = 0.01f;

// A record the tree can cut and draw: every corner has a position, a normal
// and texture coordinates.
bool Complete(const ZFaceRecord& f) {
  for (int k = 0; k < 3; ++k)
    if (!f.positions[k] || !f.normals[k] || !f.texCoords[k]) return false;
  return true;
}

GLuint TextureName(int32_t id) { return id < 0 ? 0u : static_cast<GLuint>(id); }

}  // namespace

ZBspNode::~ZBspNode() { DestroyBspNode(this); }

namespace {

// A node's splitter and the polygons chained to it.
void DeletePolygons(ZBspPolygon* polygon) {
  while (polygon) delete std::exchange(polygon, polygon->next);
}

}  // namespace

void DestroyBspNode(ZBspNode* node) {
  if (!node) return;
  // The children are detached before they are deleted, so each destructor
  // finds nothing left to walk.
  std::vector<ZBspNode*> pending;
  auto detach = [&pending](ZBspNode* n) {
    if (n->front) pending.push_back(std::exchange(n->front, nullptr));
    if (n->back) pending.push_back(std::exchange(n->back, nullptr));
  };
  detach(node);
  DeletePolygons(std::exchange(node->polygon, nullptr));
  while (!pending.empty()) {
    ZBspNode* n = pending.back();
    pending.pop_back();
    detach(n);
    delete n;  // its destructor deletes its polygons
  }
}

ZBspTree::ZBspTree(ZEngine* engine) : engine_(engine) {}

ZBspTree::~ZBspTree() {
  // Polygons of a list that was never built belong to nobody else.
  if (!root_) {
    while (head_) delete std::exchange(head_, head_->next);
  }
}

void ZBspTree::AppendPolygon(ZBspPolygon* polygon) {
  polygon->next = nullptr;
  if (tail_)
    tail_->next = polygon;
  else
    head_ = polygon;
  tail_ = polygon;
}

void ZBspTree::AddObjectPolygons(std::vector<ZObject*> objects) {
  // An object on the list twice (it met both registration rules) gives its
  // faces once.
  std::unordered_set<const ZObject*> taken;
  int32_t count = 0;
  for (ZObject* object : objects) {
    if (!object || !taken.insert(object).second) continue;
    // The polygons point at the object's records: it keeps them.
    const std::vector<ZFaceRecord>& records = object->KeepFaceRecords();
    const int32_t faces = std::min<int64_t>(object->faceCount, static_cast<int64_t>(records.size()));
    for (size_t g = 0; g < object->groups.size(); ++g) {
      const ZMaterialGroup& group = object->groups[g];
      if (!group.translucentMaterial) continue;
      const int32_t first = std::max(group.firstFace, 0);
      const int64_t end = std::min<int64_t>(static_cast<int64_t>(group.firstFace) + group.faceCount, faces);
      for (int64_t f = first; f < end; ++f) {
        const ZFaceRecord& record = records[static_cast<size_t>(f)];
        if (!Complete(record)) continue;
        const ZVec3& a = *record.positions[0];
        const ZVec3& b = *record.positions[1];
        const ZVec3& c = *record.positions[2];
        auto* polygon = new ZBspPolygon;
        polygon->object = object;
        polygon->normal = CrossProduct(b - a, c - a).Normalize();
        polygon->face = &record;
        AppendPolygon(polygon);
        ++count;
      }
    }
  }
  polygonCount_ += count;
  const size_t entries = static_cast<size_t>(polygonCount_) * 2;
  newPositions_.assign(entries, ZVec3());
  newNormals_.assign(entries, ZVec3());
  newTexCoords_.assign(entries, ZTexCoord());
  newTangents_.assign(entries, ZVec3());
  faceStore_.assign(static_cast<size_t>(polygonCount_) * 3, ZFaceRecord());
}

void ZBspTree::Build(ZBspNode* root) {
  if (!root) return;
  root_ = root;
  BuildNode(root, head_);
}

ZBspPolygon* ZBspTree::ChooseSplitter(ZBspPolygon* list, bool& parallelRun) {
  parallelRun = false;
  // Faces this close to parallel keep their order along the normal.
  constexpr float kParallel = 0.9999f;
  const ZVec3 n = list->normal;
  // Counted until the run is known to be long.
  int64_t parallel = 0;
  for (const ZBspPolygon* p = list; p && parallel <= kParallelRun; p = p->next) {
    ++buildWork_;
    if (std::fabs(DotProduct(p->normal, n)) >= kParallel) ++parallel;
  }
  if (parallel <= kParallelRun) return list;
  // The median distance along the normal halves the run on either side.
  std::vector<float> distances;
  for (const ZBspPolygon* p = list; p; p = p->next) {
    ++buildWork_;
    if (std::fabs(DotProduct(p->normal, n)) >= kParallel) distances.push_back(DotProduct(*p->face->positions[0], n));
  }
  std::vector<float> sorted = distances;
  auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  const float median = *middle;
  parallelRun = true;
  size_t i = 0;
  for (ZBspPolygon* p = list; p; p = p->next) {
    if (std::fabs(DotProduct(p->normal, n)) < kParallel) continue;
    if (distances[i++] == median) return p;
  }
  return list;
}

void ZBspTree::BuildNode(ZBspNode* node, ZBspPolygon* list) {
  if (polygonCount_ == 0 || !node || !list) return;
  // Depth first, front before back, as a recursion would go: the split
  // count is shared, so the order decides which faces are still cut. A
  // stack instead of a recursion: parallel faces can make the tree deep.
  std::vector<std::pair<ZBspNode*, ZBspPolygon*>> work;
  work.emplace_back(node, list);
  while (!work.empty()) {
    auto [n, polygons] = work.back();
    work.pop_back();
    bool parallelRun = false;
    ZBspPolygon* splitter = ChooseSplitter(polygons, parallelRun);
    n->polygon = splitter;
    // The splitter starts the chain of the polygons kept with it (in list
    // order); where it stood, the walk goes on with what followed it.
    ZBspPolygon* afterSplitter = std::exchange(splitter->next, nullptr);
    ZBspPolygon* keptTail = splitter;
    ZBspPolygon* front = nullptr;
    ZBspPolygon* back = nullptr;
    auto push = [](ZBspPolygon*& head, ZBspPolygon* p) {
      p->next = head;
      head = p;
    };
    for (ZBspPolygon* p = polygons; p;) {
      if (p == splitter) {
        p = afterSplitter;
        continue;
      }
      ZBspPolygon* following = p->next;
      ++buildWork_;
      bool inPlane = false;
      const int side = Classify(*splitter, *p, splitCount_ < polygonCount_, &inPlane);
      if (parallelRun && inPlane) {
        keptTail->next = p;
        keptTail = p;
      } else if (side == 0) {
        push(front, p);
      } else if (side == 1) {
        push(back, p);
      } else {
        ZBspPolygon* pieces[3] = {nullptr, nullptr, nullptr};
        int sides[3] = {0, 0, 0};
        if (SplitPolygon(*splitter, *p, pieces, sides)) {
          ++splitCount_;
          delete p;
          for (int i = 0; i < 3; ++i) push(sides[i] == 0 ? front : back, pieces[i]);
        } else {
          push(sides[0] == 0 || sides[0] == 2 ? front : back, p);
        }
      }
      p = following;
    }
    keptTail->next = nullptr;
    if (back) {
      n->back = new ZBspNode(engine_);
      work.emplace_back(n->back, back);
    }
    if (front) {
      n->front = new ZBspNode(engine_);
      work.emplace_back(n->front, front);
    }
  }
}

int ZBspTree::ClassifyPolygon(const ZBspPolygon& splitter, ZBspPolygon& p, bool splittingAllowed) {
  return Classify(splitter, p, splittingAllowed, nullptr);
}

int ZBspTree::Classify(const ZBspPolygon& splitter, ZBspPolygon& p, bool splittingAllowed, bool* inPlane) {
  const ZVec3& origin = *splitter.face->positions[0];
  float d[3];
  int fronts = 0, backs = 0, on = 0;
  for (int i = 0; i < 3; ++i) {
    d[i] = DotProduct(*p.face->positions[i] - origin, splitter.normal);
    if (d[i] > kOnPlane) {
      ++fronts;
    } else if (d[i] < -kOnPlane) {
      ++backs;
    } else {
      ++on;
      p.onPlane = 1;
    }
  }
  if (inPlane) *inPlane = on == 3;
  if (splittingAllowed) {
    if (on == 3) return 0;
    if (fronts == 0) return 1;
    if (backs > 0) return 2;
    return 0;
  }
  if (fronts == 3) return 0;
  if (backs == 3) return 1;
  int farthest = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(d[i]) > std::fabs(d[farthest])) farthest = i;
  return d[farthest] > 0.0f ? 0 : 1;
}

float ZBspTree::IntersectEdge(const ZPlane& plane, const ZVec3& a, const ZVec3& b, ZVec3& point) {
  const ZVec3 edge = b - a;
  const float denominator = DotProduct(plane.normal, edge);
  if (std::fabs(denominator) < 1e-7f) return -1.0e9f;
  const float t = static_cast<float>(-(DotProduct(plane.normal, a) + plane.d) / denominator);
  point = a + edge * t;
  return t;
}

int ZBspTree::SideOfPoint(const ZBspPolygon& polygon, const ZVec3& point) {
  return DotProduct(point - *polygon.face->positions[0], polygon.normal) > 0.0f ? 0 : 1;
}

bool ZBspTree::SplitPolygon(const ZBspPolygon& splitter, const ZBspPolygon& p, ZBspPolygon* pieces[3],
                            int sides[3]) {
  const ZFaceRecord& f = *p.face;
  const ZPlane plane =
      ZPlane::FromPoints(*splitter.face->positions[0], *splitter.face->positions[1], *splitter.face->positions[2]);
  ZVec3 crossing[3];
  float t[3];
  bool cut[3];
  int cuts = 0;
  for (int e = 0; e < 3; ++e) {
    t[e] = IntersectEdge(plane, *f.positions[e], *f.positions[(e + 1) % 3], crossing[e]);
    cut[e] = t[e] >= 0.0f && t[e] <= 1.0f;
    if (cut[e]) ++cuts;
  }
  // The arrays hold exactly one split per polygon; never write past them.
  const bool room = static_cast<size_t>(newVertexCount_) + 2 <= newPositions_.size() &&
                    static_cast<size_t>(newFaceCount_) + 3 <= faceStore_.size();
  if (cuts < 2 || !room) {
    sides[0] = ClassifyPolygon(splitter, const_cast<ZBspPolygon&>(p), true);
    return false;
  }

  // Corners 0..2 are p's A, B, C; 3 and 4 the new corners N1, N2, each on
  // an edge (numbered by its start corner).
  int lone, edge1, edge2;
  static constexpr int kPieces[3][3][3] = {
      {{3, 1, 4}, {0, 3, 4}, {0, 4, 2}},  // e0 and e1 cut: B alone
      {{3, 2, 4}, {3, 4, 0}, {3, 0, 1}},  // e1 and e2 cut: C alone
      {{0, 4, 3}, {4, 2, 3}, {4, 1, 2}},  // e2 and e0 cut: A alone
  };
  int which;
  if (cut[0] && cut[1]) {
    which = 0, lone = 1, edge1 = 0, edge2 = 1;
  } else if (cut[1] && cut[2]) {
    which = 1, lone = 2, edge1 = 1, edge2 = 2;
  } else {
    which = 2, lone = 0, edge1 = 2, edge2 = 0;
  }

  const bool tangents = !p.object->currentTangents.empty() && f.tangents[0] && f.tangents[1] && f.tangents[2];
  const int32_t slot[2] = {newVertexCount_, newVertexCount_ + 1};
  const int edges[2] = {edge1, edge2};
  for (int j = 0; j < 2; ++j) {
    const int e = edges[j], s = e, en = (e + 1) % 3;
    const float te = t[e];
    const size_t at = static_cast<size_t>(slot[j]);
    newPositions_[at] = crossing[e];
    newNormals_[at] = *f.normals[s] + (*f.normals[en] - *f.normals[s]) * te;
    newTexCoords_[at].u = f.texCoords[s]->u + (f.texCoords[en]->u - f.texCoords[s]->u) * te;
    newTexCoords_[at].v = f.texCoords[s]->v + (f.texCoords[en]->v - f.texCoords[s]->v) * te;
    if (tangents) newTangents_[at] = *f.tangents[s] + (*f.tangents[en] - *f.tangents[s]) * te;
  }

  for (int i = 0; i < 3; ++i) {
    ZFaceRecord& r = faceStore_[static_cast<size_t>(newFaceCount_ + i)];
    r = f;  // flags, textures, colours in corner order, specular, shininess
    for (int k = 0; k < 3; ++k) {
      const int c = kPieces[which][i][k];
      if (c < 3) {
        r.positions[k] = f.positions[c];
        r.normals[k] = f.normals[c];
        r.texCoords[k] = f.texCoords[c];
        r.tangents[k] = f.tangents[c];
      } else {
        const size_t at = static_cast<size_t>(slot[c - 3]);
        r.positions[k] = &newPositions_[at];
        r.normals[k] = &newNormals_[at];
        r.texCoords[k] = &newTexCoords_[at];
        r.tangents[k] = tangents ? &newTangents_[at] : nullptr;
      }
    }
    auto* piece = new ZBspPolygon;
    piece->object = p.object;
    piece->normal = p.normal;
    piece->onPlane = p.onPlane;
    piece->face = &r;
    pieces[i] = piece;
  }
  sides[0] = SideOfPoint(splitter, *f.positions[lone]);
  sides[1] = sides[2] = sides[0] == 0 ? 1 : 0;
  newVertexCount_ += 2;
  newFaceCount_ += 3;
  return true;
}

void ZBspTree::Walk(const ZBspNode* node, const ZVec3& eye,
                    const std::function<void(const ZBspPolygon&)>& visit) const {
  if (polygonCount_ == 0 || !node) return;
  // Each entry is a subtree still to walk or a polygon to visit next.
  std::vector<std::pair<const ZBspNode*, const ZBspPolygon*>> stack;
  stack.emplace_back(node, nullptr);
  while (!stack.empty()) {
    const auto [n, polygon] = stack.back();
    stack.pop_back();
    if (polygon) {
      visit(*polygon);
      continue;
    }
    if (!n->polygon) continue;
    // The eye in front: the back subtree is the far one.
    const bool eyeInFront = SideOfPoint(*n->polygon, eye) == 0;
    const ZBspNode* nearSide = eyeInFront ? n->front : n->back;
    const ZBspNode* farSide = eyeInFront ? n->back : n->front;
    if (nearSide) stack.emplace_back(nearSide, nullptr);
    // The node's polygons: the splitter first from in front, last from
    // behind (as the polygons of a plane came out of the front list).
    const size_t at = stack.size();
    for (const ZBspPolygon* p = n->polygon; p; p = p->next) stack.emplace_back(nullptr, p);
    if (eyeInFront) std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    if (farSide) stack.emplace_back(farSide, nullptr);
  }
}

void ZBspTree::Draw(ZBspNode* root, const ZVec3& eye) { DrawNode(root, eye); }

void ZBspTree::DrawNode(const ZBspNode* node, const ZVec3& eye) {
  frame_.clear();
  runs_.clear();
  ZEngine* e = engine_;
  normalProgram_ = e && e->shadersAvailable && e->shaderManager && e->shaderManager->HasShader(kNormalMap);
  lights_ = (e && e->world && e->world->lightManager) ? e->world->lightManager->GetLightCount() : 0;
  Walk(node, eye, [this](const ZBspPolygon& polygon) { Append(polygon); });
  DrawFrame();
}

void ZBspTree::DrawPolygon(const ZBspPolygon& polygon) {
  frame_.clear();
  runs_.clear();
  ZEngine* e = engine_;
  normalProgram_ = e && e->shadersAvailable && e->shaderManager && e->shaderManager->HasShader(kNormalMap);
  lights_ = (e && e->world && e->world->lightManager) ? e->world->lightManager->GetLightCount() : 0;
  Append(polygon);
  DrawFrame();
}

void ZBspTree::Append(const ZBspPolygon& polygon) {
  const ZObject* o = polygon.object;
  const ZFaceRecord* f = polygon.face;
  if (!o || !f || o->culled) return;
  if (engine_) ++engine_->triangleCount;

  Run run;
  run.normalize = o->nonUnitScale || polygon.onPlane;
  run.twoSided = f->twoSided != 0;
  const bool tangents = !o->currentTangents.empty();
  run.normalPath = normalProgram_ && f->normalMapped && tangents;
  run.shininess = f->shininess;
  std::copy(f->specular, f->specular + 4, run.specular);
  run.diffuse = f->diffuseTexture;
  run.normal = run.normalPath ? f->normalTexture : 0;

  const bool plainColour = o->colourVertexCount <= 0 && o->alphaCount <= 0;
  const uint8_t grey = o->ownerModel && o->ownerModel->dimmed ? 105 : 255;
  run.first = static_cast<int32_t>(frame_.size());
  for (int c = 0; c < 3; ++c) {
    FrameVertex v{};
    const ZTexCoord& uv = *f->texCoords[c];
    v.u = uv.u;
    v.v = uv.v;
    if (plainColour) {
      v.r = v.g = v.b = grey;
      v.a = 255;
    } else {
      v.r = f->colours[c].r;
      v.g = f->colours[c].g;
      v.b = f->colours[c].b;
      v.a = static_cast<uint8_t>(std::clamp(f->alphas[c], 0, 255));
    }
    const ZVec3& n = *f->normals[c];
    v.nx = n.x;
    v.ny = n.y;
    v.nz = n.z;
    const ZVec3& p = *f->positions[c];
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    if (tangents && f->tangents[c]) {
      const ZVec3& t = *f->tangents[c];
      v.tx = t.x;
      v.ty = t.y;
      v.tz = t.z;
    }
    frame_.push_back(v);
  }
  run.count = 3;

  // One call for a run of faces that share every state. Faces lit in
  // several passes stay apart: each face takes all its passes before the
  // next one is blended over it.
  if (!runs_.empty()) {
    Run& last = runs_.back();
    // Renormalising leaves a unit normal as it is: a run renormalises when
    // any of its faces needs it (a split piece, a scaled object).
    const bool sameState = last.twoSided == run.twoSided &&
                           last.normalPath == run.normalPath && last.shininess == run.shininess &&
                           std::equal(run.specular, run.specular + 4, last.specular) &&
                           last.diffuse == run.diffuse && last.normal == run.normal;
    if (sameState && !(run.normalPath && lights_ > 1)) {
      last.count += 3;
      last.normalize = last.normalize || run.normalize;
      return;
    }
  }
  runs_.push_back(run);
}

void ZBspTree::DrawFrame() {
  drawCalls_ = 0;
  if (runs_.empty()) return;
  ZEngine* e = engine_;
  const bool shaders = e && e->shadersAvailable && e->shaderManager;
  ZShaderManager* programs = shaders ? e->shaderManager : nullptr;
  const bool tangents = shaders && glVertexAttribPointerARB && glEnableVertexAttribArrayARB &&
                        glDisableVertexAttribArrayARB;
  ZGlStateCache state(programs, cacheState);

  // The frame's array lives in client memory.
  if (glBindBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  constexpr GLsizei kStride = sizeof(FrameVertex);
  const FrameVertex* v = frame_.data();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, kStride, &v->x);
  glNormalPointer(GL_FLOAT, kStride, &v->nx);
  glTexCoordPointer(2, GL_FLOAT, kStride, &v->u);
  glColorPointer(4, GL_UNSIGNED_BYTE, kStride, &v->r);
  if (tangents) glVertexAttribPointerARB(1, 3, GL_FLOAT, GL_FALSE, kStride, &v->tx);
  state.AlphaTest(false);

  int normalize = -1;
  for (const Run& run : runs_) {
    if (normalize != (run.normalize ? 1 : 0) || !cacheState) {
      normalize = run.normalize ? 1 : 0;
      if (run.normalize)
        glEnable(GL_NORMALIZE);
      else
        glDisable(GL_NORMALIZE);
    }
    state.Material(run.shininess, run.specular);
    state.CullFace(!run.twoSided);
    if (!run.normalPath) state.UseProgram(kFixedFunction, 0);
    if (shaders) state.ActiveUnit(0);
    state.Texturing(true);
    if (!run.normalPath) state.BindTexture(TextureName(run.diffuse));
    state.ModulateTexture();
    state.Blend(true);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int passes = run.normalPath ? lights_ : 1;
    if (tangents) state.TangentArray(run.normalPath);
    for (int k = 0; k < passes; ++k) {
      if (run.normalPath) {
        state.DepthFunc(k == 0 ? GL_LEQUAL : GL_EQUAL);
        state.BlendFunc(GL_SRC_ALPHA, k == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        state.UseProgram(kNormalMap, k);
        state.ProgramTextures2(TextureName(run.diffuse), TextureName(run.normal));
      }
      glDrawArrays(GL_TRIANGLES, run.first, run.count);
      ++drawCalls_;
    }
    state.DepthFunc(GL_LESS);
  }

  glDisable(GL_NORMALIZE);
  state.BlendFunc(GL_ONE, GL_ZERO);
  if (tangents) state.TangentArray(false);
  if (shaders) {
    state.ActiveUnit(1);
    state.Texturing(false);
    state.ActiveUnit(0);
  }
  state.Texturing(false);
  state.Blend(false);
  state.AlphaTest(false);
  state.UseProgram(kFixedFunction, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  // The current colour is the last face's, as if it had been sent alone
  // (an array draw leaves it undefined).
  const FrameVertex& last = frame_.back();
  glColor4ub(last.r, last.g, last.b, last.a);
}
