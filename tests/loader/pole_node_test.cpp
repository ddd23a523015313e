// Static model nodes turned to pitch +-90 in the file, as Z-up exporters write them:
// the local angles the reader gives rebuild the node's turn, and a small turn of the
// node stays small. A node at pitch 45 keeps its angles bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "loader/loader_fixture.h"
#include "support/world_axes.h"

namespace {

using namespace velmora;

class PoleNode : public LoaderTest {
 protected:
  // A root node holding the node "part", turned by these angles, with one triangle.
  static EntityPtr LoadTurnedPart(float pitch, float yaw, float roll) {
    TB3dWriter w;
    w.Header().BeginNode("scene");
    w.BeginNode("part", {1, 2, 3}, {1, 1, 1}, FileQuat(pitch, yaw, roll));
    w.BeginMesh().Vrts(0, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}).Tris(-1, {0, 1, 2});
    MeshPtr scene = Load(w);
    return scene ? FindChild(scene, "part") : nullptr;
  }
};

TEST_F(PoleNode, LocalAnglesRebuildTheNodeAndASmallTurnStaysSmall) {
  const Turn cases[] = {
      {90, 30, 0}, {-90, 30, 0}, {90, 180, 0}, {-90, -20, 70}, {89.99f, 150, -110}, {-89.999f, 30, 70},
      {89.94f, 10, 3}, {-89.9f, 3, -10},
  };
  constexpr float kNudge = 0.01f;  // degrees
  for (const Turn& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      ResetEngine();
      const std::string what = TurnName(c) + " turned about local axis " + std::to_string(axis);
      EntityPtr part = LoadTurnedPart(c.pitch, c.yaw, c.roll);
      ASSERT_NE(part, nullptr);
      // The scene node stands unturned: the part's local turn is its world turn.
      const WorldAxes read = AxesTurnedTo(EntityPitch(part, 0), EntityYaw(part, 0), EntityRoll(part, 0));
      EXPECT_LE(AxesApart(read, AxesOf(part)), 1e-4f) << what;
      // Measured from the turn the angles describe: the loaded matrix went through the
      // clearing of elements within 1e-4 of 0, which the first command undoes.
      TurnEntity(part, axis == 0 ? kNudge : 0, axis == 1 ? kNudge : 0, axis == 2 ? kNudge : 0, 0);
      EXPECT_NEAR(TurnDegrees(read, AxesOf(part)), kNudge, 1e-3) << what;
    }
  }
}

TEST_F(PoleNode, ANodeAtPitch45KeepsItsAngles) {
  EntityPtr part = LoadTurnedPart(45, 30, 70);
  ASSERT_NE(part, nullptr);
  const float got[] = {EntityPitch(part, 0), EntityYaw(part, 0), EntityRoll(part, 0)};
  const float want[] = {0x1.68p+5f, 0x1.e00006p+4f, 0x1.17fffep+6f};  // recorded
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], want[i]) << "angle " << i;
}

}  // namespace
