// Entity appearance and services: the entity's own brush, names and children,
// distances and angles, conversion between entity spaces (TForm), the world matrix,
// pick and collision settings and results, and the bounding sphere.
#include <algorithm>
#include <cmath>

#include "engine/math/trig.h"
#include "engine/math/vector.h"
#include "engine/mesh/brush.h"
#include "engine/scene/entity.h"
#include "engine/scene/subtree_walk.h"

// ---- Appearance -------------------------------------------------------------------

void TEntity::EntityColor(float red, float green, float blue) { brush->BrushColor(red, green, blue); }
// Each appearance setter writes into the entity's own brush object, so the change reaches whatever
// reads that brush, not a copy.
void TEntity::EntityAlpha(float alpha) { brush->BrushAlpha(alpha); }
void TEntity::EntityShininess(float shininess) { brush->BrushShininess(shininess); }
void TEntity::EntityTexture(const TexturePtr& texture, int frame, int index) {
  brush->BrushTexture(texture, frame, index);
}
void TEntity::EntityFX(int fx) { brush->BrushFX(fx); }

// BlendChanged runs only after the brush holds the new blend, so anything it reads from the brush
// sees the new value.
void TEntity::EntityBlend(int blend) {
  brush->BrushBlend(blend);
  BlendChanged();
}

// Switching auto-fade on stores both distances; fade_near should be below fade_far for a gradual
// fade between them.
void TEntity::EntityAutoFade(float near_dist, float far_dist) {
  auto_fade = 1;
  fade_near = near_dist;
  fade_far = far_dist;
}

// A null source brush is ignored and leaves the entity's brush untouched.
void TEntity::PaintEntity(const BrushPtr& source) {
  if (source) brush->PaintFrom(*source);
}

// Returns a copy of the entity's brush, so changing it does not repaint the entity; a null entity
// yields null.
BrushPtr TBrush::GetEntityBrush(const EntityPtr& entity) { return entity ? entity->brush->Copy() : nullptr; }

// ---- Names and children -------------------------------------------------------------

EntityPtr TEntity::GetChild(int n) const {
  // Child numbers start at 1, so n = 1 reads index 0, and zero or negative n yields null.
  if (n < 1) return nullptr;
  return children.ValueAtIndex(static_cast<size_t>(n - 1));
}

EntityPtr TEntity::FindChild(const std::string& wanted) const {
  // Each child, then its own subtree, then the next child: the first in that order wins.
  for (SubtreeWalk walk(this); walk.Next();) {
    const EntityPtr& c = walk.Current();
    if (c->name == wanted) return c;
    walk.Descend();
  }
  return nullptr;
}

// Counts every descendant in the subtree, not the entity itself, and adds them to the count passed
// in; a null entity returns that count unchanged.
int TEntity::CountAllChildren(const TEntity* entity, int count) {
  if (!entity) return count;
  for (SubtreeWalk walk(entity); walk.Next(); walk.Descend()) ++count;
  return count;
}

// counter is taken by reference and keeps rising across the walk, so a caller can carry one
// running count; with counter 0 and n = 3, the first child is 1, its first child 2, and the next
// entity in walk order is returned.
EntityPtr TEntity::GetChildFromAll(int n, int& counter, const TEntity* entity) const {
  if (!entity) entity = this;
  EntityPtr result;
  for (SubtreeWalk walk(entity); walk.Next();) {
    ++counter;
    if (counter == n) {
      result = walk.Current();
      walk.Leave();  // its own later siblings go uncounted
      continue;
    }
    // Once found deeper down, the remaining siblings are counted but not descended into.
    if (!result) walk.Descend();
  }
  return result;
}

// ---- Distances and angles -------------------------------------------------------------

float TEntity::EntityDistanceSquared(const EntityPtr& other) const {
  if (!other) return 0;
  // Reads the translation row of each world matrix; the z term's sign is flipped, which squaring
  // cancels.
  const float dx = other->matrix.grid[3][0] - matrix.grid[3][0];
  const float dy = other->matrix.grid[3][1] - matrix.grid[3][1];
  const float dz = -other->matrix.grid[3][2] + matrix.grid[3][2];
  return dx * dx + dy * dy + dz * dz;
}

float TEntity::EntityDistance(const EntityPtr& other) const { return float(Sqr(EntityDistanceSquared(other))); }

// Measured in the x-z plane from world positions: another entity straight along +z gives ATan2(0,
// dz) = 0.
float TEntity::DeltaYaw(const EntityPtr& other) const {
  if (!other) return 0;
  const float dx = other->EntityX(1) - EntityX(1);
  const float dz = other->EntityZ(1) - EntityZ(1);
  return float(-ATan2(dx, dz));
}

float TEntity::DeltaPitch(const EntityPtr& other) const {
  if (!other) return 0;
  const float dx = other->EntityX(1) - EntityX(1);
  const float dy = other->EntityY(1) - EntityY(1);
  const float dz = other->EntityZ(1) - EntityZ(1);
  // The pitch angle is taken against the horizontal distance, so a target directly level gives 0.
  return float(-ATan2(dy, Sqr(dx * dx + dz * dz)));
}

// ---- Space conversion -----------------------------------------------------------------

bool TEntity::InverseInWorld(TMatrix& m, bool with_translation) const {
  // Undoes the entity's local transform in reverse order: scale, then roll, pitch and yaw, then
  // the optional translation.
  m.Scale(1 / scale_x, 1 / scale_y, 1 / scale_z);
  m.RotateRoll(-roll);
  m.RotatePitch(-pitch);
  m.RotateYaw(-yaw);
  if (with_translation) m.Translate(-pos_x, -pos_y, -pos_z);
  // Returning false lets InverseChain go on to the parent.
  return false;
}

// Starts from identity, then applies dest's inverse and each ancestor's in turn up to the root;
// the loop would stop early only on a true return, which InverseInWorld never gives.
void TEntity::InverseChain(TMatrix& m, const TEntity* dest, bool with_translation) {
  m.LoadIdentity();
  for (const TEntity* e = dest; e; e = e->parent)
    if (e->InverseInWorld(m, with_translation)) return;
}

void TEntity::TFormPoint(float x, float y, float z, const TEntity* source, const TEntity* dest) {
  TMatrix m;
  if (source) {
    m.Overwrite(source->matrix);
    // The z axis is negated on the way into the matrix and back out of it; with an unrotated,
    // unscaled source at x = 10 and a point at x = 1, row 3 reads x = 11.
    m.Translate(x, y, -z);
    x = m.grid[3][0], y = m.grid[3][1], z = -m.grid[3][2];
  }
  // A null dest leaves the result in world space; a null source treats the input as world space.
  if (dest) {
    InverseChain(m, dest, true);
    m.Translate(x, y, -z);
    x = m.grid[3][0], y = m.grid[3][1], z = -m.grid[3][2];
  }
  tformed_x = x, tformed_y = y, tformed_z = z;
}

void TEntity::TFormVector(float x, float y, float z, const TEntity* source, const TEntity* dest) {
  float out[3];
  TransformVector(x, y, z, source, dest, out);
  tformed_x = out[0], tformed_y = out[1], tformed_z = out[2];
}

// Clearing the source's translation and projective terms leaves only rotation and scale, so a
// direction is not moved by the entity's position.
void TEntity::TransformVector(float x, float y, float z, const TEntity* source, const TEntity* dest, float out[3]) {
  TMatrix m;
  if (source) {
    m.Overwrite(source->matrix);
    m.grid[3][0] = m.grid[3][1] = m.grid[3][2] = 0;
    m.grid[3][3] = 1;
    m.grid[0][3] = m.grid[1][3] = m.grid[2][3] = 0;
    m.Translate(x, y, -z);
    x = m.grid[3][0], y = m.grid[3][1], z = -m.grid[3][2];
  }
  if (dest) {
    // The inverse chain is built without translation for the same reason.
    InverseChain(m, dest, false);
    m.Translate(x, y, -z);
    x = m.grid[3][0], y = m.grid[3][1], z = -m.grid[3][2];
  }
  out[0] = x, out[1] = y, out[2] = z;
}

void TEntity::TFormNormal(float x, float y, float z, const TEntity* source, const TEntity* dest) {
  TFormVector(x, y, z, source, dest);
  const float length = float(Sqr(tformed_x * tformed_x + tformed_y * tformed_y + tformed_z * tformed_z));
  if (length == 0) return;  // a zero direction stays (0, 0, 0) rather than NaN
  tformed_x /= length;
  tformed_y /= length;
  tformed_z /= length;
}

float TEntity::GetMatElement(int col, int row) const {
  // Any index outside 0..3 returns 0 instead of reading past the grid.
  if (col < 0 || col > 3 || row < 0 || row > 3) return 0;
  return matrix.grid[col][row];
}

// ---- Pick and collision settings and results ---------------------------------------------

void TEntity::ResetEntity() {
  // Drops all recorded impacts and stores the current global position in prev_x/y/z.
  collision_count = 0;
  collisions.clear();
  prev_x = EntityX(1);
  prev_y = EntityY(1);
  prev_z = EntityZ(1);
}

void TEntity::EntityRadius(float rx, float ry, float rz) {
  radius_x = rx;
  // A zero y or z radius falls back to x: EntityRadius(2, 0, 0) gives 2, 2, 2.
  radius_y = ry == 0.0f ? rx : ry;
  radius_z = rz == 0.0f ? rx : rz;
}

void TEntity::EntityBox(float x, float y, float z, float w, float h, float d) {
  box_x = x, box_y = y, box_z = z, box_w = w, box_h = h, box_d = d;
}

void TEntity::EntityType(int type, int recursive) {
  collision_type = type;
  // Only 1 spreads the type to every descendant; any other value changes this entity alone.
  if (recursive != 1) return;
  for (SubtreeWalk walk(this); walk.Next(); walk.Descend()) walk.Current()->collision_type = type;
}

void TEntity::EntityPickMode(int mode, int option) {
  pick_mode = mode;
  pick_option = option;
}

const TCollisionImpact* TEntity::Impact(int i) const {
  // Impacts are numbered from 1 and must fall within both collision_count and the stored list;
  // otherwise null, and each accessor below then returns 0 or null.
  if (i < 1 || i > collision_count || i > static_cast<int>(collisions.size())) return nullptr;
  return &collisions[static_cast<size_t>(i - 1)];
}

float TEntity::CollisionX(int i) const { auto* c = Impact(i); return c ? c->x : 0.0f; }
float TEntity::CollisionY(int i) const { auto* c = Impact(i); return c ? c->y : 0.0f; }
float TEntity::CollisionZ(int i) const { auto* c = Impact(i); return c ? c->z : 0.0f; }
float TEntity::CollisionNX(int i) const { auto* c = Impact(i); return c ? c->nx : 0.0f; }
float TEntity::CollisionNY(int i) const { auto* c = Impact(i); return c ? c->ny : 0.0f; }
float TEntity::CollisionNZ(int i) const { auto* c = Impact(i); return c ? c->nz : 0.0f; }
float TEntity::CollisionTime(int i) const { auto* c = Impact(i); return c ? c->time : 0.0f; }
// The impact holds the entity weakly, so an entity destroyed since the collision yields null.
EntityPtr TEntity::CollisionEntity(int i) const { auto* c = Impact(i); return c ? c->entity.lock() : nullptr; }
SurfacePtr TEntity::CollisionSurface(int i) const { auto* c = Impact(i); return c ? c->surface : nullptr; }
int TEntity::CollisionTriangle(int i) const { auto* c = Impact(i); return c ? c->triangle : 0; }

EntityPtr TEntity::EntityCollided(int type) const {
  // What this entity ran into, then what of that type ran into this one.
  for (int i = 1; i <= collision_count; ++i) {
    EntityPtr hit = CollisionEntity(i);
    if (hit && hit->collision_type == type) return hit;
  }
  for (const EntityPtr& e : entity_list) {
    if (e->collision_type != type) continue;
    for (int i = 1; i <= e->collision_count; ++i)
      if (e->CollisionEntity(i).get() == this) return e;
  }
  return nullptr;
}

// ---- Bounds -----------------------------------------------------------------------

// Here rather than beside TakeWorldScale: a second walk in UpdateChildren's file keeps
// the compiler from inlining the walk's steps into UpdateChildren, every move's loop.
void TEntity::TakeWorldScalesBelow(TEntity* top) {
  // Below a bone there are most often only the bones it carries, each placed on its own:
  // no walk then, as a skeleton is posed every frame.
  const TEntity::List::Link* c = top->children.FirstLink();
  while (c && !c->value->FollowsParent()) c = top->children.NextLink(c);
  // Without a single parent-following child there is nothing to rescale, and the walk is skipped.
  if (!c) return;
  for (SubtreeWalk walk(top); walk.Next();) {
    const EntityPtr& c = walk.Current();
    // Skipping without Descend also leaves that child's whole subtree untouched.
    if (!c->FollowsParent()) continue;  // a bound bone's comes from its matrix
    c->TakeWorldScale();
    walk.Descend();
  }
}

TSphere TEntity::BoundingSphere() const {
  TSphere sphere;
  sphere.centre = TVector::Create(EntityX(1), EntityY(1), EntityZ(1));
  // The absolute value is taken, so a negative cull_radius gives the same sphere as its positive.
  sphere.radius = std::fabs(cull_radius);
  return sphere;
}

TSphere TEntity::SphereAround(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z,
                              float r) const {
  TSphere sphere;
  // The box centre is taken from the entity's own space into world space (null dest).
  TFormPoint(min_x + (max_x - min_x) / 2.0f, min_y + (max_y - min_y) / 2.0f, min_z + (max_z - min_z) / 2.0f, this,
             nullptr);
  sphere.centre = TVector::Create(tformed_x, tformed_y, tformed_z);
  // Absolute scales: a mirrored mesh has the same extent as its unmirrored twin.
  const TVector scale = WorldScale();
  const float sx = std::fabs(r * scale.x);
  const float sy = std::fabs(r * scale.y);
  const float sz = std::fabs(r * scale.z);
  // The largest absolute world scale sets the radius: r = 2 with scale (1, -3, 0.5) gives 6.
  sphere.radius = std::max(sx, std::max(sy, sz));
  return sphere;
}
