// The camera's projection and view, the stereo view sub-cameras with their
// off-axis frusta and strip texture, the run-time stereo adjustments and the
// camera-info text. The view matrix is built here on the CPU and loaded
// whole, so the camera always knows the matrix it set.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.2957763671875f;

ZMatrix4 Rotation(int axis, float degrees) {
  ZMatrix4 r;
  r.Rotate(axis, degrees * kDegToRad);
  return r;
}

ZMatrix4 Translation(const ZVec3& v) {
  ZMatrix4 t;
  t.SetTranslation(v.x, v.y, v.z);
  return t;
}

void LoadModelview(const ZMatrix4& m) {
  ZMatrix4 columns;
  m.GetTranspose(columns);  // GL takes columns first
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(columns.m);
}

// A coordinate of the info text: tiny negatives would print as "-0.0".
float Shown(float v) { return v > -0.1f && v < 0.0f ? 0.0f : v; }
}  // namespace

// The eye is moved to the origin first, then the three turns apply. At yaw 90 and pitch 0 both
// angle rotations are identities, leaving only the fixed -90 turn.
ZMatrix4 ZCamera::BuildFreeView(float yawDegrees, float pitchDegrees, const ZVec3& eye) {
  // The products glRotatef and glTranslatef make, in their order.
  return Rotation(0, -pitchDegrees)
      .Multiply(Rotation(1, 90.0f - yawDegrees))
      .Multiply(Rotation(0, -90.0f))
      .Multiply(Translation(eye.Negate()));
}

ZMatrix4 ZCamera::BuildLookAtView(const ZVec3& eye, const ZVec3& target) {
  // As gluLookAt with up (0, 0, 1); a zero direction leaves zero rows
  // (Normalize keeps tiny vectors) instead of dividing by zero.
  const ZVec3 f = (target - eye).Normalize();
  // Looking straight along z makes f parallel to the up vector, so s, and with it u, also comes
  // out zero.
  const ZVec3 s = CrossProduct(f, ZVec3(0.0f, 0.0f, 1.0f)).Normalize();
  const ZVec3 u = CrossProduct(s, f);
  ZMatrix4 m;
  m.m[0] = s.x, m.m[1] = s.y, m.m[2] = s.z;
  m.m[4] = u.x, m.m[5] = u.y, m.m[6] = u.z;
  m.m[8] = -f.x, m.m[9] = -f.y, m.m[10] = -f.z;
  return m.Multiply(Translation(eye.Negate()));
}

void ZCamera::ApplyProjection() {
  const ZEngine& e = *engine;
  if (e.running) UpdateInfoText();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (e.screenWidth > 0 && e.screenHeight > 0) {
    const double w = e.screenWidth, h = e.screenHeight;
    // With projectVersion above 1 the angle is scaled by height over width: 60 degrees on a 1920
    // by 1080 screen becomes 33.75.
    const double f = e.projectVersion > 1.0f ? h / w : 1.0;
    gluPerspective(fieldOfView * f, w / h, nearZ, farZ);
  }
  glMatrixMode(GL_MODELVIEW);
}

// Needs a parent. The shift follows the parent's yaw: at yaw 90 it is (eyeOffset, 0, 0), and at
// yaw 180 it is (0, eyeOffset, 0).
ZVec3 ZCamera::ViewEyeShift() const {
  // (eye offset, 0, 0) turned about z by the parent's yaw - 90.
  const float a = (parent->yaw - 90.0f) * kDegToRad;
  return {eyeOffset * std::cos(a), eyeOffset * std::sin(a), 0.0f};
}

// Aims at lookAt in look-at mode, on a path or during a look-at clip, and otherwise builds the
// free view from yaw and pitch. With an engine view index set, a camera without a parent hands the
// work to that view camera and copies its matrix. A view camera builds from its parent's pose,
// moved sideways by its eye offset.
void ZCamera::ApplyView() {
  const ZEngine& e = *engine;
  const bool lookAtClip = activeMarker != -1 && currentClip >= 0 &&
                          static_cast<size_t>(currentClip) < clips.size() && clips[currentClip].type == kClipLookAt;
  const bool aim = lookAtMode || onPath || lookAtClip;
  ZMatrix4 m;

  if (aim) {
    const float dx = position.x - lookAt.x, dy = position.y - lookAt.y;
    const float d2 = dx * dx + dy * dy;
    // The limits are squared horizontal distances from lookAt: dx 3 and dy 4 give 25, which is
    // kept only if minDistance2 <= 25 <= maxDistance2; otherwise the last position comes back.
    if (!linked && !onPath && (d2 > maxDistance2 || d2 < minDistance2)) position = previousPosition;
    if (viewsBuilt && e.viewIndex != -1) {
      if (!parent) {
        // Angles come first because the view's eye shift follows this camera's yaw.
        UpdateAnglesFromLookAt();
        if (ZCamera* view = GetViewCamera(e.viewIndex)) {
          // The view loads the modelview itself. Returning avoids loading a second matrix, and the
          // copy keeps this camera's viewMatrix, which MoveAlongView reads, current.
          view->ApplyView();
          viewMatrix = view->viewMatrix;
        }
        return;
      }
      yaw = parent->yaw;
      pitch = parent->pitch;
      const ZVec3 o = ViewEyeShift();
      // Eye and target move by the same offset, so all views look in parallel; only their frusta
      // differ.
      m = BuildLookAtView(parent->position + o, parent->lookAt + o);
    } else {
      m = BuildLookAtView(position, lookAt);
      if (viewsBuilt) UpdateInfoText();
    }
  } else {
    const float d2 = position.x * position.x + position.y * position.y;
    if (d2 > maxDistance2 || d2 < minDistance2) position = previousPosition;
    if (e.stereo && e.viewIndex != -1) {
      if (!parent) {
        if (ZCamera* view = GetViewCamera(e.viewIndex)) {
          view->ApplyView();
          viewMatrix = view->viewMatrix;
        }
        return;
      }
      yaw = parent->yaw;
      pitch = parent->pitch;
      m = BuildFreeView(yaw, pitch, parent->position + ViewEyeShift());
    } else {
      m = BuildFreeView(yaw, pitch, position);
      if (e.stereo) UpdateInfoText();
    }
  }
  viewMatrix = m;
  LoadModelview(m);
}

// ---- Stereo views -----------------------------------------------------------

void ZCamera::SetupViewFrustum(int i) {
  const ZEngine& e = *engine;
  const int n = e.viewCount;
  // Offsets centre on the middle view. Four views at separation 0.1 sit at -0.15, -0.05, 0.05 and
  // 0.15; three views sit at -0.1, 0 and 0.1.
  eyeOffset = static_cast<float>(i - n / 2) * eyeSeparation;
  if (n % 2 == 0) eyeOffset += eyeSeparation * 0.5f;
  const float a = e.screenHeight != 0 ? static_cast<float>(e.screenWidth) / static_cast<float>(e.screenHeight) : 1.0f;
  // The half-height divides fieldOfView by the aspect: 90 degrees at aspect 2 gives tan(22.5)
  // times nearZ, about 0.414 at nearZ 1, and a half-width of 0.828.
  const float t = std::tan(fieldOfView / (2.0f * a) * kDegToRad) * nearZ;
  const float v = e.stereoVerticalOffset * t;
  frustumTop = t + v;
  frustumBottom = v - t;
  // Scaled out to the image plane, this shift equals -eyeOffset, so every view covers the same
  // rectangle there. Offset 0.15, nearZ 1 and plane 10 give -0.015.
  const float shift = imagePlaneZ != 0.0f ? -eyeOffset * nearZ / imagePlaneZ : 0.0f;
  const float w = a * t;
  frustumLeft = shift - w;
  frustumRight = shift + w;
}

void ZCamera::ApplyViewFrustum() {
  const ZEngine& e = *engine;
  glViewport(0, 0, e.viewWidth, e.viewHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(frustumLeft, frustumRight, frustumBottom, frustumTop, nearZ, farZ);
  glMatrixMode(GL_MODELVIEW);
}

void ZCamera::SetupMultiview(bool force) {
  ZEngine& e = *engine;
  if (!e.stereo && !force) return;
  auto copyToViews = [this] {
    for (size_t i = 0; i < views.size(); ++i) {
      ZCamera* v = views[i];
      v->eyeSeparation = eyeSeparation;
      v->farZ = farZ;
      v->imagePlaneZ = imagePlaneZ;
      v->nearZ = nearZ;
      v->fieldOfView = fieldOfView;
      v->SetupViewFrustum(static_cast<int>(i));
    }
  };
  if (viewsBuilt) {
    copyToViews();
    return;
  }
  const int n = std::max(1, e.viewCount);

  // The strip holds the N views one above the other: the view height is
  // lowered until the strip fits the largest texture GL takes.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  e.viewWidth = e.screenWidth;
  e.viewHeight = e.screenHeight;
  // Example: a limit of 8192, 8 views and a 1080 screen give 8640, so each view drops to 1024
  // rows.
  if (maxSize > 0 && e.viewHeight * n > maxSize) e.viewHeight = maxSize / n;

  // The player variant builds from a neutral pose and puts the camera's
  // own back afterwards.
  const bool neutral = e.playerVariant != 0;
  const float ownDepth = depthScale, ownFactor = factor3DTo2D;
  const ZVec3 ownPosition = position, ownLookAt = lookAt, ownPrevious = previousPosition;
  if (neutral) {
    depthScale = factor3DTo2D = 1.0f;
    // The neutral pose sits imagePlaneZ back along -y and looks at the origin, which then lies on
    // the image plane.
    position = ZVec3(0.0f, -imagePlaneZ, 0.0f);
    lookAt = ZVec3();
  }

  baseImagePlaneZ = imagePlaneZ;
  baseEyeSeparation = scaledEyeSeparation = eyeSeparation;
  stereoBasePosition = position;
  savedDepthScale = depthScale;
  saved3DTo2D = factor3DTo2D;

  for (int i = 0; i < n; ++i) {
    auto* v = new ZCamera(engine, this);
    v->eyeSeparation = v->baseEyeSeparation = eyeSeparation;
    v->farZ = farZ;
    v->imagePlaneZ = v->baseImagePlaneZ = imagePlaneZ;
    v->nearZ = nearZ;
    v->fieldOfView = fieldOfView;
    // A view must count as built so that its own ApplyView takes the parent branch in aim mode.
    v->viewsBuilt = true;
    v->lookAtMode = lookAtMode;
    views.push_back(v);
    v->SetupViewFrustum(i);
  }
  viewsBuilt = true;
  // This width stays fixed from here on. 60 degrees at distance 10 gives about 11.55, and
  // ApplyStereoRelations derives the angle back from it.
  imagePlaneWidth = 2.0f * std::tan(fieldOfView * 0.5f * kDegToRad) * imagePlaneZ;

  GLuint id = 0;
  glGenTextures(1, &id);
  // The strip is recorded only when GL gives a name; the null data reserves viewWidth by
  // viewHeight times n pixels without filling them.
  if (id != 0) {
    stripTexture = static_cast<int32_t>(id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, e.viewWidth, e.viewHeight * n, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  imagePlaneZ = depthScale * baseImagePlaneZ;
  ApplyStereoRelations();
  copyToViews();

  if (neutral) {
    // The saved values become the camera's own, so ResetStereo returns to them rather than to the
    // neutral 1.
    savedDepthScale = ownDepth;
    saved3DTo2D = ownFactor;
    ApplyProjection();
    viewMatrix = BuildLookAtView(position, lookAt);
    LoadModelview(viewMatrix);
    // Both setters refresh the views through SetupMultiview, which now only copies. In move mode
    // the depth change also moves the camera, so the pose is put back after them.
    SetDepthScale(ownDepth, true);
    Set3DTo2D(ownFactor, false);
    position = ownPosition;
    previousPosition = ownPrevious;
    lookAt = ownLookAt;
  }
}

void ZCamera::SyncViewCameras() {
  if (!viewsBuilt) return;
  // Copies pose and lens only; separation and image plane go over in SetupMultiview. onPath is
  // cleared, so views never count as on a path.
  for (ZCamera* v : views) {
    v->position = position;
    v->basePosition = basePosition;
    v->lookAt = lookAt;
    v->yaw = yaw;
    v->pitch = pitch;
    v->fieldOfView = fieldOfView;
    v->farZ = farZ;
    v->lookAtMode = lookAtMode;
    v->onPath = false;
  }
}

ZCamera* ZCamera::GetViewCamera(int i) const {
  if (!viewsBuilt || i < 0 || static_cast<size_t>(i) >= views.size()) return nullptr;
  return views[static_cast<size_t>(i)];
}

// ---- Stereo adjustments ---------------------------------------------------------

void ZCamera::ApplyStereoRelations() {
  const float b = baseImagePlaneZ;
  imagePlaneShift = b - imagePlaneZ;
  // Without a base distance the ratios have no meaning: keep the values.
  if (b == 0.0f || imagePlaneZ == 0.0f) return;
  // Example: base 10 and depth scale 0.5 put the plane at 5, so the separation halves, and a width
  // of 11.55 now needs about 98 degrees.
  scaledEyeSeparation = imagePlaneZ / b * baseEyeSeparation;
  eyeSeparation = scaledEyeSeparation * factor3DTo2D;
  fieldOfView = 2.0f * std::atan(imagePlaneWidth / (2.0f * imagePlaneZ)) * kRadToDeg;
}

void ZCamera::MoveAlongView(float k) {
  // The view direction is the negated third row of the view matrix.
  const ZVec3 forward(-viewMatrix.m[8], -viewMatrix.m[9], -viewMatrix.m[10]);
  // The previous position moves too, so the distance limit in ApplyView does not send the camera
  // back.
  position += forward * k;
  previousPosition += forward * k;
}

void ZCamera::ApplyDepthChange() {
  imagePlaneZ = depthScale * baseImagePlaneZ;
  // k is the change in plane distance since the last update. From base 10, plane 10 and shift 0,
  // scale 0.9 puts the plane at 9 and moves the camera 1; the next step, to 0.8, gives 10 - 8 - 1
  // = 1 again. The move must run before ApplyStereoRelations rewrites the shift.
  const float k = baseImagePlaneZ - imagePlaneZ - imagePlaneShift;
  if (moveCameraMode) MoveAlongView(k);
  ApplyStereoRelations();
}

void ZCamera::StepDepthScale(bool up) {
  if (!expertMode) {
    depthScale = std::clamp(depthScale + (up ? 0.01f : -0.01f), 0.05f, 1.0f);
    ApplyDepthChange();
  }
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::SetDepthScale(float value, bool recompute) {
  if (!expertMode) {
    depthScale = value;
    if (recompute) ApplyDepthChange();
  }
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::Step3DTo2D(bool up) {
  if (!expertMode) {
    factor3DTo2D = std::clamp(factor3DTo2D + (up ? 0.01f : -0.01f), 0.0f, 1.0f);
    eyeSeparation = scaledEyeSeparation * factor3DTo2D;
  }
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::Set3DTo2D(float value, bool force) {
  if (!expertMode) {
    factor3DTo2D = value;
    eyeSeparation = value * scaledEyeSeparation;
    SetupMultiview(force);
  }
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::StepImagePlane(bool up) {
  // The plane stays at least 0.1 past nearZ. Only the shift is updated here; separation and angle
  // are not rederived.
  imagePlaneZ = std::max(imagePlaneZ + (up ? 1.0f : -1.0f), nearZ + 0.1f);
  if (moveCameraMode) MoveAlongView(baseImagePlaneZ - imagePlaneZ - imagePlaneShift);
  imagePlaneShift = baseImagePlaneZ - imagePlaneZ;
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::StepEyeSeparation(bool up) {
  eyeSeparation = std::max(eyeSeparation + (up ? 0.01f : -0.01f), 0.0f);
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::StepFov(bool up) {
  fieldOfView = std::clamp(fieldOfView + (up ? 0.01f : -0.01f), 1.0f, 170.0f);
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::ResetStereo() {
  factor3DTo2D = saved3DTo2D;
  depthScale = savedDepthScale;
  imagePlaneZ = baseImagePlaneZ;
  position = stereoBasePosition;
  imagePlaneWidth = 2.0f * std::tan(fieldOfView * 0.5f * kDegToRad) * baseImagePlaneZ;
  imagePlaneZ = depthScale * baseImagePlaneZ;
  ApplyStereoRelations();
  SetupMultiview(false);
  UpdateInfoText();
}

void ZCamera::ToggleMoveMode() {
  moveCameraMode = !moveCameraMode;
  UpdateInfoText();
}

ZString ZCamera::InfoText() const {
  // Depth scale and 3D to 2D come from the world's current camera when there is one; the name,
  // position and expert values are this camera's.
  const ZCamera* current = engine->world && engine->world->currentCamera ? engine->world->currentCamera : this;
  ZString text = plat::Format(u"Camera: %s\nCamera Position: %.1f  %.1f  %.1f", name, Shown(position.x),
                              Shown(position.y), Shown(position.z));
  text += plat::Format(u"\n\nMove Camera Mode: %s\n\nDepth Scale: %.2f\n3D to 2D: %.2f",
                       moveCameraMode ? u"Move" : u"Fixed", current->depthScale, current->factor3DTo2D);
  if (expertMode)
    text += plat::Format(u"\n\nExpert Mode:\nImage Plane Distance: %.1f\nEye Separation: %.2f\nCamera FOV: %.2f",
                         imagePlaneZ, eyeSeparation, fieldOfView);
  return text;
}

void ZCamera::UpdateInfoText() {
  ZWorld* world = engine->world;
  if (!world || !world->guiManager) return;
  auto* box = dynamic_cast<ZGuiTextBox*>(world->guiManager->FindWindow(engine->cameraInfoBox));
  if (box) box->SetText(InfoText());
}
