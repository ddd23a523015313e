// Pivots turned to pitch +-90 and a hair short of it, through the command set: their
// world angles rebuild them, EntityParent(.., 1) keeps them and what hangs on them in
// place, and the world forms of RotateEntity, PositionEntity and TranslateEntity under
// such a parent land where asked. Pitch 45 controls keep their answers bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/commands.h"
#include "support/engine_reset.h"
#include "support/world_axes.h"

namespace {

using namespace velmora;
using PoleAngles = EngineTest;

// Unit axes rebuilt from angles read back may differ by this much per element; a point
// carried on them by this much per unit of its distance.
constexpr float kAxesTolerance = 1e-4f;

// At the poles, and a ten-thousandth of a degree to three degrees short of them, each
// with yaws and rolls that the elements near zero there would lose: a yaw or roll of a
// few degrees loses its elements to the clearing out to about pitch 89.9.
std::vector<Turn> PoleTurns() {
  std::vector<Turn> turns;
  for (float pitch : {90.0f, -90.0f, 89.9999f, -89.9999f, 89.999f, -89.999f, 89.99f, -89.99f, 89.95f, -89.95f,
                      89.94f, -89.94f, 89.9f, -89.9f, 89.5f, 87.0f})
    for (auto [yaw, roll] : {std::pair{30.0f, 0.0f}, {-20.0f, 70.0f}, {150.0f, -110.0f}, {10.0f, 3.0f}, {3.0f, -10.0f}})
      turns.push_back({pitch, yaw, roll});
  return turns;
}

WorldAxes AxesFromWorldAngles(const EntityPtr& e) {
  return AxesTurnedTo(EntityPitch(e, 1), EntityYaw(e, 1), EntityRoll(e, 1));
}

TEST_F(PoleAngles, WorldAnglesRebuildTheOrientation) {
  for (const Turn& t : PoleTurns()) {
    ResetEngine();
    EntityPtr root = CreatePivot(nullptr);
    RotateEntity(root, t.pitch, t.yaw, t.roll, 0);
    EXPECT_LE(AxesApart(AxesFromWorldAngles(root), AxesOf(root)), kAxesTolerance) << TurnName(t) << " root";

    // The same world turn under a turned parent: a world matrix with rounding in it.
    EntityPtr parent = CreatePivot(nullptr);
    RotateEntity(parent, 10, 20, 30, 0);
    EntityPtr child = CreatePivot(parent);
    RotateEntity(child, t.pitch, t.yaw, t.roll, 1);
    EXPECT_LE(AxesApart(AxesOf(child), AxesOf(root)), kAxesTolerance) << TurnName(t) << " child";
    EXPECT_LE(AxesApart(AxesFromWorldAngles(child), AxesOf(child)), kAxesTolerance) << TurnName(t) << " child";
  }
}

// p stands at (1, 2, 3) with a pivot hung on it about 3.9 units out; p goes under a
// turned parent and back to the root, in world terms: neither moves.
TEST_F(PoleAngles, ReparentingInWorldTermsKeepsThePlace) {
  for (const Turn& t : PoleTurns()) {
    ResetEngine();
    EntityPtr p = CreatePivot(nullptr);
    PositionEntity(p, 1, 2, 3, 0);
    RotateEntity(p, t.pitch, t.yaw, t.roll, 0);
    EntityPtr hung = CreatePivot(p);
    PositionEntity(hung, 1.5f, -2, 3, 0);
    EntityPtr other = CreatePivot(nullptr);
    PositionEntity(other, 4, 5, 6, 0);
    RotateEntity(other, 10, 20, 30, 0);
    const WorldAxes axes = AxesOf(p);
    const Point at = WorldAt(hung);
    const float lever = Apart(at, WorldAt(p));
    for (const auto& [new_parent, what] : {std::pair{other, "under a turned parent"}, {EntityPtr(), "back to the root"}}) {
      EntityParent(p, new_parent, 1);
      EXPECT_LE(AxesApart(AxesOf(p), axes), kAxesTolerance) << TurnName(t) << " " << what;
      EXPECT_LE(Apart(WorldAt(hung), at), lever * kAxesTolerance) << TurnName(t) << " " << what;
    }
  }
}

// A child placed, turned and moved in world terms under a parent at (1, 2, 3) turned
// near a pole: it lands as asked, as under any parent.
TEST_F(PoleAngles, WorldCommandsUnderAParentAtAPole) {
  struct Case {
    const char* what;
    std::function<void(const EntityPtr&)> run;
    Turn axes;  // the child's world turn afterwards
    Point at;   // its world place afterwards
  } cases[] = {
      {"RotateEntity to no turn", [](const EntityPtr& c) { RotateEntity(c, 0, 0, 0, 1); }, {0, 0, 0}, {1, 2, 3}},
      {"RotateEntity to (10, -35, 50)", [](const EntityPtr& c) { RotateEntity(c, 10, -35, 50, 1); }, {10, -35, 50},
       {1, 2, 3}},
      {"PositionEntity to (4, -5, 6)",
       [](const EntityPtr& c) {
         RotateEntity(c, 0, 0, 0, 1);
         PositionEntity(c, 4, -5, 6, 1);
       },
       {0, 0, 0}, {4, -5, 6}},
      {"TranslateEntity by (3, -7, 3)",
       [](const EntityPtr& c) {
         RotateEntity(c, 0, 0, 0, 1);
         TranslateEntity(c, 3, -7, 3, 1);
       },
       {0, 0, 0}, {4, -5, 6}},
  };
  for (const Turn& t : PoleTurns()) {
    for (const Case& c : cases) {
      ResetEngine();
      EntityPtr parent = CreatePivot(nullptr);
      PositionEntity(parent, 1, 2, 3, 0);
      RotateEntity(parent, t.pitch, t.yaw, t.roll, 0);
      EntityPtr child = CreatePivot(parent);
      c.run(child);
      const std::string what = TurnName(t) + " " + c.what;
      EXPECT_LE(AxesApart(AxesOf(child), AxesTurnedTo(c.axes.pitch, c.axes.yaw, c.axes.roll)), kAxesTolerance)
          << what;
      const float lever = Apart(c.at, WorldAt(parent));
      EXPECT_LE(Apart(WorldAt(child), c.at), lever * kAxesTolerance) << what;
    }
  }
}

// Away from the poles the answers are the ones the engine has always given, to the bit:
// world angles of a root and of a child, local values set in world terms under a
// turned parent, and a re-parenting in world terms.
TEST_F(PoleAngles, ControlsAtPitch45KeepTheirAnswers) {
  std::vector<std::pair<std::string, float>> got;
  auto read = [&](const std::string& what, float v) { got.emplace_back(what, v); };

  EntityPtr root = CreatePivot(nullptr);
  PositionEntity(root, 1, 2, 3, 0);
  RotateEntity(root, 45, 30, 70, 0);
  read("root pitch", EntityPitch(root, 1));
  read("root yaw", EntityYaw(root, 1));
  read("root roll", EntityRoll(root, 1));

  EntityPtr child = CreatePivot(root);
  RotateEntity(child, 20, 40, 60, 1);
  read("child local pitch", EntityPitch(child, 0));
  read("child local yaw", EntityYaw(child, 0));
  read("child local roll", EntityRoll(child, 0));
  read("child world yaw", EntityYaw(child, 1));
  PositionEntity(child, 4, -5, 6, 1);
  read("child local x", EntityX(child, 0));
  read("child local y", EntityY(child, 0));
  read("child local z", EntityZ(child, 0));

  EntityPtr other = CreatePivot(nullptr);
  PositionEntity(other, 4, 5, 6, 0);
  RotateEntity(other, -45, 120, -30, 0);
  EntityParent(root, other, 1);
  read("re-parented pitch", EntityPitch(root, 0));
  read("re-parented yaw", EntityYaw(root, 0));
  read("re-parented roll", EntityRoll(root, 0));
  read("child world x", EntityX(child, 1));
  read("child world y", EntityY(child, 1));
  read("child world z", EntityZ(child, 1));

  // The engine's answers, recorded: what is done at the poles must not reach pitch 45.
  const float want[] = {
      0x1.68p+5f, 0x1.e00002p+4f, 0x1.18p+6f,  // root
      -0x1.11f874p+4f, -0x1.4515b6p+4f, -0x1.e4f354p+2f, 0x1.400004p+5f,
      -0x1.428edep+1f, -0x1.51cf5cp+2f, 0x1.6e7a24p+2f,  // child
      0x1.23add4p+2f, -0x1.e06b8p+6f, 0x1.af9bcep+6f,
      0x1p+2f, -0x1.4p+2f, 0x1.800004p+2f,  // re-parented
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].second, want[i]) << got[i].first;
}

}  // namespace
