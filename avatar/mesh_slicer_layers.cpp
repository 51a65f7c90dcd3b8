// The main slicer's layer passes: entry boxes and ordering, hiding of inner
// pieces that an outer one encloses, the pushes that move clothing layers
// apart, the trim of lower layers by the volumes above them, and the layer
// contacts between torso pieces.
#include <algorithm>
#include <cmath>

#include "avatar/mesh_slicer.h"
#include "avatar/object_context.h"
#include "model/model.h"

namespace {

// Body landmarks, in the body's coordinates (x across, z up).
constexpr float kWaistLimit = -15.376f;
// Torso passes subtract this from both pieces before computing targets and add it back afterwards,
// so TorsoFactors sees coordinates relative to it.
const ZVec3 kTorsoOrigin(0.0f, 0.056f, -0.673f);
// Break points in the x-z plane for TorsoFactors: kP1–kP2 and kP3–kP4 each define a line giving z
// as a function of |x|, while kP5, kP6 and kP7 supply the x and z thresholds between the factor
// regions.
const ZVec3 kP1(0.0f, 0.0f, 1.2036f), kP2(25.266f, 0.0f, -0.241f), kP3(9.04f, 0.0f, -2.716f),
    kP4(27.275f, 0.0f, -14.234f), kP5(6.695f, 0.0f, -2.404f), kP6(9.539f, 0.0f, -1.402f), kP7(6.166f, 0.0f, -4.877f);
// The two leg axes mirror each other in x; each runs from an upper point to a lower one, and
// LegAxisPoint interpolates along them by height.
const ZVec3 kLeftLegUpper(-3.308f, 0.85f, -14.917f), kLeftLegLower(-13.537f, 2.6f, -51.644f);
const ZVec3 kRightLegUpper(3.308f, 0.85f, -14.917f), kRightLegLower(13.537f, 2.6f, -51.644f);
// A face passes the corner rule only when none of its three corners is shared by more than this
// many faces; pushes, pulls and contacts skip faces that fail it.
constexpr int kCornerRuleFaces = 12;
// Contacts are sought only for vertices whose probe point lies at or below this height.
constexpr float kContactLowerLimit = -12.0f;

// Chooses the left axis for negative x and the right one otherwise (x of zero goes right), then
// takes the axis point at the vertex's height. t is 1 at the upper point and 0 at the lower one,
// and it extrapolates beyond them. For z = -33.2805, t = 0.5 and the left axis gives (-8.4225,
// 1.725, -33.2805).
ZVec3 LegAxisPoint(const ZVec3& v) {
  const ZVec3& U = v.x < 0.0f ? kLeftLegUpper : kRightLegUpper;
  const ZVec3& W = v.x < 0.0f ? kLeftLegLower : kRightLegLower;
  const float t = (v.z - W.z) / (U.z - W.z);
  return W + (U - W) * t;
}

// Takes its argument by value, so the caller's vector is left as it was.
ZVec3 Unit(ZVec3 v) { return v.Normalize(); }

// The geometry of a piece as a pass sees it when it begins.
struct Piece {
  // positions points into the object's live list, so moves made after construction show through
  // Corner, while normals and cornerRule keep the values computed here.
  ZObject* object = nullptr;
  std::vector<ZVec3>* positions = nullptr;
  std::vector<ZVec3> normals;
  std::vector<uint8_t> cornerRule;  // per face: every corner in at most 12 faces

  // Counts, for every vertex, the face corners that use it, then gives each face a unit normal and
  // its corner rule flag; a null object or a piece rejected by FaceCount gets empty tables.
  explicit Piece(ZObject* o) : object(o) {
    if (!o) return;
    positions = &o->currentPositions;
    const size_t faceCount = FaceCount();
    std::vector<int32_t> uses(positions->size(), 0);
    for (size_t f = 0; f < faceCount; ++f)
      for (int k = 0; k < 3; ++k) ++uses[static_cast<size_t>(o->faces[f][k])];
    normals.resize(faceCount);
    cornerRule.resize(faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
      const ZIndex3& t = o->faces[f];
      const ZVec3& c0 = (*positions)[static_cast<size_t>(t[0])];
      const ZVec3& c1 = (*positions)[static_cast<size_t>(t[1])];
      const ZVec3& c2 = (*positions)[static_cast<size_t>(t[2])];
      // The normal is (c2 − c1) × (c1 − c0); this winding fixes which side of a face counts as its
      // front, and every sign test in the passes depends on it.
      normals[f] = Unit(CrossProduct(c2 - c1, c1 - c0));
      cornerRule[f] = 1;
      for (int k = 0; k < 3; ++k)
        if (uses[static_cast<size_t>(t[k])] > kCornerRuleFaces) cornerRule[f] = 0;
    }
  }
  // Faces whose corners all lie inside the position list; a piece read by
  // the model reader always has them.
  size_t FaceCount() const {
    if (!object || !positions) return 0;
    // The smaller of the stored faces and faceCount, with a negative faceCount treated as zero.
    const size_t n = std::min(object->faces.size(), static_cast<size_t>(std::max(object->faceCount, 0)));
    // A single corner outside the position list makes the whole piece report zero faces, so none
    // of its faces is ever tested.
    for (size_t f = 0; f < n; ++f)
      for (int k = 0; k < 3; ++k)
        if (object->faces[f][k] < 0 || static_cast<size_t>(object->faces[f][k]) >= positions->size()) return 0;
    return n;
  }
  // No bounds check: valid only for f below FaceCount().
  const ZVec3& Corner(size_t f, int k) const { return (*positions)[static_cast<size_t>(object->faces[f][k])]; }
};

// Strict accepts only crossings strictly between the segment's ends; Clamped also accepts the
// ends, after moving t values within 0.0001 outside [0, 1] onto them.
enum class TRule { Strict, Clamped };

// Where the segment S -> E crosses face f of the piece, when it does.
bool Crossing(const Piece& piece, size_t f, const ZVec3& S, const ZVec3& E, TRule rule, bool snap, ZVec3& hit) {
  // Intersects the segment with the face's plane, then checks the hit against the triangle by
  // solving for its coordinates along the two edges from corner 0; hit is written only on success.
  const ZVec3& n = piece.normals[f];
  const float den = DotProduct(n, E - S);
  // A zero denominator means the segment runs parallel to the face plane, so there is no single
  // crossing.
  if (den == 0.0f) return false;
  const ZVec3& c0 = piece.Corner(f, 0);
  // t is the fraction of the way from S to E at which the plane is met; t = 0.25 puts the hit a
  // quarter of the way along.
  float t = DotProduct(n, c0 - S) / den;
  if (rule == TRule::Strict) {
    if (!(t > 0.0f && t < 1.0f)) return false;
  } else {
    // For example t = -0.00005 becomes 0, so the hit lands exactly on S.
    if (t >= -0.0001f && t < 0.0f) t = 0.0f;
    if (t > 1.0f && t <= 1.0001f) t = 1.0f;
    if (!(t >= 0.0f && t <= 1.0f)) return false;
  }
  const ZVec3 H = S + (E - S) * t;
  const ZVec3 e1 = piece.Corner(f, 1) - c0;
  const ZVec3 e2 = piece.Corner(f, 2) - c0;
  const ZVec3 w = H - c0;
  const float e12 = DotProduct(e1, e2), e11 = DotProduct(e1, e1), e22 = DotProduct(e2, e2);
  // d is zero when the two edges are parallel, as for a degenerate face, and such a face is
  // rejected.
  const float d = e12 * e12 - e11 * e22;
  if (d == 0.0f) return false;
  // u and v solve w = u·e1 + v·e2 from the two dot products; (0,0) is corner 0, (1,0) corner 1 and
  // (0,1) corner 2.
  float u = (e12 * DotProduct(w, e2) - e22 * DotProduct(w, e1)) / d;
  float v = (e12 * DotProduct(w, e1) - e11 * DotProduct(w, e2)) / d;
  // Snapping only lifts small negatives to zero; the u + v ≤ 1 edge gets no tolerance.
  if (snap) {
    if (u >= -0.0001f && u < 0.0f) u = 0.0f;
    if (v >= -0.0001f && v < 0.0f) v = 0.0f;
  }
  // Points on the edges count as inside.
  if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f)) return false;
  hit = H;
  return true;
}

// x scaled about the leg axis by the piece's extent: |x| / m of the offset.
float LegX(float x, float axisX, float m, float factor, float sign) {
  // With x = 5, axisX = 4, m = 10, factor 1.25 and sign +1, share is 0.5 and the result is 5 + 0.5
  // · 1 · 1.25 = 5.625; sign -1 gives 4.375, and an m of zero leaves x unchanged.
  const float share = m != 0.0f ? std::fabs(x) / m : 0.0f;
  return x + sign * share * ((x - axisX) * factor);
}

// Per-axis multipliers that TorsoTarget applies to a point's coordinates.
struct Factors {
  float x, y, z;
};

// The torso targets' factors for a point relative to the torso origin:
// kind 0 push, 1 the outer piece's pull limit, 2 the inner pull.
Factors TorsoFactors(const ZVec3& p, int kind) {
  // Works on |x|, so both sides get the same factors. za is the height of the kP1–kP2 line at s
  // and zb that of the kP3–kP4 line; the point's height against these and kP5.z, and s against
  // kP5.x and kP6.x, choose the case.
  const float s = std::fabs(p.x);
  const float z = p.z;
  const float za = kP1.z + (s - kP1.x) / (kP2.x - kP1.x) * (kP2.z - kP1.z);
  const float zb = kP3.z + (s - kP3.x) / (kP4.x - kP3.x) * (kP4.z - kP3.z);
  const bool wide = s > kP6.x;
  // w rises linearly from 0 at s = kP6.x to 1.2 at s = 40; at s = 24.7695 it is 0.6, so the wide
  // push factors become 2.6 in y and 2.4 in z.
  const float w = (s - kP6.x) * 1.2f / (40.0f - kP6.x);
  // r(k) runs linearly from k at s = kP5.x to 1 at s = kP6.x, and q(k) from 1 at s = kP7.x to k at
  // s = kP6.x; fabs keeps both non-negative past those points.
  auto r = [&](float k) { return std::fabs(1.0f + (1.0f - k) / (kP6.x - kP5.x) * (s - kP6.x)); };
  auto q = [&](float k) { return std::fabs(1.0f + (k - 1.0f) / (kP6.x - kP7.x) * (s - kP7.x)); };
  static const Factors kOuterNarrow[3] = {{1.0f, 2.0f, 1.8f}, {1.0f, 0.7f, 0.7f}, {1.0f, 0.5f, 0.5f}};
  const Factors outerWide[3] = {{1.0f, 2.0f + w, 1.8f + w}, {1.0f, 0.7f, 0.7f}, {1.0f, 0.5f, 0.5f}};
  // Above the kP1–kP2 line the outer factors apply, widened by w beyond kP6.x.
  if (za < z) return wide ? outerWide[kind] : kOuterNarrow[kind];
  if (z > kP5.z) {
    if (wide) return outerWide[kind];
    static const float kX[3] = {1.4f, 0.7f, 0.6f}, kY[3] = {2.0f, 0.7f, 0.5f}, kZ[3] = {1.8f, 0.7f, 0.5f};
    // Between kP5.x and kP6.x the x factor runs from the table value at kP5.x to 1 at kP6.x, and
    // the z factor follows q.
    if (s > kP5.x) return {r(kX[kind]), kY[kind], q(kZ[kind])};
    const float span = za - kP5.z;
    // rise is 0 at kP5.z and 1 on the kP1–kP2 line; for kind 0 at rise 0.5 the z factor is 1 + 0.5
    // · 0.8 = 1.4. A zero span gives rise 0.
    const float rise = span != 0.0f ? (z - kP5.z) / span : 0.0f;
    static const float kRise[3] = {0.8f, -0.3f, -0.5f};
    return {kX[kind], kY[kind], 1.0f + rise * kRise[kind]};
  }
  // Below kP5.z only wide points above the kP3–kP4 line get the outer factors; the rest take
  // kRest, whose z factor of 1 leaves height unchanged.
  if (wide && zb < z) return outerWide[kind];
  static const Factors kRest[3] = {{1.4f, 2.0f, 1.0f}, {0.7f, 0.7f, 1.0f}, {0.6f, 0.5f, 1.0f}};
  return kRest[kind];
}

// Scales each coordinate about the origin of whatever frame p is in; the torso passes call it
// after shifting to the torso origin.
ZVec3 TorsoTarget(const ZVec3& p, int kind) {
  const Factors f = TorsoFactors(p, kind);
  return {p.x * f.x, p.y * f.y, p.z * f.z};
}

// Moves every position of the object by d; the torso passes call it in pairs so each shift is
// undone.
void Translate(ZObject* o, const ZVec3& d) {
  for (ZVec3& p : o->currentPositions) p += d;
}

// True when the entry shares any bit with bit.
bool Covers(const ZSlicerEntry& e, uint32_t bit) { return (e.coverBits & bit) != 0; }

}  // namespace

// Keeps each sub-slicer with its entry, but only when both indexes have one; entries past the end
// of subSlicers_ swap alone.
void ZMeshSlicer::SwapEntries(size_t a, size_t b) {
  if (a == b) return;
  std::swap(entries_[a], entries_[b]);
  if (a < subSlicers_.size() && b < subSlicers_.size()) std::swap(subSlicers_[a], subSlicers_[b]);
}

// Prefers the sub-slicer's box when the entry has one, matching where ComputeEntryBoxes writes.
float ZMeshSlicer::EntryMaxX(size_t entry) const {
  return entry < subSlicers_.size() ? subSlicers_[entry]->box_.maxX : entries_[entry].box.maxX;
}

// Widens each box in x and z by the owner's current positions, starting from what the box already
// holds. It writes into the sub-slicer's box where one exists and copies that to the entry, so
// both agree. y is not tracked, and an entry without an owner keeps its box.
void ZMeshSlicer::ComputeEntryBoxes() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    ZBoundingBox& box = i < subSlicers_.size() ? subSlicers_[i]->box_ : entries_[i].box;
    if (const ZObject* o = entries_[i].owner)
      for (const ZVec3& p : o->currentPositions) {
        box.minX = std::min(box.minX, p.x);
        box.maxX = std::max(box.maxX, p.x);
        box.minZ = std::min(box.minZ, p.z);
        box.maxZ = std::max(box.maxZ, p.z);
      }
    entries_[i].box = box;
  }
}

// Exchange sort into ascending layer through SwapEntries, so sub-slicers follow; layerGroups_ then
// holds the run length of each layer, e.g. layers 0, 0, 1, 3, 3 give {2, 1, 2}.
void ZMeshSlicer::SortEntriesByLayer() {
  for (size_t c = 0; c < entries_.size(); ++c)
    for (size_t i = c + 1; i < entries_.size(); ++i)
      if (entries_[i].layer < entries_[c].layer) SwapEntries(i, c);
  layerGroups_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i == 0 || entries_[i].layer != entries_[i - 1].layer)
      layerGroups_.push_back(1);
    else
      ++layerGroups_.back();
  }
}

void ZMeshSlicer::HideEnclosedEntries() {
  // With fewer than two layers, no entry has a higher layer that could enclose it.
  if (layerGroups_.size() < 2) return;
  size_t groupStart = 0;
  // The last group is skipped, since nothing lies above it.
  for (size_t g = 0; g + 1 < layerGroups_.size(); ++g) {
    const size_t groupEnd = groupStart + static_cast<size_t>(layerGroups_[g]);
    // Each entry of group g is tested against every entry in all later, higher groups, scanned
    // from the last entry down.
    for (size_t j = groupStart; j < groupEnd; ++j)
      for (size_t k = entries_.size(); k-- > groupEnd;) {
        ZSlicerEntry& inner = entries_[j];
        const ZSlicerEntry& outer = entries_[k];
        // Only pieces sharing a cover bit are compared, and an entry already hidden is not tested
        // again.
        if (!(inner.coverBits & outer.coverBits) || inner.hidden) continue;
        // Enclosed means the inner box has a smaller maxX and lies strictly inside the outer's z
        // range; minX is not compared.
        if (!(inner.box.maxX < outer.box.maxX && inner.box.maxZ < outer.box.maxZ && inner.box.minZ > outer.box.minZ))
          continue;
        // The inner entry's own sub-slicer is reset and given only the outer entry, with writeOut_
        // off; a false result from Slice hides the inner entry. subSlicers_ must reach index j.
        ZMeshSlicer& sub = *subSlicers_[j];
        sub.ResetSubSlicer();
        sub.SetBody(inner.owner);
        sub.entries_.push_back(outer);
        sub.writeOut_ = 0;
        sub.current_ = inner;
        sub.hasCurrent_ = 1;
        if (!sub.Slice()) inner.hidden = 1;
      }
    groupStart = groupEnd;
  }
}

// Runs the feet, legs and torso passes in that order, so a piece rebuilt in one pass is what later
// passes cut. In each pass the covering entries are sorted by ascending layer, and every visible
// one is sliced by the entries above it in that group. The feet pass also adds pure legs entries,
// and the legs pass adds pure torso entries, unless the piece itself covers both regions.
void ZMeshSlicer::TrimLowerLayers() {
  for (uint32_t bit : {kCoverFeet, kCoverLegs, kCoverTorso}) {
    std::vector<size_t> group;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (Covers(entries_[i], bit)) group.push_back(i);
    for (size_t c = 0; c < group.size(); ++c)
      for (size_t i = c + 1; i < group.size(); ++i)
        if (entries_[group[i]].layer < entries_[group[c]].layer) std::swap(group[i], group[c]);

    for (size_t gi = 0; gi < group.size(); ++gi) {
      const size_t b = group[gi];
      if (entries_[b].hidden) continue;
      ZMeshSlicer& sub = *subSlicers_[b];
      sub.ResetSubSlicer();
      // Adds the group's entries above gi, from the highest layer down to the one just above.
      for (size_t k = group.size(); k-- > gi + 1;) sub.entries_.push_back(entries_[group[k]]);
      const uint32_t cover = entries_[b].coverBits;
      for (const ZSlicerEntry& j : entries_) {
        const bool legsUnderFeet = bit == kCoverFeet && j.coverBits == kCoverLegs &&
                                   !((cover & kCoverFeet) && (cover & kCoverLegs));
        const bool torsoOverLegs = bit == kCoverLegs && j.coverBits == kCoverTorso &&
                                   !((cover & kCoverLegs) && (cover & kCoverTorso));
        if (legsUnderFeet || torsoOverLegs) sub.entries_.push_back(j);
      }
      // An entry with nothing above it and no extra entries is left as it is.
      if (sub.entries_.empty()) continue;
      ZObject* piece = entries_[b].owner;
      sub.SetBody(piece);
      // Unlike the hiding test, this slice runs with writeOut_ set, and its result feeds
      // RebuildPiece.
      sub.writeOut_ = 1;
      sub.current_ = entries_[b];
      sub.hasCurrent_ = 1;
      // A failed slice or a null rebuild leaves the piece and its entries untouched.
      if (!sub.Slice()) continue;
      ZObject* rebuilt = RebuildPiece(piece, sub);
      if (!rebuilt) continue;
      // Every entry of the piece follows it to its new object.
      for (ZSlicerEntry& e : entries_)
        if (e.owner == piece) e.owner = rebuilt;
    }
  }
}

// Moves entries whose coverBits equal 1, 3, 7, 2, 6 and 4, in that order, to the front; any other
// values end up after them. For example coverBits 2, 1, 3 become 1, 3, 2.
void ZMeshSlicer::OrderEntriesByCover() {
  size_t next = 0;
  for (uint32_t value : {1u, 3u, 7u, 2u, 6u, 4u})
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].coverBits == value && i >= next) SwapEntries(i, next++);
  // coverGroups_ holds the run length of each coverBits value in the new order.
  coverGroups_.clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i == 0 || entries_[i].coverBits != entries_[i - 1].coverBits)
      coverGroups_.push_back(1);
    else
      ++coverGroups_.back();
  }
  // Outermost layer first within each group.
  size_t start = 0;
  // Each run is exchange-sorted into descending layer through SwapEntries, so sub-slicers stay
  // paired.
  for (int32_t count : coverGroups_) {
    const size_t end = start + static_cast<size_t>(count);
    for (size_t c = start; c < end; ++c)
      for (size_t i = c + 1; i < end; ++i)
        if (entries_[i].layer > entries_[c].layer) SwapEntries(i, c);
    start = end;
  }
}

// ---- Pushes ----

void ZMeshSlicer::PushLegLayers() {
  // Visible leg entries are sorted by ascending layer; a ends as the highest-index visible feet
  // entry, the only feet piece used.
  std::vector<size_t> legs;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Covers(entries_[i], kCoverLegs) && !entries_[i].hidden) legs.push_back(i);
  for (size_t c = 0; c < legs.size(); ++c)
    for (size_t i = c + 1; i < legs.size(); ++i)
      if (entries_[legs[i]].layer < entries_[legs[c]].layer) std::swap(legs[i], legs[c]);
  size_t feet = 0, a = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Covers(entries_[i], kCoverFeet) && !entries_[i].hidden) {
      a = i;
      ++feet;
    }
  // Each leg entry is handled from the innermost out. The feet piece is first pushed against it
  // when their layers and covers allow. Then every leg entry above it is pushed out of it, and it
  // is pulled behind each one. Later calls see the positions that earlier calls moved.
  for (size_t di = 0; di < legs.size(); ++di) {
    const size_t d = legs[di];
    if (feet > 0) {
      const bool above = entries_[d].layer > entries_[a].layer;
      // The pair is handled when the leg piece has the higher layer, or when neither also covers
      // the other's region; in these calls the feet piece is the inner one and the leg piece the
      // outer.
      if ((!Covers(entries_[d], kCoverFeet) || above) && (!Covers(entries_[a], kCoverLegs) || above)) {
        PushOuterLegs(a, d);
        PullInnerLegs(a, d);
      }
    }
    for (size_t ei = di + 1; ei < legs.size(); ++ei) {
      PushOuterLegs(d, legs[ei]);
      PullInnerLegs(d, legs[ei]);
    }
  }
}

// Mirrors PushLegLayers one region up: torso entries are the layers, and the last visible legs
// entry takes the place of the feet piece.
void ZMeshSlicer::PushTorsoLayers() {
  std::vector<size_t> torso;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Covers(entries_[i], kCoverTorso) && !entries_[i].hidden) torso.push_back(i);
  for (size_t c = 0; c < torso.size(); ++c)
    for (size_t i = c + 1; i < torso.size(); ++i)
      if (entries_[torso[i]].layer < entries_[torso[c]].layer) std::swap(torso[i], torso[c]);
  size_t legs = 0, a = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Covers(entries_[i], kCoverLegs) && !entries_[i].hidden) {
      a = i;
      ++legs;
    }
  for (size_t di = 0; di < torso.size(); ++di) {
    const size_t d = torso[di];
    if (legs > 0) {
      const bool above = entries_[d].layer > entries_[a].layer;
      if ((!Covers(entries_[d], kCoverLegs) || above) && (!Covers(entries_[a], kCoverTorso) || above)) {
        PushOuterTorso(a, d);
        PullInnerTorso(a, d);
      }
    }
    for (size_t ei = di + 1; ei < torso.size(); ++ei) {
      PushOuterTorso(d, torso[ei]);
      PullInnerTorso(d, torso[ei]);
    }
  }
}

namespace {

// Moves the outer piece Q out of the inner piece P: stage 1 along the
// segment from its push target to its position, stage 2 keeps it off P
// between the push target and the pull limit.
void PushOuter(Piece& inner, ZObject* outer, const std::vector<ZVec3>& push, const std::vector<ZVec3>& pull,
               const std::vector<uint8_t>& stage1, const std::vector<uint8_t>& stage2, TRule stage1Rule,
               float stage1Gap) {
  // Targets and flags are indexed by vertex and must have one entry per position of outer.
  std::vector<ZVec3>& positions = outer->currentPositions;
  const size_t faces = inner.FaceCount();
  for (size_t v = 0; v < positions.size(); ++v) {
    if (!stage1[v]) continue;
    // Stage 1: for each allowed vertex, the segment from its push target T1 to its position C is
    // tested against inner's faces that pass the corner rule and whose normals point against C −
    // T1.
    const ZVec3 C = positions[v];
    const ZVec3& T1 = push[v];
    ZVec3 hit, last;
    bool any = false;
    for (size_t f = 0; f < faces; ++f) {
      if (!inner.cornerRule[f] || !(DotProduct(inner.normals[f], C - T1) < 0.0f)) continue;
      if (Crossing(inner, f, T1, C, stage1Rule, true, hit)) {
        last = hit;
        any = true;
      }
    }
    // The crossing kept is the one from the highest-numbered face, not the nearest; the vertex
    // moves to stage1Gap beyond it, toward T1.
    if (any) positions[v] = last - Unit(C - T1) * stage1Gap;
  }
  // Stage 2 runs on positions moved by stage 1 but with targets from before it; the T1 to T2
  // segment is tested against faces facing against T2 − T1, without the corner rule.
  for (size_t v = 0; v < positions.size(); ++v) {
    if (!stage2[v]) continue;
    const ZVec3& T1 = push[v];
    const ZVec3& T2 = pull[v];
    ZVec3 hit;
    for (size_t f = 0; f < faces; ++f) {
      if (!(DotProduct(inner.normals[f], T2 - T1) < 0.0f)) continue;
      if (!Crossing(inner, f, T1, T2, TRule::Clamped, true, hit)) continue;
      const ZVec3 d = positions[v] - hit;
      // 0.0225 is 0.15 squared: a vertex within 0.15 of a crossing is set 0.15 from it on the T1
      // side, and a later face can move it again.
      if (DotProduct(d, d) < 0.0225f) positions[v] = hit - Unit(T2 - T1) * 0.15f;
    }
  }
}

// Pulls the inner piece P behind the outer piece Q's surface.
void PullInner(Piece& outer, ZObject* inner, const std::vector<ZVec3>& target, const std::vector<uint8_t>& allowed,
               float gap) {
  // For each allowed vertex, the segment from its position C to its target T3 is tested strictly,
  // without snapping, against outer's faces that pass the corner rule and face against T3 − C. The
  // vertex moves gap past the crossing from the highest-numbered face, toward T3.
  std::vector<ZVec3>& positions = inner->currentPositions;
  const size_t faces = outer.FaceCount();
  for (size_t v = 0; v < positions.size(); ++v) {
    if (!allowed[v]) continue;
    const ZVec3 C = positions[v];
    const ZVec3& T3 = target[v];
    ZVec3 hit, last;
    bool any = false;
    for (size_t f = 0; f < faces; ++f) {
      if (!outer.cornerRule[f] || !(DotProduct(outer.normals[f], T3 - C) < 0.0f)) continue;
      if (Crossing(outer, f, C, T3, TRule::Strict, false, hit)) {
        last = hit;
        any = true;
      }
    }
    if (any) positions[v] = last + Unit(T3 - C) * gap;
  }
}

}  // namespace

// Moves piece q's vertices out of piece p. Push targets spread each vertex away from its leg axis
// by 1.25 times its offset, and pull limits draw it toward the axis by the same amount. In x the
// offset is also scaled by |x| over q's maxX, and z is unchanged. For c.y = 3 and axis y = 1, push
// y is 5.5 and pull y is 0.5.
void ZMeshSlicer::PushOuterLegs(size_t p, size_t q) {
  ZObject* P = entries_[p].owner;
  ZObject* Q = entries_[q].owner;
  // Both entries need owners, and these must be different pieces.
  if (p == q || !P || !Q || P == Q) return;
  Piece inner(P);
  const float m = EntryMaxX(q);
  const bool torso = Covers(entries_[q], kCoverTorso);
  const std::vector<ZVec3>& pos = Q->currentPositions;
  std::vector<ZVec3> push(pos.size()), pull(pos.size());
  std::vector<uint8_t> stage1(pos.size()), stage2(pos.size());
  for (size_t v = 0; v < pos.size(); ++v) {
    const ZVec3& c = pos[v];
    const ZVec3 A = LegAxisPoint(c);
    push[v] = {LegX(c.x, A.x, m, 1.25f, 1.0f), c.y + (c.y - A.y) * 1.25f, c.z};
    pull[v] = {LegX(c.x, A.x, m, 1.25f, -1.0f), c.y - (c.y - A.y) * 1.25f, c.z};
    // When the outer piece also covers the torso, only vertices at or below the waist limit move.
    stage1[v] = !torso || c.z <= kWaistLimit;
    stage2[v] = !torso || pull[v].z <= kWaistLimit;
  }
  PushOuter(inner, Q, push, pull, stage1, stage2, TRule::Strict, 0.35f);
}

// Pulls piece p's vertices behind piece q toward targets 0.8 of the way to the leg axis in y, with
// x scaled by p's maxX. When q covers the torso, only vertices at or below the waist limit move,
// and they end 0.4 past q's surface.
void ZMeshSlicer::PullInnerLegs(size_t p, size_t q) {
  ZObject* P = entries_[p].owner;
  ZObject* Q = entries_[q].owner;
  if (p == q || !P || !Q || P == Q) return;
  Piece outer(Q);
  const float m = EntryMaxX(p);
  const bool torso = Covers(entries_[q], kCoverTorso);
  const std::vector<ZVec3>& pos = P->currentPositions;
  std::vector<ZVec3> target(pos.size());
  std::vector<uint8_t> allowed(pos.size());
  for (size_t v = 0; v < pos.size(); ++v) {
    const ZVec3& c = pos[v];
    const ZVec3 A = LegAxisPoint(c);
    target[v] = {LegX(c.x, A.x, m, 0.8f, -1.0f), c.y - (c.y - A.y) * 0.8f, c.z};
    allowed[v] = !torso || c.z <= kWaistLimit;
  }
  PullInner(outer, P, target, allowed, 0.4f);
}

// Shifts both pieces into the torso frame so TorsoTarget scales about the torso origin, pushes q
// out of p there, and shifts them back; the two Translate pairs must stay matched or the pieces
// are left displaced.
void ZMeshSlicer::PushOuterTorso(size_t p, size_t q) {
  ZObject* P = entries_[p].owner;
  ZObject* Q = entries_[q].owner;
  if (p == q || !P || !Q || P == Q) return;
  Translate(P, -kTorsoOrigin);
  Translate(Q, -kTorsoOrigin);
  Piece inner(P);
  const bool legs = Covers(entries_[q], kCoverLegs);
  // The waist limit in the shifted frame: -15.376 − (-0.673) = -14.703.
  const float limit = kWaistLimit - kTorsoOrigin.z;
  const std::vector<ZVec3>& pos = Q->currentPositions;
  std::vector<ZVec3> push(pos.size()), pull(pos.size());
  std::vector<uint8_t> stage1(pos.size()), stage2(pos.size());
  for (size_t v = 0; v < pos.size(); ++v) {
    push[v] = TorsoTarget(pos[v], 0);
    pull[v] = TorsoTarget(pos[v], 1);
    // When the outer piece also covers the legs, only vertices at or above the waist move, the
    // reverse of the leg pass's limit for pieces that also cover the torso.
    stage1[v] = !legs || pos[v].z >= limit;
    stage2[v] = !legs || pull[v].z >= limit;
  }
  PushOuter(inner, Q, push, pull, stage1, stage2, TRule::Clamped, 0.3f);
  Translate(P, kTorsoOrigin);
  Translate(Q, kTorsoOrigin);
}

// The same frame shift around a pull of p behind q toward its kind 2 targets, ending 0.15 past q's
// surface; when q also covers the legs, only vertices at or above the waist move.
void ZMeshSlicer::PullInnerTorso(size_t p, size_t q) {
  ZObject* P = entries_[p].owner;
  ZObject* Q = entries_[q].owner;
  if (p == q || !P || !Q || P == Q) return;
  Translate(P, -kTorsoOrigin);
  Translate(Q, -kTorsoOrigin);
  Piece outer(Q);
  const bool legs = Covers(entries_[q], kCoverLegs);
  const float limit = kWaistLimit - kTorsoOrigin.z;
  const std::vector<ZVec3>& pos = P->currentPositions;
  std::vector<ZVec3> target(pos.size());
  std::vector<uint8_t> allowed(pos.size());
  for (size_t v = 0; v < pos.size(); ++v) {
    target[v] = TorsoTarget(pos[v], 2);
    allowed[v] = !legs || pos[v].z >= limit;
  }
  PullInner(outer, P, target, allowed, 0.15f);
  Translate(P, kTorsoOrigin);
  Translate(Q, kTorsoOrigin);
}

// ---- Layer contacts ----

namespace {

// Rebuilds each vertex's list of the faces that use it, counting only the first faces faces; it
// must run before FaceRuleFromLists.
void BuildVertexFaces(ZObject* o, size_t faces) {
  std::vector<std::vector<int32_t>>& lists = o->avatar.vertexFaces;
  lists.assign(o->currentPositions.size(), {});
  for (size_t f = 0; f < faces; ++f)
    for (int k = 0; k < 3; ++k) lists[static_cast<size_t>(o->faces[f][k])].push_back(static_cast<int32_t>(f));
}

// Adds the other two corners of each face to each corner's neighbour list when missing, keeping
// the entries already there and growing the lists to the vertex count.
void CompleteNeighbours(ZObject* o, size_t faces) {
  std::vector<std::vector<int32_t>>& lists = o->avatar.vertexNeighbours;
  if (lists.size() < o->currentPositions.size()) lists.resize(o->currentPositions.size());
  for (size_t f = 0; f < faces; ++f)
    for (int k = 0; k < 3; ++k) {
      std::vector<int32_t>& list = lists[static_cast<size_t>(o->faces[f][k])];
      for (int step = 1; step <= 2; ++step) {
        const int32_t other = o->faces[f][(k + step) % 3];
        if (std::find(list.begin(), list.end(), other) == list.end()) list.push_back(other);
      }
    }
}

// The same more-than-12-faces rule as Piece::cornerRule, read from vertexFaces instead.
bool FaceRuleFromLists(const ZObject* o, size_t f) {
  for (int k = 0; k < 3; ++k)
    if (o->avatar.vertexFaces[static_cast<size_t>(o->faces[f][k])].size() > static_cast<size_t>(kCornerRuleFaces))
      return false;
  return true;
}

}  // namespace

// Runs only when gender_ is u"male". Torso entries, hidden ones included, are sorted by ascending
// layer. With at least two, each pair among the first three is probed in both directions, and each
// crossing is stored as a layer contact on the probing piece.
void ZMeshSlicer::DetectLayerContacts() {
  if (gender_ != u"male") return;
  std::vector<size_t> torso;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Covers(entries_[i], kCoverTorso)) torso.push_back(i);
  for (size_t c = 0; c < torso.size(); ++c)
    for (size_t i = c + 1; i < torso.size(); ++i)
      if (entries_[torso[i]].layer < entries_[torso[c]].layer) std::swap(torso[i], torso[c]);
  if (torso.size() < 2) return;
  // The working list holds three: the innermost three take part.
  if (torso.size() > 3) torso.resize(3);

  for (size_t i = 0; i < torso.size(); ++i)
    for (size_t j = i + 1; j < torso.size(); ++j) {
      const ZSlicerEntry& ea = entries_[torso[i]];
      const ZSlicerEntry& eb = entries_[torso[j]];
      // Hidden, ownerless or shared pieces are skipped pair by pair.
      if (ea.hidden || eb.hidden || !ea.owner || !eb.owner || ea.owner == eb.owner) continue;
      ZObject* a = ea.owner;
      ZObject* b = eb.owner;
      // m comes from the outer entry of the pair and scales both probes.
      const float m = EntryMaxX(torso[j]);

      Piece pa(a);
      const size_t aFaces = pa.FaceCount();
      // a's vertex face and neighbour lists are rebuilt before its faces are tested.
      BuildVertexFaces(a, aFaces);
      CompleteNeighbours(a, aFaces);
      const std::vector<ZVec3> bPositions = b->currentPositions;
      for (size_t k = 0; k < bPositions.size(); ++k) {
        const ZVec3& C = bPositions[k];
        const ZVec3 A = LegAxisPoint(C);
        // Each vertex of the outer piece b is probed toward the leg axis; G keeps C's z, so the
        // height limit below tests the vertex itself.
        const ZVec3 G(LegX(C.x, A.x, m, 1.25f, -1.0f), C.y - (C.y - A.y) * 0.5f, C.z);
        if (!(G.z <= kContactLowerLimit)) continue;
        ZVec3 hit;
        for (size_t f = 0; f < aFaces; ++f) {
          // Faces of a that pass the rule and face against G − C get a strict, snapped test; every
          // crossed face adds its own contact to b, marked 1.0.
          if (!(DotProduct(pa.normals[f], G - C) < 0.0f) || !FaceRuleFromLists(a, f)) continue;
          if (!Crossing(pa, f, C, G, TRule::Strict, true, hit)) continue;
          ZLayerContact contact;
          contact.vertex = static_cast<int32_t>(k);
          contact.position = C;
          contact.touches.push_back({a, {static_cast<int32_t>(f)}, 1.0f});
          b->avatar.layerContacts.push_back(std::move(contact));
        }
      }

      Piece pb(b);
      const size_t bFaces = pb.FaceCount();
      BuildVertexFaces(b, bFaces);
      const std::vector<ZVec3> aPositions = a->currentPositions;
      for (size_t k = 0; k < aPositions.size(); ++k) {
        const ZVec3& C = aPositions[k];
        const ZVec3 A = LegAxisPoint(C);
        // Each vertex of a is probed outward by the push spread. The probe is tested against faces
        // of b that have at least one corner at or below the waist limit and whose normals point
        // along G − C. Each crossing adds a contact to a, marked -1.0.
        const ZVec3 G(LegX(C.x, A.x, m, 1.25f, 1.0f), C.y + (C.y - A.y) * 1.25f, C.z);
        if (!(G.z <= kContactLowerLimit)) continue;
        ZVec3 hit;
        for (size_t f = 0; f < bFaces; ++f) {
          if (!(pb.Corner(f, 0).z <= kWaistLimit || pb.Corner(f, 1).z <= kWaistLimit ||
                pb.Corner(f, 2).z <= kWaistLimit))
            continue;
          if (!(DotProduct(pb.normals[f], G - C) > 0.0f) || !FaceRuleFromLists(b, f)) continue;
          if (!Crossing(pb, f, C, G, TRule::Strict, true, hit)) continue;
          ZLayerContact contact;
          contact.vertex = static_cast<int32_t>(k);
          contact.position = C;
          contact.touches.push_back({b, {static_cast<int32_t>(f)}, -1.0f});
          a->avatar.layerContacts.push_back(std::move(contact));
        }
      }
    }
}
