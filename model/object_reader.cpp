// The object's blocks of a model file: vertex data, skin data, materials.
#include <cmath>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/model.h"
#include "model/object.h"
#include "model/value_cursor.h"

namespace {

// Used to turn the W_ANGLE and FRAME_ROTATION values from degrees into radians; 90 degrees becomes
// about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// Skin influences below this weight are dropped before a vertex's remaining weights are
// renormalised.
constexpr float kSkinWeightFloor = 0.03f;

// Two points count as the same only when all three axes differ by less than 0.0001.
bool Coincide(const ZVec3& a, const ZVec3& b) {
  return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f;
}

// Moves a point by d on each axis at once, so one call is enough to lift it past the Coincide
// tolerance of another point.
void Nudge(ZVec3& p, float d) {
  p.x += d;
  p.y += d;
  p.z += d;
}

// Runs of n values read straight into their final array. The binary form
// checks the run against the end once and takes its slots as they lie; the
// text form reads line by line, and so does a traced cursor, which notes
// every value.
constexpr size_t kSlot = ZValueCursor::kSlotUnits;

// Text mode and a traced cursor read one value at a time and stop at the first failure, which can
// leave part of out already written. Binary mode asks Slots for all 3n slots at once, gets null
// when they are not there, and then converts each slot's bits to an int32.
bool ReadRun(ZValueCursor& cursor, ZIndex3* out, size_t n) {
  if (!gBinaryValueMode || cursor.Traced()) {
    for (size_t i = 0; i < n; ++i)
      if (!cursor.Int3(out[i].v)) return false;
    return true;
  }
  const ZChar* p = cursor.Slots(3 * n);
  if (!p) return false;
  for (size_t i = 0; i < n; ++i, p += 3 * kSlot)
    for (size_t k = 0; k < 3; ++k) out[i].v[k] = static_cast<int32_t>(ZValueCursor::SlotBits(p + k * kSlot));
  return true;
}

// The same two paths as the index-triple form, with one slot per value.
bool ReadRun(ZValueCursor& cursor, int32_t* out, size_t n) {
  if (!gBinaryValueMode || cursor.Traced()) {
    for (size_t i = 0; i < n; ++i)
      if (!cursor.Int(out[i])) return false;
    return true;
  }
  const ZChar* p = cursor.Slots(n);
  if (!p) return false;
  for (size_t i = 0; i < n; ++i, p += kSlot) out[i] = static_cast<int32_t>(ZValueCursor::SlotBits(p));
  return true;
}

// Binary mode takes three float slots per point, in x, y, z order.
bool ReadRun(ZValueCursor& cursor, ZVec3* out, size_t n) {
  if (!gBinaryValueMode || cursor.Traced()) {
    for (size_t i = 0; i < n; ++i)
      if (!cursor.Vec3(out[i])) return false;
    return true;
  }
  const ZChar* p = cursor.Slots(3 * n);
  if (!p) return false;
  for (size_t i = 0; i < n; ++i, p += 3 * kSlot)
    out[i] = ZVec3(ZValueCursor::SlotFloat(p), ZValueCursor::SlotFloat(p + kSlot), ZValueCursor::SlotFloat(p + 2 * kSlot));
  return true;
}

// Two slots per coordinate pair, u first.
bool ReadRun(ZValueCursor& cursor, ZTexCoord* out, size_t n) {
  if (!gBinaryValueMode || cursor.Traced()) {
    for (size_t i = 0; i < n; ++i) {
      float uv[2] = {0.0f, 0.0f};
      if (!cursor.Vec2(uv)) return false;
      out[i].u = uv[0];
      out[i].v = uv[1];
    }
    return true;
  }
  const ZChar* p = cursor.Slots(2 * n);
  if (!p) return false;
  for (size_t i = 0; i < n; ++i, p += 2 * kSlot) {
    out[i].u = ZValueCursor::SlotFloat(p);
    out[i].v = ZValueCursor::SlotFloat(p + kSlot);
  }
  return true;
}

// Reads m int3 lines into a per-face list.
bool ReadIndexList(ZValueCursor& cursor, int32_t m, ZSharedArray<ZIndex3>& out) {
  // The list is sized to m before reading, so a short read leaves it at full size with the unread
  // entries as Reset left them.
  out.Reset(static_cast<size_t>(m));
  return ReadRun(cursor, out.data(), out.size());
}

bool ReadIntList(ZValueCursor& cursor, int32_t m, ZSharedArray<int32_t>& out) {
  out.Reset(static_cast<size_t>(m));
  return ReadRun(cursor, out.data(), out.size());
}

// Every corner must lie in [0, limit). An empty list passes.
bool IndicesBelow(const ZSharedArray<ZIndex3>& list, int32_t limit) {
  for (size_t i = 0; i < list.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (list[i][k] < 0 || list[i][k] >= limit) return false;
  return true;
}

}  // namespace

// Reads one keyword per line until END_VERTEX_DATA, the end of input or a cursor failure.
// verticesStart is left at the start of the VERTICES line. facesRead guards the lists that are
// sized by faceCount.
void ZObject::ReadVertexData(ZValueCursor& cursor, const ZChar*& verticesStart) {
  bool facesRead = false;
  ZString keyword;
  for (;;) {
    const ZChar* lineStart = cursor.Pos();
    if (!cursor.String(keyword) || keyword == u"END_VERTEX_DATA") break;
    if (keyword == u"BONE") {
      bone = 1;
    } else if (keyword == u"DUMMY") {
      dummy = 1;
    } else if (keyword == u"MAYA_IK_JOINT") {
      ikJoint = 1;
    } else if (keyword == u"ROOT") {
      root = 1;
    } else if (keyword == u"SCALE") {
      cursor.Vec3(scale);
    } else if (keyword == u"VERTICES") {
      verticesStart = lineStart;
      int32_t n = 0;
      // A count that fails to read, or that CountFits rejects, ends the whole block.
      if (!cursor.Int(n) || !cursor.CountFits(n)) break;
      restPositions.Reset(static_cast<size_t>(n));
      ReadRun(cursor, restPositions.data(), restPositions.size());
      vertexCount = n;
      faceUseCounts.Reset(static_cast<size_t>(n));
    } else if (keyword == u"FACES") {
      int32_t m = 0;
      if (!cursor.Int(m) || !cursor.CountFits(m)) break;
      ZSharedArray<ZIndex3> read;
      if (!ReadIndexList(cursor, m, read)) break;
      ZIndex3* const list = read.data();
      // Each face's corners are checked against vertexCount before any position is touched. The
      // first bad face fails the cursor and stops the loop.
      for (int32_t f = 0; f < m; ++f) {
        const ZIndex3& t = list[f];
        for (int k = 0; k < 3; ++k)
          if (t[k] < 0 || t[k] >= vertexCount) cursor.Fail();
        if (cursor.Failed()) break;
        // Faces whose corners coincide would have no normal: move a corner
        // off by a hair. The shared position moves for every face.
        ZVec3& a = restPositions[t[0]];
        ZVec3& b = restPositions[t[1]];
        const ZVec3& c = restPositions[t[2]];
        if (Coincide(a, b)) Nudge(a, 0.0011f);
        if (Coincide(a, c)) Nudge(a, 0.0011f);
        if (Coincide(b, c)) Nudge(b, 0.001f);
        // Counts face corners per vertex; a face that names one vertex twice counts it twice.
        for (int k = 0; k < 3; ++k) ++faceUseCounts[t[k]];
      }
      if (cursor.Failed()) break;
      // faceCount and faces change only after every face has passed, so a bad FACES block keeps
      // whatever was read before it.
      faceCount = m;
      faces = read;
      ResizeFresh(faceNormals, static_cast<size_t>(m));
      facesRead = true;
    } else if (keyword == u"SMOOTH_GROUPS") {
      // Lists sized by faceCount need FACES first. Without it the cursor is failed, and the loop
      // ends after this keyword.
      if (!facesRead) cursor.Fail();
      if (!ReadIntList(cursor, faceCount, smoothingGroups)) break;
      // Each face marked -1 gets the next number above the largest group. For example, {3, -1, 1,
      // -1} becomes {3, 4, 1, 5}.
      int32_t g = 0;
      for (size_t f = 0; f < smoothingGroups.size(); ++f) g = std::max(g, smoothingGroups[f]);
      for (size_t f = 0; f < smoothingGroups.size(); ++f)
        if (smoothingGroups[f] == -1) {
          // Past the largest int the numbering wraps, as 32-bit sums do.
          g = static_cast<int32_t>(static_cast<uint32_t>(g) + 1u);
          smoothingGroups[f] = g;
        }
    } else if (keyword == u"REST_MATRIX" || keyword == u"OFFSET_MATRIX") {
      // The keyword picks which matrix is read.
      if (!cursor.Matrix4x3(keyword == u"REST_MATRIX" ? restMatrix : offsetMatrix)) break;
      // Both reset the working matrices from the rest matrix.
      objectMatrix = restMatrix;
      frameMatrix = restMatrix;
      localPoseMatrix = restMatrix;
      // The inverse of the rest matrix goes into inverseFrameMatrix.
      restMatrix.Inverse(inverseFrameMatrix);
    } else if (keyword == u"REST_SCALE") {
      if (!cursor.Vec3(restScale)) break;
      restScaleMatrix.SetIdentity();
      // The signs come from the SCALE already read. With scale.x = -1 and restScale.x = 2, the x
      // scale becomes -2. A SCALE that comes later does not change this matrix.
      restScaleMatrix.SetScale(scale.x < 0 ? -restScale.x : restScale.x, scale.y < 0 ? -restScale.y : restScale.y,
                               scale.z < 0 ? -restScale.z : restScale.z);
      if (ownerModel && ownerModel->kind == ZModel::kActor) {
        // Only actors are checked. A rest scale outside [0.95, 1.05] on any axis, such as 1.06,
        // marks the object as non-unit scaled, and its draw then turns on GL_NORMALIZE.
        auto off = [](float v) { return std::fabs(v) > 1.05f || std::fabs(v) < 0.95f; };
        if (off(restScale.x) || off(restScale.y) || off(restScale.z)) nonUnitScale = fileNonUnitScale = 1;
      }
    } else if (keyword == u"TEXTURE_VERTICES") {
      int32_t t = 0;
      if (!cursor.Int(t)) break;
      // A negative count reads as zero coordinates.
      if (t < 0) t = 0;
      if (!cursor.CountFits(t)) break;
      rawTexCoords.Reset(static_cast<size_t>(t));
      ReadRun(cursor, rawTexCoords.data(), rawTexCoords.size());
      texCoordCount = t;
    } else if (keyword == u"TEXTURE_FACES") {
      if (!facesRead) cursor.Fail();
      // Texture faces are one index triple per face.
      if (!ReadIndexList(cursor, faceCount, textureFaces)) break;
    } else if (keyword == u"MATERIAL_IDS") {
      if (!facesRead) cursor.Fail();
      if (!ReadIntList(cursor, faceCount, materialIds)) break;
    } else if (keyword == u"COLOR_VERTICES") {
      int32_t c = 0;
      if (!cursor.Int(c)) break;
      // A count of zero or less leaves the colour data as it was and reads no face list.
      if (c > 0) {
        if (!facesRead || !cursor.CountFits(c)) cursor.Fail();
        // After a failure no colours are read, and the failure check below ends the loop.
        std::vector<ZColor3> colours(cursor.Failed() ? 0 : c);
        for (auto& colour : colours)
          if (!cursor.Color3(colour)) break;
        colourVertexCount = c;
        colourVertices.Assign(std::move(colours));
        if (!ReadIndexList(cursor, faceCount, colourFaces)) break;
      }
    } else if (keyword == u"COLOR_ALPHAS") {
      int32_t a = 0;
      // Unlike COLOR_VERTICES, a face list is read here even when the count is zero.
      if (!cursor.Int(a)) break;
      if (!facesRead) cursor.Fail();
      if (a > 0) {
        if (!cursor.CountFits(a)) break;
        std::vector<uint8_t> alphas(a);
        for (auto& alpha : alphas) {
          int32_t v = 0;
          if (!cursor.Int(v)) break;
          // Only the low byte is kept: 300 becomes 44 and 256 becomes 0.
          alpha = static_cast<uint8_t>(v & 0xff);
        }
        alphaCount = a;
        alphaValues.Assign(std::move(alphas));
      }
      if (!ReadIndexList(cursor, faceCount, alphaFaces)) break;
    }
    // Any other keyword is skipped as one line.
    if (cursor.Failed()) break;
  }
}

// Marks the object skinned and copies the rest positions as bind positions. It then reads, for
// each vertex, a count followed by that many bone and weight pairs. On an early return skinWeights
// is left unassigned, which IndicesValid then checks by size.
void ZObject::ReadSkinData(ZValueCursor& cursor) {
  skinned = 1;
  std::vector<ZVec3> bind(restPositions.data(), restPositions.data() + restPositions.size());
  skinBindPositions.Assign(std::move(bind));
  std::vector<std::vector<ZSkinWeight>> weights(vertexCount);
  for (int32_t v = 0; v < vertexCount; ++v) {
    int32_t k = 0;
    if (!cursor.Int(k) || !cursor.CountFits(k)) return;
    float sum = 0.0f;
    for (int32_t i = 0; i < k; ++i) {
      ZSkinWeight w;
      if (!cursor.Int(w.bone) || !cursor.Float(w.weight)) return;
      // Tiny influences only add noise; the rest are renormalised.
      if (w.weight < kSkinWeightFloor) continue;
      sum += w.weight;
      weights[v].push_back(w);
    }
    // For weights 0.5, 0.3 and 0.02, the 0.02 is dropped, the sum is 0.8, and the rest become
    // 0.625 and 0.375. When every weight is dropped, the list stays empty.
    for (ZSkinWeight& w : weights[v]) w.weight /= sum;
  }
  ZString closing;
  // The closing keyword is read but not checked.
  cursor.String(closing);
  skinWeights.Assign(std::move(weights));
}

// Appends one material per BEGIN_MATERIAL ... END_MATERIAL block. Map names are joined to the
// owner's textures folder and lowercased. Keywords it does not know read no values.
void ZObject::ReadMaterials(ZValueCursor& cursor) {
  const ZString folder = owner ? owner->texturesFolder : ZString();
  std::vector<ZMaterial>& list = materials.Vec();
  std::vector<int32_t>& ids = materialIdList.Vec();
  ZString keyword;
  // Only BEGIN_MATERIAL or END_MATERIALS may appear between materials; anything else fails the
  // cursor.
  if (!cursor.String(keyword)) return;
  while (keyword != u"END_MATERIALS") {
    // Only a material may begin here.
    if (keyword != u"BEGIN_MATERIAL") {
      cursor.Fail();
      return;
    }
    list.emplace_back();
    ZMaterial& m = list.back();
    while (cursor.String(keyword) && keyword != u"END_MATERIAL") {
      if (keyword == u"DIFFUSE") {
        cursor.Color3(m.diffuse);
      } else if (keyword == u"SPECULAR_POWER") {
        cursor.Float(m.specularPower);
        // Specular power is kept at 1 or above.
        if (m.specularPower < 1.0f) m.specularPower = 1.0f;
      } else if (keyword == u"SPECULAR_COLOR") {
        ZColor3 c;
        cursor.Color3(c);
        // Colour bytes become 0..1 with alpha 1. A SPECULAR_LEVEL read earlier is overwritten
        // here, so the level only applies when it follows the colour: 255 at level 0.5 gives 0.5.
        m.specular[0] = c.r / 255.0f;
        m.specular[1] = c.g / 255.0f;
        m.specular[2] = c.b / 255.0f;
        m.specular[3] = 1.0f;
      } else if (keyword == u"SPECULAR_LEVEL") {
        float level = 0.0f;
        cursor.Float(level);
        for (int i = 0; i < 3; ++i) m.specular[i] *= level;
      } else if (keyword == u"OPACITY") {
        cursor.Float(m.opacity);
      } else if (keyword == u"MATID") {
        int32_t id = 0;
        // IDs go to a list shared by all materials. A material without MATID adds nothing, so this
        // list need not line up with the materials.
        if (cursor.Int(id)) ids.push_back(id);
      } else if (keyword == u"TWO_SIDED") {
        int32_t v = 0;
        cursor.Int(v);
        // Only the value 1 makes a material two-sided; any other value makes it one-sided.
        m.twoSided = v == 1 ? 1 : 0;
      } else if (keyword == u"TINT") {
        int32_t v = 0;
        cursor.Int(v);
        // TINT can only switch tinting on, never off.
        if (v == 1) m.tint = 1;
      } else if (keyword == u"DIFFUSE_MAP_NAME") {
        ZString n;
        cursor.String(n);
        // An empty diffuse name leaves the map as it was.
        if (!n.empty()) m.diffuseMap = m.firstDiffuseMap = plat::ToLower(folder + n);
      } else if (keyword == u"NORMAL_MAP_NAME") {
        ZString n;
        cursor.String(n);
        m.normalMap = m.firstNormalMap = plat::ToLower(folder + n);
      } else if (keyword == u"SPECULAR_MAP_NAME") {
        ZString n;
        cursor.String(n);
        m.specularMap = m.firstSpecularMap = plat::ToLower(folder + n);
      } else if (keyword == u"MAYA_UV_PLACEMENT") {
        uvPlacementMode = 1;
      } else if (keyword == u"MIRROR_U") {
        cursor.Float(m.mirrorU);
      } else if (keyword == u"MIRROR_V") {
        cursor.Float(m.mirrorV);
      } else if (keyword == u"U_TILING") {
        cursor.Float(m.uTiling);
      } else if (keyword == u"V_TILING") {
        cursor.Float(m.vTiling);
      } else if (keyword == u"U_OFFSET") {
        cursor.Float(m.uOffset);
      } else if (keyword == u"V_OFFSET") {
        cursor.Float(m.vOffset);
      } else if (keyword == u"W_ANGLE") {
        float degrees = 0.0f;
        cursor.Float(degrees);
        // Stored in radians.
        m.wAngle = degrees * kDegreesToRadians;
      } else if (keyword == u"FRAME_TRANSLATION_U") {
        cursor.Float(m.frameTranslationU);
      } else if (keyword == u"FRAME_TRANSLATION_V") {
        cursor.Float(m.frameTranslationV);
      } else if (keyword == u"FRAME_ROTATION") {
        float degrees = 0.0f;
        cursor.Float(degrees);
        m.frameRotation = degrees * kDegreesToRadians;
      }
      if (cursor.Failed()) return;
    }
    // The keyword after END_MATERIAL either opens another material or ends the list. The end of
    // input returns without failing.
    if (!cursor.String(keyword)) return;
  }
}

bool ZObject::IndicesValid() const {
  // Optional per-face lists must be either empty or exactly one entry per face.
  const auto perFace = [this](size_t n) { return n == 0 || n == static_cast<size_t>(faceCount); };
  if (!perFace(smoothingGroups.size()) || !perFace(textureFaces.size()) || !perFace(materialIds.size()) ||
      !perFace(colourFaces.size()) || !perFace(alphaFaces.size()))
    return false;
  if (restPositions.size() != static_cast<size_t>(vertexCount) || faces.size() != static_cast<size_t>(faceCount))
    return false;
  if (!IndicesBelow(faces, vertexCount)) return false;
  // Texture faces are range-checked only when texture coordinates were read.
  if (!rawTexCoords.empty() && !IndicesBelow(textureFaces, static_cast<int32_t>(rawTexCoords.size()))) return false;
  // Colours and alphas in use are looked up for every face: their face
  // lists must cover the faces (a list read for an earlier face count
  // does not).
  const auto everyFace = [this](size_t n) { return n == static_cast<size_t>(faceCount); };
  if (colourVertexCount > 0 && (!everyFace(colourFaces.size()) || !IndicesBelow(colourFaces, colourVertexCount)))
    return false;
  if (alphaCount > 0 && (!everyFace(alphaFaces.size()) || !IndicesBelow(alphaFaces, alphaCount))) return false;
  // A skinned object needs one weight list per vertex.
  if (skinned && skinWeights.size() != static_cast<size_t>(vertexCount)) return false;
  return true;
}
