// Drawing one mesh object: frustum culling, per-material state, one array
// draw per material group from the interleaved buffers, one additive pass
// per light for normal-mapped groups, and the immediate-mode selection pass.
#include <GL/glew.h>

#include <cstddef>

#include "core/engine.h"
#include "core/math/frustum.h"
#include "core/world.h"
#include "media/video_texture.h"
#include "model/model.h"
#include "model/object.h"
#include "render/gl_state_cache.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"

namespace {

constexpr ZStringView kFixedFunction = u"fixedfunction";
constexpr ZStringView kNormalMapSpecular = u"normalmap_specular_single";
constexpr ZStringView kNormalMap = u"normalmap_single";

void SetCulling(const ZMaterial& m) {
  if (m.twoSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
}

// Texturing off on the units the normal-map programs use, ending on unit 0.
void DisableTextureUnits() {
  for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glDisable(GL_TEXTURE_2D);
  }
}

// Where a group's vertices lie: the buffer that holds it, its stride and the
// colour's place in a vertex. False when the buffer does not hold the whole
// group (an object drawn without buffers, or buffers built for other groups).
struct GroupArrays {
  const uint8_t* base = nullptr;
  GLsizei stride = 0;
  size_t colourAt = 0;
};

bool FindGroupArrays(const ZObject& o, const ZMaterialGroup& g, GroupArrays& out) {
  const uint8_t* buffer;
  size_t bytes;
  if (g.normalMapped) {
    buffer = reinterpret_cast<const uint8_t*>(o.tangentVertices.data());
    bytes = o.tangentVertices.size() * sizeof(ZTangentVertex);
    out.stride = sizeof(ZTangentVertex);
    out.colourAt = offsetof(ZTangentVertex, colour);
  } else {
    buffer = reinterpret_cast<const uint8_t*>(o.plainVertices.data());
    bytes = o.plainVertices.size() * sizeof(ZVertex);
    out.stride = sizeof(ZVertex);
    out.colourAt = offsetof(ZVertex, colour);
  }
  if (g.faceCount <= 0 || g.bufferOffset < 0) return false;
  const size_t need = static_cast<size_t>(g.faceCount) * 3 * static_cast<size_t>(out.stride);
  const size_t offset = static_cast<size_t>(g.bufferOffset);
  if (!buffer || offset > bytes || need > bytes - offset) return false;
  out.base = buffer + offset;
  return true;
}

}  // namespace

bool ZObject::Draw(bool opaquePass) {
  if (!visible) return false;
  if (opaquePass) {
    culled = 0;
    visibilityTested = 0;
  } else if (culled) {
    return false;
  }
  if (bone || dummy) return false;

  ZEngine* e = owner;
  const ZFrustum* frustum = e ? e->frustum : nullptr;
  if (!visibilityTested && ownerModel && !ownerModel->skyDome && frustum) {
    bool seen;
    if (skinned) {
      // Skinned vertices wander from the rest box: a wide sphere about the
      // model.
      const ZVec3& p = ownerModel->position;
      seen = frustum->TestSphere(p.x, p.y, p.z, radius * 2.0f);
    } else if (shapeClass == 2) {
      seen = frustum->TestBox(box.corners, centre.x, centre.y, centre.z, radius * 1.2f);
    } else {
      seen = frustum->TestSphere(centre.x, centre.y, centre.z, radius * 1.2f);
    }
    if (!seen) {
      culled = 1;
      return false;
    }
    visibilityTested = 1;
  }

  const bool select = e && e->renderMode == kGlSelect;
  // Picking draws every part once, in the opaque call.
  if (select && !opaquePass) return false;

  const bool shaders = e && e->shadersAvailable;
  ZShaderManager* programs = shaders ? e->shaderManager : nullptr;
  if (nonUnitScale || skinned) glEnable(GL_NORMALIZE);

  if (select) {
    glPushName(static_cast<GLuint>(selectionName));
    if (shaders) glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (size_t gi = 0; gi < groups.size(); ++gi) {
      const ZMaterialGroup& g = groups[gi];
      // Face culling cannot change inside glBegin / glEnd: one run per group.
      if (g.material) SetCulling(*g.material);
      glBegin(GL_TRIANGLES);
      for (int32_t f = g.firstFace; f < g.firstFace + g.faceCount; ++f) {
        for (int k = 0; k < 3; ++k) {
          const ZVec3& n = currentSmooth[smoothTriples[f][k]].normal;
          const ZVec3& p = currentPositions[faces[f][k]];
          glNormal3f(n.x, n.y, n.z);
          glVertex3f(p.x, p.y, p.z);
        }
      }
      glEnd();
    }
    glPopName();
    glDisable(GL_NORMALIZE);
    return false;
  }

  int32_t lastBound = -1;
  // A run of groups of one material sets its culling and material once.
  ZGlStateCache state(programs);
  const size_t groupCount = groups.size();
  for (size_t k = 0; k < groupCount; ++k) {
    const int32_t index = groups[k].drawOrder;
    if (index < 0 || static_cast<size_t>(index) >= groupCount) continue;
    const ZMaterialGroup& g = groups[index];
    if (!g.material) continue;
    const ZMaterial& m = *g.material;
    state.Material(m.specularPower, m.specular);
    state.CullFace(!m.twoSided);

    GroupArrays arrays;
    if (g.diffuseTexture == -1 && opaquePass && !videoTexture) {
      // Untextured: the colour array alone.
      if (shaders) DisableTextureUnits();
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      state.UseProgram(kFixedFunction, 0);
      if (!FindGroupArrays(*this, g, arrays)) continue;
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(3, GL_FLOAT, arrays.stride, arrays.base);
      glNormalPointer(GL_FLOAT, arrays.stride, arrays.base + 12);
      glColorPointer(4, GL_UNSIGNED_BYTE, arrays.stride, arrays.base + arrays.colourAt);
      glDrawArrays(GL_TRIANGLES, 0, 3 * g.faceCount);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      if (e) e->triangleCount += g.faceCount;
      continue;
    }

    // Textured groups with alpha belong to the translucent pass, the others
    // to the opaque one.
    if ((g.translucentTexture != 0) == opaquePass) continue;
    if (!FindGroupArrays(*this, g, arrays)) continue;

    glEnable(GL_TEXTURE_2D);
    if (shaders) glActiveTexture(GL_TEXTURE0);

    ZStringView program;  // empty: fixed function
    if (programs && !currentTangents.empty() && g.normalMapped) {
      if (g.specularMapped && programs->HasShader(kNormalMapSpecular)) {
        program = kNormalMapSpecular;
        state.UseProgram(program, 0);
        programs->BindTextures3(g.diffuseTexture, g.normalTexture, g.specularTexture);
      } else if (programs->HasShader(kNormalMap)) {
        program = kNormalMap;
        state.UseProgram(program, 0);
        programs->BindTextures2(g.diffuseTexture, g.normalTexture);
      }
    }
    if (program.empty()) {
      state.UseProgram(kFixedFunction, 0);
      if (videoTexture) {
        videoTexture->Bind();
      } else if (g.diffuseTexture != lastBound) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g.diffuseTexture));
        lastBound = g.diffuseTexture;
      }
    }
    state.CullFace(!m.twoSided);

    const bool translucent = g.translucentTexture != 0;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    if (translucent) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_ALPHA_TEST);
      // Cut-outs of an opaque material keep hard edges; a see-through
      // material blends everything it shows.
      const bool opaqueMaterial = !g.translucentMaterial && m.opacity >= kOpaqueThreshold;
      glAlphaFunc(GL_GREATER, opaqueMaterial ? 0.9f : 0.0f);
    }

    int passes = 1;
    if (!program.empty()) {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_BLEND);
      passes = (e && e->world && e->world->lightManager) ? e->world->lightManager->GetLightCount() : 0;
    }
    for (int pass = 0; pass < passes; ++pass) {
      if (!program.empty()) {
        // The first light fills the depth buffer; each further light adds
        // its share on exactly those pixels.
        glDepthFunc(pass == 0 ? GL_LEQUAL : GL_EQUAL);
        if (translucent)
          glBlendFunc(GL_SRC_ALPHA, pass == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        else
          glBlendFunc(GL_ONE, pass == 0 ? GL_ZERO : GL_ONE);
        state.UseProgram(program, pass);
      }
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      if (!program.empty()) {
        glEnableVertexAttribArrayARB(1);
        glVertexAttribPointerARB(1, 3, GL_FLOAT, GL_FALSE, arrays.stride,
                                 arrays.base + offsetof(ZTangentVertex, tangent));
      }
      glVertexPointer(3, GL_FLOAT, arrays.stride, arrays.base);
      glNormalPointer(GL_FLOAT, arrays.stride, arrays.base + 12);
      glTexCoordPointer(2, GL_FLOAT, arrays.stride, arrays.base + 24);
      glColorPointer(4, GL_UNSIGNED_BYTE, arrays.stride, arrays.base + arrays.colourAt);
      glDrawArrays(GL_TRIANGLES, 0, 3 * g.faceCount);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_NORMAL_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_COLOR_ARRAY);
      if (!program.empty()) glDisableVertexAttribArrayARB(1);
    }
    glDepthFunc(GL_LESS);
    if (translucent) {
      glBlendFunc(GL_ONE, GL_ZERO);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_BLEND);
      glDisable(GL_ALPHA_TEST);
    }
    if (e) e->triangleCount += g.faceCount;
  }

  glDisable(GL_NORMALIZE);
  glBlendFunc(GL_ONE, GL_ZERO);
  if (shaders) DisableTextureUnits();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  if (programs) programs->UseShader(kFixedFunction, 0);
  return true;
}
