// The saved-world record of a camera: its layout and its restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "render/camera.h"

namespace {

// Copies four bytes at a byte offset into a float with memcpy rather than a cast, so the read
// works at any alignment; the offset plus four must lie inside the buffer.
float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Same as FloatAt, for a 32-bit signed integer.
int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Repeats the five-unit string "cam_ä" sixty times, which gives exactly 300 units, so the name is
// longer than the 255 units the record keeps; the substr only guards the length.
ZString LongName() {
  ZString name;
  while (name.size() < 300) name += u"cam_\u00e4";
  return name.substr(0, 300);
}

// Sizes the buffer to exactly kRecordSize before WriteRecord fills it, so any write past the
// record would run off the vector.
std::vector<uint8_t> Record(const ZCamera& camera) {
  std::vector<uint8_t> bytes(ZCamera::kRecordSize);
  camera.WriteRecord(bytes.data());
  return bytes;
}

TEST(CameraRecord, Layout) {
  ZEngine engine;
  ZCamera camera(&engine);
  camera.yaw = 33.0f;
  camera.SetName(LongName());
  // SetName keeps only the first 255 units of the 300 it is given.
  EXPECT_EQ(camera.GetName(), LongName().substr(0, 255));
  camera.position = ZVec3(1, 2, 3);
  camera.stripTexture = 7;
  const std::vector<uint8_t> b = Record(camera);
  // The record already holds 7, so changing the field afterwards leaves the checked bytes as they
  // were.
  camera.stripTexture = -1;  // not ours to delete

  EXPECT_EQ(FloatAt(b, 12), 33.0f);
  // The name: 255 UTF-16LE units, then a zero unit.
  const ZString expected = LongName().substr(0, 255);
  // Each unit is written low byte first at 3840 + 2i, high byte next, so 255 units fill bytes 3840
  // to 4349 and the terminator takes 4350 and 4351.
  for (size_t i = 0; i < 255; ++i) {
    ASSERT_EQ(b[3840 + 2 * i], expected[i] & 0xff) << i;
    ASSERT_EQ(b[3840 + 2 * i + 1], expected[i] >> 8) << i;
  }
  EXPECT_EQ(b[3840 + 510], 0);
  EXPECT_EQ(b[3840 + 511], 0);
  // The position's x, y and z follow each other as floats at 4364, 4368 and 4372.
  EXPECT_EQ(FloatAt(b, 4364), 1.0f);
  EXPECT_EQ(FloatAt(b, 4368), 2.0f);
  EXPECT_EQ(FloatAt(b, 4372), 3.0f);
  EXPECT_EQ(IntAt(b, 5116), 7);

  // References and list storage hold nothing.
  const struct {
    // Each entry is a byte offset and a length in bytes.
    size_t at, size;
  } references[] = {{0, 4},    {24, 80},   {2152, 4}, {4784, 4}, {4788, 4},
                    {4956, 4}, {5068, 16}, {5112, 4}, {5120, 4}, {5128, 4}};
  // Every byte of every span must be zero; the streamed offset names the first byte that is not.
  for (const auto& r : references)
    for (size_t i = 0; i < r.size; ++i) ASSERT_EQ(b[r.at + i], 0) << "offset " << r.at + i;

  // Defaults where the layout shows them.
  EXPECT_EQ(FloatAt(b, 4), 45.0f);
  // These values come from a freshly built camera, since the test sets none of them.
  EXPECT_EQ(FloatAt(b, 3788), 2.56f);
  EXPECT_EQ(FloatAt(b, 3832), 39.37f);
  EXPECT_EQ(b[3837], 1);
  EXPECT_EQ(FloatAt(b, 4744), 1e17f);
  EXPECT_EQ(FloatAt(b, 4796), -1000000.0f);
  EXPECT_EQ(FloatAt(b, 4820), 1e11f);
  EXPECT_EQ(FloatAt(b, 4948), -1.0f);  // reserved (0, -1, 0)
  EXPECT_EQ(IntAt(b, 5132), -1);
  EXPECT_EQ(IntAt(b, 5136), -1);
  EXPECT_EQ(IntAt(b, 5152), -1);
  // Flags: yaw keys, pitch keys, ..., collisions, terrain tracking.
  const uint8_t flags[] = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0};
  // Eleven one-byte flags from offset 4620; a fresh camera has the first two and the ninth and
  // tenth set, and the rest clear.
  for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(b[4620 + i], flags[i]) << i;
}

TEST(CameraRecord, LoadTakesValuesAndKeepsTheLiveParts) {
  ZEngine engine;
  ZCamera saved(&engine);
  saved.yaw = 33.0f;
  saved.SetName(LongName());
  saved.position = ZVec3(1, 2, 3);
  saved.stripTexture = 7;
  // After the load, currentClip is -1 rather than the saved 4.
  saved.currentClip = 4;  // a clip this camera has not got
  std::vector<uint8_t> bytes = Record(saved);
  saved.stripTexture = -1;
  // The extra byte lets the check at the next position assert show that LoadRaw consumes exactly
  // kRecordSize bytes and no more.
  bytes.push_back(0xAB);  // what follows the record stays unread

  ZCamera camera(&engine);
  // The views are built before loading, so the checks after the load can show that LoadRaw keeps
  // them.
  camera.SetupMultiview(true);
  ASSERT_EQ(camera.views.size(), static_cast<size_t>(engine.viewCount));
  // Copies the pointer list so the views can be compared by identity after the load.
  const std::vector<ZCamera*> views = camera.views;
  const int32_t strip = camera.stripTexture;

  ZByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(camera.LoadRaw(reader), 0);
  EXPECT_EQ(reader.Position(), bytes.data() + ZCamera::kRecordSize);
  EXPECT_EQ(camera.yaw, 33.0f);
  EXPECT_EQ(camera.GetName(), LongName().substr(0, 255));
  EXPECT_EQ(camera.position, ZVec3(1, 2, 3));
  // sinYaw is recomputed from the loaded yaw, in degrees times 0.017453292; for 33 degrees that is
  // about 0.5446.
  EXPECT_NEAR(camera.sinYaw, std::sin(33.0f * 0.017453292f), 1e-6f);
  // The views, viewsBuilt, the strip texture and the engine pointer stay as they were before the
  // load, even though the record holds zero in its reference spans.
  EXPECT_EQ(camera.views, views);
  EXPECT_TRUE(camera.viewsBuilt);
  EXPECT_EQ(camera.stripTexture, strip);
  EXPECT_EQ(camera.engine, &engine);
  EXPECT_EQ(camera.currentClip, -1);

  // A record cut short: 2, nothing read, nothing changed.
  ZCamera other(&engine);
  ZByteReader shortReader(bytes.data(), ZCamera::kRecordSize - 1);
  // A fresh camera's yaw is 90 and its name is "UNNAMED_CAMERA", so finding these values
  // afterwards shows that no part of the short record was copied.
  EXPECT_EQ(other.LoadRaw(shortReader), 2);
  EXPECT_EQ(shortReader.Position(), bytes.data());
  EXPECT_EQ(other.yaw, 90.0f);
  EXPECT_EQ(other.GetName(), u"UNNAMED_CAMERA");
}

// The limits, fall values, motion state, flags and path name must all survive a write, load and
// rewrite.
TEST(CameraRecord, RoundTripOfTheNavigationState) {
  ZEngine engine;
  ZCamera a(&engine);
  a.SetYawLimits(10, 300);
  a.SetPitchLimits(-20, 30);
  a.SetFallParameters(10, 2, 400);
  a.motion.SetJumpEnabled(true);
  a.motion.Start(ZVec3(1, 2, 3), ZVec3(0, 0, 9), ZVec3(0, 0, -400));
  a.lookAtMode = true;
  a.collisions = false;
  a.pathName = u"route";
  std::vector<uint8_t> bytes = Record(a);
  ZCamera b(&engine);
  ZByteReader reader(bytes.data(), bytes.size());
  ASSERT_EQ(b.LoadRaw(reader), 0);
  // Comparing whole records catches any field that LoadRaw skips or that WriteRecord derives
  // differently on the second camera.
  EXPECT_EQ(Record(b), bytes);
}

}  // namespace
