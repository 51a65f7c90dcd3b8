/*
 * Builds and tears down a camera, keeps its angles in step with its position and look-at point
 * through the setters, ties it to actors, and writes and reads its fixed-size saved record. Speeds
 * become per-frame steps by dividing by the engine's frame-rate base. Only a camera without a
 * parent owns event records and view sub-cameras. The record is laid out at fixed byte offsets by
 * a small writer and reader that copy raw bytes, so gaps stay zero. LoadRaw restores values but
 * never references, and accepts a clip index only below the camera's clip count, so clips must
 * already be loaded when a record is read.
 */
#include "render/camera.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "actor/actor.h"
#include "actor/actor_event.h"
#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "foundation/io/file_loader.h"

// Floats and ints are copied into the record byte for byte, so the record's little-endian layout
// holds only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the camera record is stored as it lies in memory");

void ZCameraTrack::FreeKeys() {
  // Keys marked shared are left alone; only a track's own keys are cleared, and shrink_to_fit
  // gives back their memory.
  if (sharedKeys) return;
  keys.clear();
  keys.shrink_to_fit();
}

ZCamera::ZCamera(ZEngine* e, ZCamera* parentCamera) : engine(e), parent(parentCamera) {
  // With no engine or a zero base, 30 is used; with 30, moveStep is 100/30 ≈ 3.33, rotationStep 3
  // and pitchStep 0.5 per frame.
  const float base = engine && engine->frameRateBase != 0.0f ? engine->frameRateBase : 30.0f;
  moveStep = 100.0f / base;
  rotationStep = 90.0f / base;
  pitchStep = 15.0f / base;
  NormalizeAngles(true);
}

ZCamera::~ZCamera() {
  // A view sub-camera (parent set) deletes neither event records nor views.
  if (!parent) {
    for (auto* list : {&enterVolumeEvents, &exitVolumeEvents, &keystrokeEvents, &enterSphereEvents, &stopSoundEvents}) {
      for (ZActorEvent* record : *list) delete record;
      list->clear();
    }
    for (ZCamera* view : views) delete view;
    views.clear();
  }
  // -1 means no strip texture was made.
  if (stripTexture != -1) {
    const GLuint id = static_cast<GLuint>(stripTexture);
    glDeleteTextures(1, &id);
  }
  for (ZCameraTrack& track : tracks) track.FreeKeys();
}

void ZCamera::SetName(ZStringView text) {
  // A fixed buffer of 256 units held the name: the rest is cut off.
  const size_t end = text.find(u'\0');
  name = ZString(text.substr(0, std::min<size_t>(std::min(end, text.size()), 255)));
}

// ---- Setters and getters ----------------------------------------------------

void ZCamera::SetPosition(const ZVec3& v) {
  // Base and previous position move with the position.
  previousPosition = basePosition = position = v;
  if (!lookAtMode) UpdateAnglesFromLookAt();
}

void ZCamera::SetLookAt(const ZVec3& v) {
  // The offset is added here, so a later SetLookAtOffset takes effect only at the next SetLookAt
  // or MoveLookAt.
  lookAt = v + lookAtOffset;
  if (!lookAtMode) UpdateAnglesFromLookAt();
}

void ZCamera::StoreInitialLookAt() {
  if (!lookAtMode) UpdateAnglesFromLookAt();
}

void ZCamera::SetLookAtOffset(const ZVec3& v) {
  lookAtOffset = v;
  if (!lookAtMode) UpdateAnglesFromLookAt();
}

// Unlike SetLookAt, the angles are left as they are even outside look-at mode.
void ZCamera::MoveLookAt(const ZVec3& v) { lookAt = v + lookAtOffset; }

void ZCamera::SetSpeed(float v) {
  moveSpeed = v;
  // Divides by the engine's base without the constructor's fallback, so it needs an engine; speed
  // 6 at base 30 gives 0.2 per frame.
  moveStep = v / engine->frameRateBase;
}

void ZCamera::SetRotationSpeed(float v) {
  rotationSpeed = v;
  rotationStep = v / engine->frameRateBase;
}

void ZCamera::SetPitchSpeed(float v) {
  pitchSpeed = v;
  pitchStep = v / engine->frameRateBase;
}

void ZCamera::SetYawLimits(float minimum, float maximum) {
  // Limits are held inside 0..360: (-10, 400) becomes (0, 360).
  yawMin = std::max(minimum, 0.0f);
  yawMax = std::min(maximum, 360.0f);
  ClampYaw();
}

void ZCamera::SetPitchLimits(float minimum, float maximum) {
  // Limits stay inside ±89.5: (-100, 30) becomes (-89.5, 30).
  pitchMin = std::max(minimum, -89.5f);
  pitchMax = std::min(maximum, 89.5f);
  ClampPitch();
}

void ZCamera::SetFallParameters(float threshold, float startSpeed, float acceleration) {
  fallThreshold = threshold;
  fallStartSpeed = startSpeed;
  fallAcceleration = acceleration;
}

namespace {
// The heading of a model in degrees: the angle of its heading vector.
float ModelHeading(const ZModel& model) {
  // 57.29577… converts radians to degrees; heading (0, 1) gives 90, and results lie in -180..180.
  return std::atan2(model.heading.y, model.heading.x) * 57.2957763671875f;
}
}  // namespace

void ZCamera::AttachToActor(ZActor* a) {
  if (a) {
    linkedActor = a;
    // relativeYaw is the camera's yaw measured from the actor's heading: yaw 90 with heading (1,
    // 0) gives 90; with no actor the absolute yaw is kept and any linked actor stays.
    relativeYaw = yaw - ModelHeading(*a);
  } else {
    relativeYaw = yaw;
  }
}

void ZCamera::ForgetActor(const ZActor* a) {
  // A null actor is ignored; an actor held in both roles is cleared from both.
  if (!a) return;
  if (linkedActor == a) linkedActor = nullptr;
  if (navigationActor == a) navigationActor = nullptr;
}

float ZCamera::GetHeading() {
  // Only the horizontal direction counts; when it is shorter than 1e-5 (look-at point straight
  // above or below) the previous yaw and its sine and cosine stay.
  if (lookAtMode) {
    ZVec3 d = lookAt - position;
    d.z = 0.0f;
    if (d.Length() >= 1e-5f) {
      yaw = std::atan2(d.y, d.x) * 57.2957763671875f;
      sinYaw = std::sin(yaw * 0.017453292f);
      cosYaw = std::cos(yaw * 0.017453292f);
    }
  }
  return yaw;
}

void ZCamera::CopyEventsToActor(ZActor* actor) const {
  if (!actor) return;
  // Each camera list is paired with the actor's list it feeds; calling this twice appends the same
  // pointers twice.
  const std::pair<const std::vector<ZActorEvent*>*, ZEventList> lists[] = {
      {&enterVolumeEvents, EVENTS_ON_ENTER_VOLUME},
      {&exitVolumeEvents, EVENTS_ON_EXIT_VOLUME},
      {&keystrokeEvents, EVENTS_ON_KEYSTROKE},
      {&enterSphereEvents, EVENTS_ON_ENTER_SPHERE},
      {&stopSoundEvents, EVENTS_STOP_SOUNDS},
  };
  for (const auto& [from, to] : lists) {
    std::vector<ZActorEvent*>& target = actor->events[to];
    target.insert(target.end(), from->begin(), from->end());
  }
}

// ---- Saved record -------------------------------------------------------------

namespace {

class RecordWriter {
 public:
  // The whole record is zeroed first, so every byte no setter writes, including a name's tail,
  // reads back as zero.
  explicit RecordWriter(uint8_t* out) : out_(out) { std::memset(out_, 0, ZCamera::kRecordSize); }
  void Float(size_t at, float v) { std::memcpy(out_ + at, &v, 4); }
  void Int(size_t at, int32_t v) { std::memcpy(out_ + at, &v, 4); }
  void Flag(size_t at, bool v) { out_[at] = v ? 1 : 0; }
  void Vec(size_t at, const ZVec3& v) {
    Float(at, v.x);
    Float(at + 4, v.y);
    Float(at + 8, v.z);
  }
  void Matrix(size_t at, const ZMatrix4& m) {
    for (int i = 0; i < 16; ++i) Float(at + 4 * static_cast<size_t>(i), m.m[i]);
  }
  // 256 UTF-16LE units, zero-terminated within them.
  void Name(size_t at, const ZString& s) {
    // At most 255 units are written, low byte first, so the 256th unit always stays the zero
    // terminator.
    const size_t n = std::min<size_t>(s.size(), 255);
    for (size_t i = 0; i < n; ++i) {
      out_[at + 2 * i] = static_cast<uint8_t>(s[i] & 0xff);
      out_[at + 2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
  }
  uint8_t* At(size_t at) { return out_ + at; }

 private:
  uint8_t* out_;
};

class RecordReader {
 public:
  explicit RecordReader(const uint8_t* in) : in_(in) {}
  float Float(size_t at) const {
    float v;
    std::memcpy(&v, in_ + at, 4);
    return v;
  }
  int32_t Int(size_t at) const {
    int32_t v;
    std::memcpy(&v, in_ + at, 4);
    return v;
  }
  bool Flag(size_t at) const { return in_[at] != 0; }
  ZVec3 Vec(size_t at) const { return {Float(at), Float(at + 4), Float(at + 8)}; }
  ZMatrix4 Matrix(size_t at) const {
    ZMatrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = Float(at + 4 * static_cast<size_t>(i));
    return m;
  }
  ZString Name(size_t at) const {
    ZString s;
    // Reads up to 256 units and stops at the first zero; a record without a terminator yields 256
    // units, which are then cut to 255.
    for (size_t i = 0; i < 256; ++i) {
      const char16_t c = static_cast<char16_t>(in_[at + 2 * i] | (in_[at + 2 * i + 1] << 8));
      if (c == 0) break;
      s.push_back(c);
    }
    if (s.size() > 255) s.resize(255);
    return s;
  }
  const uint8_t* At(size_t at) const { return in_ + at; }

 private:
  const uint8_t* in_;
};

// The flags from 4620 on, in record order.
constexpr size_t kFlagBlock = 4620;

}  // namespace

// out must hold kRecordSize bytes.
void ZCamera::WriteRecord(uint8_t out[kRecordSize]) const {
  RecordWriter w(out);
  w.Float(4, fieldOfView);
  w.Float(8, farZ);
  w.Float(12, yaw);
  w.Float(16, pitch);
  w.Float(20, stepLength);
  w.Name(104, pathName);
  w.Name(616, pathAnimationName);
  w.Name(1128, navigationTarget);
  w.Name(1640, rotateTarget);
  w.Name(2156, linkTarget);
  w.Name(2668, lookAtTarget);
  w.Name(3180, lookAtFollowTarget);
  // The motion writes its own part at 3692; the next field is at 3760, so that part has 68 bytes.
  motion.WriteRecord(w.At(3692));
  w.Float(3760, walkJumpSpeed);
  w.Flag(3764, walkJumpSpeedGiven);
  w.Float(3768, idleJumpSpeed);
  w.Flag(3772, idleJumpSpeedGiven);
  w.Float(3776, jumpUpSpeed);
  w.Float(3780, jumpForwardSpeed);
  w.Float(3784, jumpGravity);
  w.Float(3788, eyeSeparation);
  w.Float(3792, baseEyeSeparation);
  w.Float(3796, scaledEyeSeparation);
  w.Float(3800, nearZ);
  w.Float(3804, imagePlaneZ);
  w.Float(3808, baseImagePlaneZ);
  w.Float(3812, depthScale);
  w.Float(3816, savedDepthScale);
  w.Float(3820, factor3DTo2D);
  w.Float(3824, saved3DTo2D);
  // The four bytes at 3828 are never written and stay zero.
  w.Float(3832, imagePlaneWidth);
  w.Flag(3836, expertMode);
  w.Flag(3837, moveCameraMode);
  w.Flag(3838, viewsBuilt);
  w.Name(3840, name);
  w.Vec(4352, basePosition);
  w.Vec(4364, position);
  w.Vec(4376, stereoBasePosition);
  w.Vec(4388, previousPosition);
  w.Vec(4400, moveDirection);
  w.Vec(4424, lookAt);
  w.Vec(4448, lookAtOffset);
  w.Vec(4460, linkDelta);
  w.Float(4480, sinYaw);
  w.Float(4484, cosYaw);
  // The matrix takes 64 bytes, 4488 to 4551, just before the reserved vectors.
  w.Matrix(4488, scratchRotation);
  // Reserved vectors keep the values the layout shows.
  w.Vec(4552, ZVec3(0, 1, 0));
  w.Vec(4564, ZVec3(0, 1, 100));
  w.Vec(4576, ZVec3(1, 0, 0));
  w.Flag(4588, upDownEnabled);
  w.Float(4592, moveSpeed);
  w.Float(4596, rotationSpeed);
  w.Float(4600, pitchSpeed);
  w.Float(4604, zoomSpeed);
  w.Float(4608, moveStep);
  w.Float(4612, rotationStep);
  w.Float(4616, pitchStep);
  // Ten flags take one byte each, 4620 to 4629; the order must match the list LoadRaw reads.
  const bool flags[] = {yawEnabled, pitchEnabled, headingLocked, frozen,     linked,         lookAtMode,
                        follow,     onPath,       collisions,    terrainTracking};
  for (size_t i = 0; i < std::size(flags); ++i) w.Flag(kFlagBlock + i, flags[i]);
  w.Vec(4632, slideDirection);
  w.Float(4644, slideFactor);
  w.Float(4700, followDistance);
  w.Float(4704, relativeYaw);
  w.Flag(4732, viewerMode);
  w.Float(4736, probeLength);
  w.Float(4740, initialGroundHeight);
  w.Float(4744, maxDistance2);
  w.Float(4748, minDistance2);
  w.Float(4752, yawMax);
  w.Float(4756, yawMin);
  w.Float(4760, pitchMax);
  w.Float(4764, pitchMin);
  w.Flag(4768, groundQueryPending);
  w.Flag(4769, onLift);
  w.Vec(4772, liftFloorOffset);
  w.Flag(4792, skipFollowAdjustment);
  w.Float(4796, groundHeight);
  w.Vec(4800, flightPosition);
  w.Float(4812, fallStartSpeed);
  w.Float(4816, fallAcceleration);
  w.Float(4820, fallThreshold);
  w.Flag(4824, ridingPlatform);
  w.Vec(4832, platformPosition);
  w.Vec(4844, platformRotation);
  w.Matrix(4880, platformInverse);
  w.Vec(4944, ZVec3(0, -1, 0));
  w.Float(5084, frustumTop);
  w.Float(5088, frustumBottom);
  w.Float(5092, frustumLeft);
  w.Float(5096, frustumRight);
  w.Float(5100, imagePlaneShift);
  w.Float(5108, eyeOffset);
  w.Int(5116, stripTexture);
  // The clip count and the -1 at 5136 are written but never read back.
  w.Int(5124, static_cast<int32_t>(clips.size()));
  w.Int(5132, currentClip);
  w.Int(5136, -1);
  w.Float(5144, clipTime);
  w.Flag(5148, playing);
  w.Int(5152, activeMarker);
  w.Flag(5156, reverse);
}

// The record is built on the stack and always returns 0.
int ZCamera::SaveRaw(ZFileLoader& writer) const {
  uint8_t record[kRecordSize];
  WriteRecord(record);
  writer.Write(record, sizeof record);
  return 0;
}

int ZCamera::LoadRaw(ZByteReader& reader) {
  // Returns before touching the camera or the reader's position.
  if (!reader.Fits(kRecordSize)) return 2;
  // Values are read straight from the reader's current bytes; the reader advances only at the end.
  const RecordReader r(reader.Position());
  fieldOfView = r.Float(4);
  farZ = r.Float(8);
  yaw = r.Float(12);
  pitch = r.Float(16);
  stepLength = r.Float(20);
  pathName = r.Name(104);
  pathAnimationName = r.Name(616);
  navigationTarget = r.Name(1128);
  rotateTarget = r.Name(1640);
  linkTarget = r.Name(2156);
  lookAtTarget = r.Name(2668);
  lookAtFollowTarget = r.Name(3180);
  motion.ReadRecord(r.At(3692));
  walkJumpSpeed = r.Float(3760);
  walkJumpSpeedGiven = r.Flag(3764);
  idleJumpSpeed = r.Float(3768);
  idleJumpSpeedGiven = r.Flag(3772);
  jumpUpSpeed = r.Float(3776);
  jumpForwardSpeed = r.Float(3780);
  jumpGravity = r.Float(3784);
  eyeSeparation = r.Float(3788);
  baseEyeSeparation = r.Float(3792);
  scaledEyeSeparation = r.Float(3796);
  nearZ = r.Float(3800);
  imagePlaneZ = r.Float(3804);
  baseImagePlaneZ = r.Float(3808);
  depthScale = r.Float(3812);
  savedDepthScale = r.Float(3816);
  factor3DTo2D = r.Float(3820);
  saved3DTo2D = r.Float(3824);
  imagePlaneWidth = r.Float(3832);
  expertMode = r.Flag(3836);
  moveCameraMode = r.Flag(3837);
  // Views built stays: the views are this run's.
  name = r.Name(3840);
  basePosition = r.Vec(4352);
  position = r.Vec(4364);
  stereoBasePosition = r.Vec(4376);
  previousPosition = r.Vec(4388);
  moveDirection = r.Vec(4400);
  lookAt = r.Vec(4424);
  lookAtOffset = r.Vec(4448);
  linkDelta = r.Vec(4460);
  scratchRotation = r.Matrix(4488);
  upDownEnabled = r.Flag(4588);
  moveSpeed = r.Float(4592);
  rotationSpeed = r.Float(4596);
  pitchSpeed = r.Float(4600);
  zoomSpeed = r.Float(4604);
  moveStep = r.Float(4608);
  rotationStep = r.Float(4612);
  pitchStep = r.Float(4616);
  bool* flags[] = {&yawEnabled, &pitchEnabled, &headingLocked, &frozen,     &linked,         &lookAtMode,
                   &follow,     &onPath,       &collisions,    &terrainTracking};
  for (size_t i = 0; i < std::size(flags); ++i) *flags[i] = r.Flag(kFlagBlock + i);
  slideDirection = r.Vec(4632);
  slideFactor = r.Float(4644);
  followDistance = r.Float(4700);
  relativeYaw = r.Float(4704);
  viewerMode = r.Flag(4732);
  probeLength = r.Float(4736);
  initialGroundHeight = r.Float(4740);
  maxDistance2 = r.Float(4744);
  minDistance2 = r.Float(4748);
  yawMax = r.Float(4752);
  yawMin = r.Float(4756);
  pitchMax = r.Float(4760);
  pitchMin = r.Float(4764);
  groundQueryPending = r.Flag(4768);
  onLift = r.Flag(4769);
  liftFloorOffset = r.Vec(4772);
  skipFollowAdjustment = r.Flag(4792);
  groundHeight = r.Float(4796);
  flightPosition = r.Vec(4800);
  fallStartSpeed = r.Float(4812);
  fallAcceleration = r.Float(4816);
  fallThreshold = r.Float(4820);
  // The platform and ground models are this run's: the ride starts afresh.
  ridingPlatform = false;
  platformPosition = r.Vec(4832);
  platformRotation = r.Vec(4844);
  platformInverse = r.Matrix(4880);
  frustumTop = r.Float(5084);
  frustumBottom = r.Float(5088);
  frustumLeft = r.Float(5092);
  frustumRight = r.Float(5096);
  imagePlaneShift = r.Float(5100);
  eyeOffset = r.Float(5108);
  // The clip index only below this camera's clip count.
  const int32_t clip = r.Int(5132);
  if (clip >= -1 && clip < static_cast<int32_t>(clips.size())) {
    currentClip = clip;
    clipTime = r.Float(5144);
    // Playback resumes only with a real clip.
    playing = clip >= 0 && r.Flag(5148);
    activeMarker = clip >= 0 ? r.Int(5152) : -1;
    reverse = r.Flag(5156);
  } else {
    currentClip = -1;
    playing = false;
    activeMarker = -1;
  }
  // The cached sine and cosine follow the restored yaw.
  const float radians = yaw * 0.017453292f;
  sinYaw = std::sin(radians);
  cosYaw = std::cos(radians);
  reader.Skip(kRecordSize);
  return 0;
}
