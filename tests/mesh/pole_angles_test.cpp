// Bones posed with their z axis straight up, as Z-up exporters leave them, and sprites
// under a camera looking straight down, through the command set: a bone's local angles
// rebuild its pose, and a small turn, a turn to its own angles plus a little and a
// move along its own x axis do what they do at any other pitch; a sprite faces as under
// a camera one degree off the pole. Pitch 45 controls keep their answers bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/sprite.h"
#include "engine/mesh/surface.h"
#include "engine/scene/camera.h"
#include "engine/scene/global.h"
#include "support/engine_reset.h"
#include "support/world_axes.h"
#include "tools/b3d_writer.h"

namespace {

using namespace velmora;
using PoleBone = EngineTest;
using PoleSprite = EngineTest;

constexpr float kAxesTolerance = 1e-4f;  // per element of unit axes rebuilt from angles read back
constexpr float kNudge = 0.01f;          // degrees: the small turn
constexpr double kNudgeTolerance = 1e-3;  // degrees off the small turn's size

// body: a triangle around its bone Body, which stands at (0, 1, 0) and is keyed to the
// turn at frames 0 and 10; posed at frame 5.
struct PosedBody {
  MeshPtr body;
  EntityPtr bone;
};
PosedBody LoadPosed(Turn t) {
  const std::vector<float> q = FileQuat(t.pitch, t.yaw, t.roll);
  TB3dWriter w;
  w.Header().BeginNode("body");
  w.BeginMesh().Vrts(0, 0, 0, {3, 1, 0, 0, 1, 4, 0, 3, 0}).Tris(-1, {0, 1, 2}).End().Anim(10);
  w.BeginNode("Body", {0, 1, 0}).Bone({{0, 1}, {1, 1}, {2, 1}});
  w.Keys(4, {{0, q}, {10, q}});
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string path = TestTempPath(std::string(info->name()) + ".b3d");
  EXPECT_TRUE(w.Finish().Save(path));
  MeshPtr body = LoadAnimMesh(path, nullptr);
  SetAnimTime(body, 5, 0);
  EntityPtr bone = FindChild(body, "Body");
  EXPECT_NE(bone, nullptr) << TurnName(t);
  return {body, bone};
}

// Public position of vertex v in the mesh's posed copy.
Point Posed(const MeshPtr& mesh, int v) {
  const std::vector<float>& p = mesh->anim_surfaces.First()->vertex_positions;
  return {p[size_t(v) * 3], p[size_t(v) * 3 + 1], -p[size_t(v) * 3 + 2]};
}

const Turn kBoneTurns[] = {
    {90, 180, 0},  // the kitten's body: x axis along -x
    {-90, 30, 0},
    {90, -20, 70},
    {-90, 150, -110},
    {89.99f, 30, 70},
    {-89.999f, -150, 20},
};

TEST_F(PoleBone, LocalAnglesRebuildThePose) {
  for (const Turn& t : kBoneTurns) {
    ResetEngine();
    const auto [body, bone] = LoadPosed(t);
    if (!bone) continue;
    ASSERT_NEAR(std::fabs(GetMatElement(bone, 2, 1)), 1, 1e-6) << TurnName(t) << ": z axis up or down";
    // The mesh stands unturned at the origin: the bone's local turn is its world turn.
    const WorldAxes rebuilt = AxesTurnedTo(EntityPitch(bone, 0), EntityYaw(bone, 0), EntityRoll(bone, 0));
    EXPECT_LE(AxesApart(rebuilt, AxesOf(bone)), kAxesTolerance) << TurnName(t);
  }
}

// Each command turns the bone by kNudge, about whichever axis; the skin goes with it, no
// further than the turn carries a point at its distance from the bone.
TEST_F(PoleBone, ASmallTurnStaysSmall) {
  const std::pair<const char*, std::function<void(const EntityPtr&)>> commands[] = {
      {"TurnEntity pitch", [](const EntityPtr& b) { TurnEntity(b, kNudge, 0, 0, 0); }},
      {"TurnEntity yaw", [](const EntityPtr& b) { TurnEntity(b, 0, kNudge, 0, 0); }},
      {"TurnEntity roll", [](const EntityPtr& b) { TurnEntity(b, 0, 0, kNudge, 0); }},
      {"RotateEntity pitch + nudge",
       [](const EntityPtr& b) { RotateEntity(b, EntityPitch(b, 0) + kNudge, EntityYaw(b, 0), EntityRoll(b, 0), 0); }},
      {"RotateEntity yaw + nudge",
       [](const EntityPtr& b) { RotateEntity(b, EntityPitch(b, 0), EntityYaw(b, 0) + kNudge, EntityRoll(b, 0), 0); }},
      {"RotateEntity roll + nudge",
       [](const EntityPtr& b) { RotateEntity(b, EntityPitch(b, 0), EntityYaw(b, 0), EntityRoll(b, 0) + kNudge, 0); }},
  };
  for (const Turn& t : kBoneTurns) {
    for (const auto& [what, run] : commands) {
      ResetEngine();
      const auto [body, bone] = LoadPosed(t);
      if (!bone) continue;
      const WorldAxes before = AxesOf(bone);
      const Point origin = WorldAt(bone);
      std::vector<Point> skin;
      for (int v = 0; v < 3; ++v) skin.push_back(Posed(body, v));
      run(bone);
      EXPECT_NEAR(TurnDegrees(before, AxesOf(bone)), kNudge, kNudgeTolerance) << TurnName(t) << " " << what;
      for (int v = 0; v < 3; ++v) {
        const float reach = Apart(skin[size_t(v)], origin) * float((kNudge + kNudgeTolerance) * M_PI / 180);
        EXPECT_LE(Apart(Posed(body, v), skin[size_t(v)]), reach)
            << TurnName(t) << " " << what << ": vertex " << v;
      }
    }
  }
}

TEST_F(PoleBone, MoveEntityGoesAlongTheBonesOwnX) {
  for (const Turn& t : kBoneTurns) {
    ResetEngine();
    const auto [body, bone] = LoadPosed(t);
    if (!bone) continue;
    const Point from = WorldAt(bone);
    // The x axis in public terms (the matrix holds z negated).
    const Point x{GetMatElement(bone, 0, 0), GetMatElement(bone, 0, 1), -GetMatElement(bone, 0, 2)};
    MoveEntity(bone, 1, 0, 0);
    EXPECT_LE(Apart(WorldAt(bone), {from.x + x.x, from.y + x.y, from.z + x.z}), kAxesTolerance) << TurnName(t);
  }
}

// A sprite's facing matrix for a camera built by `place`, in view mode `mode`.
WorldAxes Facing(const std::function<CameraPtr()>& place, int mode) {
  CameraPtr camera = place();
  SpritePtr sprite = CreateSprite(nullptr);
  PositionEntity(sprite, 0, 0, 5, 0);
  SpriteViewMode(sprite, mode);
  RenderList list;
  TGlobal::RenderListAdd(sprite.get(), list);
  TGlobal::UpdateSprites(*camera, list);
  WorldAxes a{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) a.axis[c][r] = sprite->sprite_matrix.grid[c][r];
  FreeEntity(sprite);
  FreeEntity(camera->GetParent() ? camera->GetParent() : EntityPtr(camera));
  return a;
}

CameraPtr CameraTurned(float pitch, float yaw) {
  CameraPtr camera = CreateCamera(nullptr);
  RotateEntity(camera, pitch, yaw, 0, 0);
  return camera;
}

// Looking straight down (or up) with yaw 30, the top-down view, on its own or turned by
// a rig: a sprite faces as under the camera one degree off the pole, within that degree.
TEST_F(PoleSprite, FacesAsOneDegreeOffThePole) {
  const float one_degree = float(2 * std::sin(M_PI / 360));  // what a degree moves a unit axis
  struct Case {
    const char* what;
    std::function<CameraPtr()> at_pole;
    float off_pole;  // pitch of the camera a degree off
  } cases[] = {
      {"pitch 90, yaw 30", [] { return CameraTurned(90, 30); }, 89},
      {"pitch -90, yaw 30", [] { return CameraTurned(-90, 30); }, -89},
      {"pitch 90 under a rig turned yaw 30",
       [] {
         EntityPtr rig = CreatePivot(nullptr);
         RotateEntity(rig, 0, 30, 0, 0);
         CameraPtr camera = CreateCamera(rig);
         RotateEntity(camera, 90, 0, 0, 0);
         return camera;
       },
       89},
  };
  for (const Case& c : cases) {
    for (int mode : {kSpriteFaceCamera, kSpriteCameraAxes, kSpriteUpright}) {
      const WorldAxes at_pole = Facing(c.at_pole, mode);
      const WorldAxes off_pole = Facing([&] { return CameraTurned(c.off_pole, 30); }, mode);
      EXPECT_LE(AxesApart(at_pole, off_pole), one_degree + kAxesTolerance) << c.what << ", view mode " << mode;
    }
  }
}

// Away from the poles the answers are the ones the engine has always given, to the bit:
// a bone posed at pitch 45 reads its angles, turns by a hair and carries its skin; a
// sprite faces a camera at pitch 45 in each view mode.
TEST_F(PoleBone, ControlsAtPitch45KeepTheirAnswers) {
  std::vector<std::pair<std::string, float>> got;
  auto read = [&](const std::string& what, float v) { got.emplace_back(what, v); };

  const auto [body, bone] = LoadPosed({45, 30, 70});
  ASSERT_NE(bone, nullptr);
  read("bone pitch", EntityPitch(bone, 0));
  read("bone yaw", EntityYaw(bone, 0));
  read("bone roll", EntityRoll(bone, 0));
  read("bone world roll", EntityRoll(bone, 1));
  TurnEntity(bone, 0, kNudge, 0, 0);
  const Point turned = Posed(body, 0);
  read("vertex x", turned.x);
  read("vertex y", turned.y);
  read("vertex z", turned.z);

  for (int mode : {kSpriteFaceCamera, kSpriteCameraAxes, kSpriteUpright}) {
    const WorldAxes a = Facing(
        [] {
          CameraPtr camera = CreateCamera(nullptr);
          RotateEntity(camera, 45, 30, 70, 0);
          return camera;
        },
        mode);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) read("sprite mode " + std::to_string(mode), a.axis[c][r]);
  }

  // The engine's answers, recorded: what is done at the poles must not reach pitch 45.
  const float want[] = {
      0x1.68p+5f, 0x1.e00006p+4f, 0x1.17fffep+6f, 0x1.17fffep+6f,
      -0x1.bc60bp-4f, 0x1.7f275ep+1f, 0x1.1ea296p+1f,  // bone
      0x1.bb67aep-1f, 0x0p+0f, -0x1p-1f,
      -0x1.6a09e6p-2f, 0x1.6a09e6p-1f, -0x1.3988ep-1f,
      0x1.6a09e6p-2f, 0x1.6a09e6p-1f, 0x1.3988ep-1f,  // view mode 1
      -0x1.272f7p-5f, 0x1.54347ep-1f, -0x1.7e2ef2p-1f,
      -0x1.de93ap-1f, 0x1.ef4c5p-3f, 0x1.0aa6fcp-2f,
      0x1.6a09e6p-2f, 0x1.6a09e6p-1f, 0x1.3988ep-1f,  // view mode 3
      0x1.2f4e9p-2f, 0x1.e11f64p-1f, -0x1.5e3a88p-3f,
      -0x1.a0aa16p-1f, 0x1.5e3a88p-2f, 0x1.e11f64p-2f,
      0x1p-1f, 0x0p+0f, 0x1.bb67aep-1f,  // view mode 4
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].second, want[i]) << got[i].first;
}

}  // namespace
