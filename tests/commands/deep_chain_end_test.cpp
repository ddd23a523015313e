// Deep chains to the end of the program, through the commands: a chain left to the
// world list is let go when the program exits, however deep and whatever it holds; the
// world scale that culling and sprites read stays the product of the local scales as the
// chain changes; and a hidden parent hides what hangs below it from one frame to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/scene/entity.h"
#include "engine/scene/global.h"
#include "support/b3d_samples.h"
#include "support/render_fixture.h"

namespace {

using namespace velmora;

// Levels in each chain: at exit, a release nested once per level needs far more stack
// than a thread has at this depth.
constexpr int kExitDepth = 100000;

enum class Link { kPivot, kEmptyMesh, kCopiedSkeleton };
enum class Made { kByCreation, kReparentedUnderALaterPivot, kCopied };

// Builds a chain of about kExitDepth levels and keeps no handle to it: the world list
// alone holds it when the program ends.
void LeaveChainToTheWorld(Link link, Made made, const std::string& model_file) {
  EntityPtr root, last;
  switch (link) {
    case Link::kPivot:
      root = last = CreatePivot(nullptr);
      for (int i = 1; i < kExitDepth; ++i) last = CreatePivot(last);
      break;
    case Link::kEmptyMesh:
      root = last = CreateMesh(nullptr);
      for (int i = 1; i < kExitDepth; ++i) last = CreateMesh(last);
      break;
    case Link::kCopiedSkeleton: {
      // Each copy hangs on the knee bone of the one before: mesh, hip, knee, three levels.
      const MeshPtr model = LoadAnimMesh(model_file, nullptr);
      root = LoadAnimMesh(model_file, nullptr);
      last = FindChild(root, "knee");
      for (int levels = 3; levels < kExitDepth; levels += 3) last = FindChild(CopyEntity(model, last), "knee");
      break;
    }
  }
  ASSERT_NE(last, nullptr);
  if (made == Made::kReparentedUnderALaterPivot) EntityParent(root, CreatePivot(nullptr), 1);
  if (made == Made::kCopied) {
    ASSERT_NE(CopyEntity(root, nullptr), nullptr);
  }
}

TEST(DeepChainEnd, AProgramLeavingADeepChainToTheWorldListExitsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string model_file = TestTempPath("exit_chain.b3d");
  ASSERT_TRUE(SampleSkinnedModel().Save(model_file));
  const struct {
    const char* name;
    Link link;
    Made made;
  } cases[] = {
      {"pivots by creation", Link::kPivot, Made::kByCreation},
      {"pivots re-parented", Link::kPivot, Made::kReparentedUnderALaterPivot},
      {"pivots copied", Link::kPivot, Made::kCopied},
      {"empty meshes by creation", Link::kEmptyMesh, Made::kByCreation},
      {"empty meshes re-parented", Link::kEmptyMesh, Made::kReparentedUnderALaterPivot},
      {"empty meshes copied", Link::kEmptyMesh, Made::kCopied},
      {"skeletons by copying", Link::kCopiedSkeleton, Made::kByCreation},
      {"skeletons re-parented", Link::kCopiedSkeleton, Made::kReparentedUnderALaterPivot},
      {"skeletons copied", Link::kCopiedSkeleton, Made::kCopied},
  };
  for (const auto& c : cases) {
    // In a child process: its exit, where the world list goes, is what is tested.
    EXPECT_EXIT(
        {
          LeaveChainToTheWorld(c.link, c.made, model_file);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

// A chain of pivots, each scaled and turned its own way; the deepest's world scale
// against the product of the local scales from the root down, after each change.
TEST(DeepChainEnd, TheWorldScaleOfTheDeepestIsTheProductOfTheLocalScales) {
  constexpr int kDepth = 1000;
  std::vector<EntityPtr> chain{CreatePivot(nullptr)};
  for (int i = 1; i < kDepth; ++i) {
    chain.push_back(CreatePivot(chain.back()));
    ScaleEntity(chain.back(), 1.0f + float(i % 7 - 3) * 0.013f, 1.0f + float(i % 5 - 2) * 0.011f,
                1.0f + float(i % 3 - 1) * 0.007f, 0);
    TurnEntity(chain.back(), float(i % 11), float(i % 13) * 2.0f, float(i % 17), 0);
    PositionEntity(chain.back(), 0.5f, 0, 0.25f, 0);
  }
  const EntityPtr deepest = chain.back(), half = chain[kDepth / 2];
  const EntityPtr elsewhere = CreatePivot(nullptr);
  ScaleEntity(elsewhere, 3, 0.5f, 1.25f, 0);
  TurnEntity(elsewhere, 10, 20, 30, 0);

  const struct {
    const char* change;
    std::function<void()> run;
  } steps[] = {
      {"as made", [] {}},
      {"half way up scaled", [&] { ScaleEntity(half, 1.7f, 0.3f, 2.9f, 0); }},
      {"half way up scaled in world terms", [&] { ScaleEntity(half, 0.6f, 1.9f, 1.1f, 1); }},
      {"root moved and turned", [&] {
         MoveEntity(chain.front(), 1, 2, 3);
         TurnEntity(chain.front(), 5, 6, 7, 0);
       }},
      {"root scaled", [&] { ScaleEntity(chain.front(), 2.5f, 1.5f, 0.7f, 0); }},
      {"half way up re-parented, world kept", [&] { EntityParent(half, elsewhere, 1); }},
      {"half way up re-parented, local kept", [&] { EntityParent(half, chain.front(), 0); }},
      {"half way up made a root", [&] { EntityParent(half, nullptr, 1); }},
  };
  for (const auto& step : steps) {
    step.run();
    std::vector<EntityPtr> up;
    for (EntityPtr e = deepest; e; e = GetParent(e)) up.push_back(e);
    float x = 1, y = 1, z = 1;
    for (auto e = up.rbegin(); e != up.rend(); ++e) {
      x *= (*e)->EntityScaleX(0);
      y *= (*e)->EntityScaleY(0);
      z *= (*e)->EntityScaleZ(0);
    }
    EXPECT_EQ(deepest->EntityScaleX(1), x) << step.change;
    EXPECT_EQ(deepest->EntityScaleY(1), y) << step.change;
    EXPECT_EQ(deepest->EntityScaleZ(1), z) << step.change;
  }
}

// The product of the local y scales from the root down to e, in that order.
float ProductOfLocalScalesY(const EntityPtr& e) {
  const EntityPtr parent = GetParent(e);
  return parent ? ProductOfLocalScalesY(parent) * e->EntityScaleY(0) : e->EntityScaleY(0);
}

// A skeleton beside its mesh hangs on the mesh, not on the node above it, while the mesh
// skins it: what hangs on a bone takes its world scale from the bone's matrix, and from
// the local scales once the mesh is freed and lets the bones go.
TEST(DeepChainEnd, WhatHangsOnABoneLetGoByItsMeshTakesTheProductOfTheLocalScales) {
  const std::string file = TestTempPath("beside.b3d");
  ASSERT_TRUE(SampleSkeletonBesideModel().Save(file));
  const MeshPtr scene = LoadAnimMesh(file, nullptr);
  ASSERT_NE(scene, nullptr);
  const EntityPtr body = FindChild(scene, "body"), rig = FindChild(scene, "rig"), hand = FindChild(scene, "hand");
  ASSERT_NE(hand, nullptr);
  SetAnimTime(body, 2, 0);
  ScaleEntity(rig, 1, 5, 1, 0);  // the bones stay where their mesh puts them
  const EntityPtr hung = CreatePivot(hand);
  ScaleEntity(hung, 1.5f, 0.7f, 1.1f, 0);
  const float skinned = hand->EntityScaleY(1);
  EXPECT_EQ(hung->EntityScaleY(1), skinned * 0.7f) << "on the bone's matrix";

  FreeEntity(body);
  EXPECT_EQ(hand->EntityScaleY(1), ProductOfLocalScalesY(hand));
  EXPECT_EQ(hung->EntityScaleY(1), ProductOfLocalScalesY(hung));
  EXPECT_NEAR(hung->EntityScaleY(1), 5 * 0.7f, 1e-5f) << "the rig's new scale counts now";
}

// A bone given a parent of its own leaves its skeleton with the bones below it: those
// took their world scales from their posed matrices, whose axis lengths hold no sign, and
// now take the product of their fields' scales, though the bone's own stays the same.
TEST(DeepChainEnd, BonesLetGoByANewParentTakeTheProductOfTheLocalScales) {
  TB3dWriter w;
  w.Header().BeginNode("scene");
  w.BeginNode("body", {0, 0, 0}, {2, 1, 1}).BeginMesh().Vrts(0, 1, 2, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  w.Tris(-1, {0, 1, 2}).End().Anim(2);
  w.BeginNode("upper").Bone({{0, 1}}).BeginNode("lower", {0, 1, 0}, {-1, 1, 1}).Bone({{1, 1}});
  w.Finish();
  const std::string file = TestTempPath("mirrored_limb.b3d");
  ASSERT_TRUE(w.Save(file));
  const MeshPtr scene = LoadAnimMesh(file, nullptr);
  ASSERT_NE(scene, nullptr);
  const EntityPtr body = FindChild(scene, "body"), upper = FindChild(scene, "upper");
  const EntityPtr lower = FindChild(scene, "lower");
  ASSERT_NE(lower, nullptr);
  const EntityPtr hung = CreatePivot(lower);
  Animate(body, 1, 1, 0, 0);
  UpdateWorld(1);

  EntityParent(upper, nullptr, 0);
  // Worked by hand: upper keeps its world scale (2, 1, 1) as its own; lower mirrors x.
  EXPECT_EQ(upper->EntityScaleX(1), 2);
  EXPECT_EQ(lower->EntityScaleX(1), -2);
  EXPECT_EQ(hung->EntityScaleX(1), -2);
  PositionEntity(hung, 1, 2, 3, 1);
  EXPECT_NEAR(EntityX(hung, 1), 1, 1e-5f);
}

using DeepChainFrames = RenderTest;

// Root pivot, a cube on the left, a pivot below it, a cube on the right below that:
// hiding and showing between frames takes effect at the next frame, at every level.
TEST_F(DeepChainFrames, HidingAnAncestorBetweenFramesHidesWhatHangsBelow) {
  TGlobal::width = TGlobal::height = kRenderSize;
  TGlobal::GraphicsInit();
  const CameraPtr camera = CreateCamera(nullptr);
  const EntityPtr root = CreatePivot(nullptr);
  const MeshPtr left = CreateCube(root);
  PositionEntity(left, -3, 0, 10, 0);
  const EntityPtr middle = CreatePivot(left);
  const MeshPtr right = CreateCube(middle);
  PositionEntity(right, 6, 0, 0, 0);
  for (const MeshPtr& cube : {left, right}) EntityFX(cube, 1);  // full bright: white

  const struct {
    const char* hidden;
    EntityPtr entity;
    bool left_drawn, right_drawn;
  } frames[] = {
      {"nothing", nullptr, true, true},       {"the middle pivot", middle, true, false},
      {"nothing", nullptr, true, true},       {"the root", root, false, false},
      {"the left cube", left, false, false},  {"the right cube", right, true, false},
      {"nothing", nullptr, true, true},
  };
  for (const auto& f : frames) {
    for (const EntityPtr& e : {root, EntityPtr(left), middle, EntityPtr(right)}) ShowEntity(e);
    if (f.entity) HideEntity(f.entity);
    RenderWorld();
    const auto drawn = [&](int x) { return Pixel(x, kRenderSize / 2)[0] == 255; };
    EXPECT_EQ(drawn(kRenderSize / 2 - 10), f.left_drawn) << f.hidden << " hidden";
    EXPECT_EQ(drawn(kRenderSize / 2 + 10), f.right_drawn) << f.hidden << " hidden";
  }
  FreeEntity(camera);
}

}  // namespace
