// EntityParent with the global flag: the entity, and the child it carries, stay where
// they stood in the world, turned and scaled as before, whatever turn and scale the new
// parent has. Compared through what a user reads: world positions and the world images
// of each local axis (TFormVector), which hold turn and scale together.
#include <array>
#include <string>

#include "engine/commands/commands.h"
#include "support/engine_reset.h"

namespace {

using namespace velmora;
using Reparent = EngineTest;

constexpr float kEps = 2e-4f;  // a few float roundings on values of about 10

struct Placing {
  float x, y, z;
  float pitch, yaw, roll;
  float sx, sy, sz;
};

PivotPtr PlacedPivot(const EntityPtr& parent, const Placing& p) {
  PivotPtr e = CreatePivot(parent);
  PositionEntity(e, p.x, p.y, p.z, 0);
  RotateEntity(e, p.pitch, p.yaw, p.roll, 0);
  ScaleEntity(e, p.sx, p.sy, p.sz, 0);
  return e;
}

// World position, then the world images of the local x, y and z axes.
using WorldView = std::array<float, 12>;

WorldView SeenInWorld(const EntityPtr& e) {
  WorldView v{EntityX(e, 1), EntityY(e, 1), EntityZ(e, 1)};
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    TFormVector(axes[a][0], axes[a][1], axes[a][2], e, nullptr);
    v[size_t(3 + 3 * a)] = TFormedX();
    v[size_t(4 + 3 * a)] = TFormedY();
    v[size_t(5 + 3 * a)] = TFormedZ();
  }
  return v;
}

void ExpectSameView(const WorldView& got, const WorldView& want, const std::string& who) {
  const char* part[] = {"position", "x axis", "y axis", "z axis"};
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], kEps) << who << ", " << part[i / 3] << " component " << i % 3;
}

// The cases stay where a world transform can be kept exactly. World angles are read back
// from the matrix, and a roll read from one whose x and y axes differ in length comes out
// changed: whatever rolls (the entity, or the new parent) has its x and y scale equal.
// Under a parent scaled unevenly, an entity turned otherwise than the parent would be
// sheared, which no local turn and scale can hold.
TEST_F(Reparent, GlobalFlagKeepsWorldPositionTurnAndScaleOfEntityAndChild) {
  constexpr Placing kNone{0, 0, 0, 0, 0, 0, 1, 1, 1};
  struct Case {
    const char* what;
    bool has_grandparent;
    Placing grandparent;  // above the new parent, when there is one
    Placing new_parent;   // local to the grandparent
    bool has_old_parent;
    Placing old_parent;
    Placing entity;  // local to the old parent
  };
  const Case cases[] = {
      {"to a pitched parent", false, kNone, {3, -2, 5, 30, 0, 0, 1, 1, 1}, false, kNone,
       {1, 2, 3, 10, 20, 30, 2, 2, 0.5f}},
      {"to a yawed parent scaled 2", false, kNone, {-4, 1, 2, 0, 40, 0, 2, 2, 2}, false, kNone,
       {1, 2, 3, 10, 20, 30, 1, 1, 3}},
      {"to a rolled parent scaled 0.5", false, kNone, {0, 6, -1, 0, 0, 50, 0.5f, 0.5f, 0.5f}, false, kNone,
       {-2, 1, 4, -35, 70, -15, 1.5f, 1.5f, 1}},
      {"to a parent turned about every axis", false, kNone, {2, 3, 4, 30, 40, 50, 2, 2, 2}, false, kNone,
       {5, -1, 2, -20, 65, -80, 1, 1, 3}},
      {"from a turned parent to another", false, kNone, {2, 3, 4, 30, 40, 50, 2, 2, 2}, true,
       {-3, 0, 7, -15, 25, 35, 1.5f, 1.5f, 1.5f}, {1, -2, 3, 45, -30, 60, 0.5f, 0.5f, 2}},
      {"to a parent turned about every axis, scaled unevenly, turned with it", false, kNone,
       {2, 3, 4, 30, 40, 50, 2, 2, 0.5f}, false, kNone, {5, -1, 2, 30, 40, 50, 1, 1, 3}},
      {"to a pitched, yawed parent scaled unevenly in x and y, turned with it", false, kNone,
       {-1, 2, 6, 20, -35, 0, 3, 1, 2}, false, kNone, {4, 0, 1, 20, -35, 0, 2, 0.5f, 1}},
      {"from an unevenly scaled parent to a turned one", false, kNone, {1, 1, 1, 10, -70, 25, 3, 3, 3}, true,
       {4, 0, -2, 0, 0, 0, 1, 2, 3}, {1, 1, 1, 0, 0, 0, 2, 1, 0.5f}},
      {"to a parent below a turned, scaled grandparent", true, {6, 0, 0, -25, 30, 15, 2, 2, 2},
       {0, 1, -3, 20, -45, 10, 1.5f, 1.5f, 1.5f}, false, kNone, {-1, 4, 2, 15, 100, -40, 3, 3, 1}},
  };
  constexpr Placing kChild{1, 2, -1, 15, -25, 35, 1, 0.5f, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntityPtr grandparent = c.has_grandparent ? PlacedPivot(nullptr, c.grandparent) : nullptr;
    const PivotPtr new_parent = PlacedPivot(grandparent, c.new_parent);
    const EntityPtr old_parent = c.has_old_parent ? PlacedPivot(nullptr, c.old_parent) : nullptr;
    const PivotPtr entity = PlacedPivot(old_parent, c.entity);
    const PivotPtr child = PlacedPivot(entity, kChild);
    const WorldView entity_before = SeenInWorld(entity), child_before = SeenInWorld(child);

    EntityParent(entity, new_parent, 1);
    ASSERT_EQ(GetParent(entity), new_parent);
    ExpectSameView(SeenInWorld(entity), entity_before, "entity");
    ExpectSameView(SeenInWorld(child), child_before, "child");

    FreeEntity(entity);
    FreeEntity(new_parent);
    if (old_parent) FreeEntity(old_parent);
    if (grandparent) FreeEntity(grandparent);
  }
}

}  // namespace
