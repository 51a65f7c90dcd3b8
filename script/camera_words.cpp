// Camera words of the world and camera scripts: they create the world's
// cameras and set them up. Most take an optional quoted camera name first;
// without it they address the world's current camera. A word whose camera
// cannot be found stops the script with 4, with the lookup's message when a
// name was given and silently when no camera exists yet: a missing camera is
// never touched.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "core/world.h"
#include "render/camera.h"
#include "render/frustum_gl.h"
#include "script/world_script.h"
#include "script/world_words.h"

namespace {

constexpr ZStringView kCameraCaption = u"Camera Error";
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// True when nothing but the line's end is left.
bool AtLineEnd(const ZWorldScriptCall& call) {
  const ZChar c = call.Peek();
  return c == 0 || c == u'\r' || c == u'\n';
}

// The optional quoted camera name, then the camera it names, or the current
// camera without one. Null when the word must stop with 4 (any message has
// been shown).
ZCamera* AddressedCamera(ZWorldScriptCall& call) {
  if (call.Peek() == u'"') {
    ZString name;
    if (!call.Name(name)) return nullptr;
    return FindCamera(call.world, true, name);
  }
  return FindCamera(call.world, false, u"");
}

// One quoted string, or a camera name and a second string: the camera the
// word addresses and the string it stores. The first string must be quoted.
ZCamera* CameraAndString(ZWorldScriptCall& call, ZString& value) {
  ZString first;
  if (!call.Name(first)) return nullptr;
  if (call.Peek() == u'"') {
    if (!call.Name(value)) return nullptr;
    return FindCamera(call.world, true, first);
  }
  value = first;
  return FindCamera(call.world, false, u"");
}

// ---- Creating and choosing cameras ----

int RunCreateCamera(ZWorldScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  ZWorld& world = *call.world;
  for (const ZCamera* camera : world.cameras) {
    if (camera->GetName() == name) {
      call.engine->ShowMessage(kCameraCaption, u"Camera: \"" + name + u"\" has already been created.");
      return kScriptError;
    }
  }
  ZCamera* camera = MakeWorldCamera(&world);
  camera->SetName(name);
  world.cameras.push_back(camera);
  if (world.cameras.size() == 1) world.currentCamera = camera;
  return kScriptOk;
}

int RunSetInitialCamera(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  if (!camera) return kScriptError;
  call.world->currentCamera = camera;
  return kScriptOk;
}

// ---- Position and aim ----

int RunCameraPosition(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  ZVec3 p;
  if (!camera || !call.Number(p.x) || !call.Number(p.y) || !call.Number(p.z)) return kScriptError;
  call.ConvertAndScale(p);
  camera->SetPosition(p);
  return kScriptOk;
}

// A "name:" actor and a vector variable: the camera looks at the actor with
// the offset.
int LookAtActorWithOffset(ZWorldScriptCall& call, ZCamera* camera) {
  bool isName = false;
  ZString actor;
  ZVec3 offset;
  if (!(call.pos = call.parser.ReadNameOrType(call.pos, isName, actor))) return kScriptError;
  if (actor.size() > kScriptNameLimit) actor.resize(kScriptNameLimit);
  if (!call.VectorVariable(offset)) return kScriptError;
  camera->lookAtTarget = actor;
  camera->SetLookAtMode(true);
  camera->SetLookAtOffset(offset);
  return kScriptOk;
}

int LookAtPoint(ZWorldScriptCall& call, ZCamera* camera) {
  ZVec3 p;
  if (!call.Number(p.x) || !call.Number(p.y) || !call.Number(p.z)) return kScriptError;
  call.ConvertAndScale(p);
  camera->SetLookAt(p);
  return kScriptOk;
}

void LookAtActor(ZCamera* camera, const ZString& actor) {
  camera->lookAtTarget = actor;
  camera->SetLookAtMode(true);
  camera->SetLookAtOffset(ZVec3());
}

int RunCameraLookAt(ZWorldScriptCall& call) {
  ZCamera* camera = nullptr;
  int result = kScriptOk;
  if (call.Peek() != u'"') {
    // Forms 1 and 2: the current camera.
    camera = FindCamera(call.world, false, u"");
    if (!camera) return kScriptError;
    result = call.NextBeginsWithName() ? LookAtActorWithOffset(call, camera) : LookAtPoint(call, camera);
  } else {
    ZString first;
    if (!call.Name(first)) return kScriptError;
    if (call.Peek() == u'"') {
      // Form 3: a camera and an actor.
      ZString actor;
      if (!call.Name(actor)) return kScriptError;
      camera = FindCamera(call.world, true, first);
      if (!camera) return kScriptError;
      LookAtActor(camera, actor);
    } else if (AtLineEnd(call)) {
      // Form 4: an actor, even when a camera has that name too.
      camera = FindCamera(call.world, false, u"");
      if (!camera) return kScriptError;
      LookAtActor(camera, first);
    } else {
      // Forms 5 and 6: a camera, then an actor or a point.
      camera = FindCamera(call.world, true, first);
      if (!camera) return kScriptError;
      result = call.NextBeginsWithName() ? LookAtActorWithOffset(call, camera) : LookAtPoint(call, camera);
    }
  }
  if (result != kScriptOk) return result;
  camera->StoreInitialLookAt();
  return kScriptOk;
}

int RunCameraLookAtAndFollow(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  ZString actor;
  if (!camera || !call.Name(actor)) return kScriptError;
  camera->lookAtFollowTarget = actor;
  camera->SetLookAtMode(true);
  camera->SetFollowMode(true);
  return kScriptOk;
}

int RunCameraLink(ZWorldScriptCall& call) {
  ZString actor;
  ZCamera* camera = CameraAndString(call, actor);
  if (!camera) return kScriptError;
  camera->linkTarget = actor;
  camera->SetLinked(true);
  return kScriptOk;
}

int RunCameraPath(ZWorldScriptCall& call) {
  ZString first, second, third;
  if (!call.Name(first) || !call.Name(second)) return kScriptError;
  const bool named = call.Peek() == u'"';
  if (named && !call.Name(third)) return kScriptError;
  ZCamera* camera = named ? FindCamera(call.world, true, first) : FindCamera(call.world, false, u"");
  if (!camera) return kScriptError;
  const ZString& pathActor = named ? second : first;
  const ZString& animation = named ? third : second;
  for (const ZCamera* other : call.world->cameras) {
    if (other->pathName == pathActor) {
      call.engine->ShowMessage(kCameraCaption, u"Camera Path Actor: \"" + pathActor +
                                                   (named ? u"\" is used for more than one camera."
                                                          : u"\" is used for another camera."));
      return kScriptError;
    }
  }
  camera->pathName = pathActor;
  camera->pathAnimationName = animation;
  camera->EnablePath();
  return kScriptOk;
}

int RunCameraViewerMode(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  if (!camera) return kScriptError;
  camera->SetViewerMode(true);
  return kScriptOk;
}

int RunModelRotate(ZWorldScriptCall& call) {
  ZString actor;
  ZCamera* camera = CameraAndString(call, actor);
  if (!camera) return kScriptError;
  camera->rotateTarget = actor;
  call.engine->modelRotate = 1;
  return kScriptOk;
}

int RunKeyNavigation(ZWorldScriptCall& call) {
  ZString mode;
  ZCamera* camera = CameraAndString(call, mode);
  if (!camera) return kScriptError;
  camera->navigationTarget = mode;
  return kScriptOk;
}

// ---- Words of one value, one flag or two limits ----

// [camera] and one number, scaled when asked, handed to the camera.
template <bool kScaled, void (*Apply)(ZCamera&, float)>
int NumberWord(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float v = 0.0f;
  if (!camera || !call.Number(v)) return kScriptError;
  if (kScaled) call.Scale(v);
  Apply(*camera, v);
  return kScriptOk;
}

template <void (*Apply)(ZCamera&, bool)>
int BoolWord(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  bool b = false;
  if (!camera || !call.Bool(b)) return kScriptError;
  Apply(*camera, b);
  return kScriptOk;
}

int RunMinMaxYaw(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float lo = 0.0f, hi = 0.0f;
  if (!camera || !call.Number(lo) || !call.Number(hi)) return kScriptError;
  camera->SetYawLimits(lo, hi);
  return kScriptOk;
}

int RunMinMaxPitch(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float lo = 0.0f, hi = 0.0f;
  if (!camera || !call.Number(lo) || !call.Number(hi)) return kScriptError;
  camera->SetPitchLimits(lo, hi);
  return kScriptOk;
}

// The camera keeps its distance limits squared.
int RunMinMaxDistance(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float lo = 0.0f, hi = 0.0f;
  if (!camera || !call.Number(lo) || !call.Number(hi)) return kScriptError;
  call.Scale(lo);
  call.Scale(hi);
  camera->SetMinDistance(lo * lo);
  camera->SetMaxDistance(hi * hi);
  return kScriptOk;
}

// ---- Jumping and falling ----

// Speeds are kept positive and the gravity negative whatever the signs written.
int RunJumpParameters(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float up = 0.0f, forward = 0.0f, gravity = 0.0f;
  if (!camera || !call.Number(up) || !call.Number(forward) || !call.Number(gravity)) return kScriptError;
  call.Scale(up);
  call.Scale(forward);
  call.Scale(gravity);
  camera->jumpUpSpeed = std::fabs(up);
  camera->jumpForwardSpeed = std::fabs(forward);
  camera->jumpGravity = -std::fabs(gravity);
  camera->motion.SetJumpEnabled(true);
  return kScriptOk;
}

int RunFallParameters(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float a = 0.0f, b = 0.0f, c = 0.0f;
  if (!camera || !call.Number(a) || !call.Number(b) || !call.Number(c)) return kScriptError;
  call.Scale(a);
  call.Scale(b);
  call.Scale(c);
  camera->SetFallParameters(a, b, c);
  return kScriptOk;
}

// ---- Projection and stereo ----

// The field of view is narrowed by the depth scale the camera has now,
// except in stereo, where the views apply the depth scale themselves.
int RunCameraFov(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float degrees = 0.0f;
  if (!camera || !call.Number(degrees)) return kScriptError;
  if (call.engine->stereo || camera->depthScale == 1.0f) {
    camera->fieldOfView = degrees;
  } else {
    const double half = std::tan(degrees * 0.5 * kDegToRad) / camera->depthScale;
    camera->fieldOfView = static_cast<float>(2.0 * std::atan(half) / kDegToRad);
  }
  return kScriptOk;
}

// Sets the far distance and loads the projection at once. The modelview
// matrix is made current again afterwards, so the next view load does not
// land on the projection.
int RunCameraExtent(ZWorldScriptCall& call) {
  ZCamera* camera = AddressedCamera(call);
  float far = 0.0f;
  if (!camera || !call.Number(far)) return kScriptError;
  call.Scale(far);
  camera->farZ = far;
  const ZEngine& e = *call.engine;
  const ZCamera* current = call.world->currentCamera ? call.world->currentCamera : camera;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (e.screenWidth > 0 && e.screenHeight > 0) {
    const double w = e.screenWidth, h = e.screenHeight;
    const double f = e.projectVersion > 1.0f ? h / w : 1.0;
    gluPerspective(current->fieldOfView * f, w / h, 0.1, far);
  }
  if (e.frustum) CaptureProjection(*e.frustum);
  glMatrixMode(GL_MODELVIEW);
  return kScriptOk;
}

void SetSpeed(ZCamera& c, float v) { c.SetSpeed(v); }
void SetRotationSpeed(ZCamera& c, float v) { c.SetRotationSpeed(v); }
void SetPitchSpeed(ZCamera& c, float v) { c.SetPitchSpeed(v); }
void SetZoomSpeed(ZCamera& c, float v) { c.SetZoomSpeed(v); }
void SetFarZ(ZCamera& c, float v) { c.farZ = v; }
void SetNearZ(ZCamera& c, float v) { c.nearZ = v; }
void SetImageZ(ZCamera& c, float v) { c.imagePlaneZ = v; }
void SetEyeSeparation(ZCamera& c, float v) { c.eyeSeparation = v; }
void SetDepthScale(ZCamera& c, float v) { c.depthScale = v; }
void Set3DTo2D(ZCamera& c, float v) { c.factor3DTo2D = v; }
void SetWalkJump(ZCamera& c, float v) {
  c.walkJumpSpeed = std::fabs(v);
  c.walkJumpSpeedGiven = true;
}
void SetIdleJump(ZCamera& c, float v) {
  c.idleJumpSpeed = std::fabs(v);
  c.idleJumpSpeedGiven = true;
}
void TerrainTracking(ZCamera& c, bool b) { c.EnableTerrainTracking(b); }
void UpDown(ZCamera& c, bool b) { c.EnableUpDown(b); }
void Collisions(ZCamera& c, bool b) { c.EnableCollisions(b); }
void Yaw(ZCamera& c, bool b) { c.EnableYaw(b); }
void Pitch(ZCamera& c, bool b) { c.EnablePitch(b); }

const ZScriptWord<ZWorldScriptCall> kCameraWords[] = {
    {u"createcamera", RunCreateCamera},
    {u"setinitialcamera", RunSetInitialCamera},
    {u"camerapos", RunCameraPosition},
    {u"cameraposition", RunCameraPosition},
    {u"cameralookat", RunCameraLookAt},
    {u"cameralookatandfollow", RunCameraLookAtAndFollow},
    {u"cameralink", RunCameraLink},
    {u"camerapath", RunCameraPath},
    {u"keynavigation", RunKeyNavigation},
    {u"modelrotate", RunModelRotate},
    {u"cameraviewermode", RunCameraViewerMode},
    {u"enablecamerayaw", BoolWord<Yaw>},
    {u"enablecamerapitch", BoolWord<Pitch>},
    {u"enablecameracollisions", BoolWord<Collisions>},
    {u"enablecameraterraintracking", BoolWord<TerrainTracking>},
    {u"cameraenableupdown", BoolWord<UpDown>},
    {u"cameraspeed", NumberWord<true, SetSpeed>},
    {u"camerarotationspeed", NumberWord<false, SetRotationSpeed>},
    {u"camerapitchspeed", NumberWord<false, SetPitchSpeed>},
    {u"camerazoomspeed", NumberWord<true, SetZoomSpeed>},
    {u"cameraminmaxyaw", RunMinMaxYaw},
    {u"cameraminmaxpitch", RunMinMaxPitch},
    {u"cameraminmaxdistance", RunMinMaxDistance},
    {u"camerafallparameters", RunFallParameters},
    {u"camerajumpparameters", RunJumpParameters},
    {u"camerawalkjumpspeed", NumberWord<true, SetWalkJump>},
    {u"cameraidlejumpspeed", NumberWord<true, SetIdleJump>},
    {u"cameraextent", RunCameraExtent},
    {u"cameraeyeseparation", NumberWord<true, SetEyeSeparation>},
    {u"cameranearz", NumberWord<true, SetNearZ>},
    {u"cameraimagez", NumberWord<true, SetImageZ>},
    {u"camerafarz", NumberWord<true, SetFarZ>},
    {u"cameradepthscale", NumberWord<false, SetDepthScale>},
    {u"camera3dto2d", NumberWord<false, Set3DTo2D>},
    {u"camerafov", RunCameraFov},
};

}  // namespace

int RunCameraWord(ZWorldScriptCall& call) { return RunFirstEqualWord(kCameraWords, call); }
