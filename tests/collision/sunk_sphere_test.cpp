// Balls that start a world update already overlapping a floor, through the public
// commands: one whose centre lies in front of the face, on it or a hair behind it rises to
// rest at 1.005 radii in that update, wherever the floor lies (coordinates up to 1e6);
// one whose centre lies deeper behind falls as it would meet the face from behind; a
// platform rising under a ball carries it; a ball thrown up through a one-sided platform
// lands on it only when its centre cleared the face; a tilted thin road holds a ball at
// one height whichever corner its triangles list first.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/commands/commands.h"
#include "scenes.h"
#include "support/engine_reset.h"

namespace collision_test {
namespace {

using namespace velmora;

constexpr int kBallType = kCommandBallType, kFloorType = kCommandGroundType;
constexpr float kRestHeight = 1.005f;  // a resting ball's centre over the face, in radii
// How far the resting height may lie from kRestHeight, in radii: the float rounding of
// the heights, far below the very-close distance that is at stake.
constexpr float kRestSlack = 1e-4f;
constexpr float kFloorSide = 10;

class SunkSphereTest : public EngineTest {};

// A kFloorSide square floor facing up at y = 0, its low corner at x = offset, z = 0:
// triangles (0, 1, 2) and (0, 2, 3) of corners (0,0), (0,W), (W,W), (W,0) in x, z.
MeshPtr MakeFloorAt(float offset) {
  const MeshPtr floor = CreateMesh(nullptr);
  const SurfacePtr s = CreateSurface(floor, nullptr);
  const float x1 = offset + kFloorSide;
  const int v0 = AddVertex(s, offset, 0, 0, 0, 0, 0), v1 = AddVertex(s, offset, 0, kFloorSide, 0, 0, 0);
  const int v2 = AddVertex(s, x1, 0, kFloorSide, 0, 0, 0), v3 = AddVertex(s, x1, 0, 0, 0, 0, 0);
  AddTriangle(s, v0, v1, v2);
  AddTriangle(s, v0, v2, v3);
  EntityType(floor, kFloorType, 0);
  return floor;
}

// Moves the ball by (dx, dy, 0) and runs one update; the ball's height after it.
float Step(const PivotPtr& ball, float dx, float dy) {
  TranslateEntity(ball, dx, dy, 0, 1);
  UpdateWorld(1);
  return EntityY(ball, 1);
}

std::string Where(float offset, float radius, int method, float gravity) {
  return "offset " + std::to_string(offset) + ", r " + std::to_string(radius) + ", method " + std::to_string(method) +
         ", gravity " + std::to_string(gravity);
}

constexpr float kOffsets[] = {0, 1e4f, 1e5f, 1e6f};
constexpr float kRadii[] = {0.1f, 1};
constexpr float kGravities[] = {0.0005f, 0.002f, 0.02f};  // per update, world units

// A ball with its centre in front of the floor (within a radius), on it or a hair behind
// it rises to its resting height in one update and stays there; deeper behind, it falls
// through as from behind the face, touching nothing.
TEST_F(SunkSphereTest, ABallOverlappingAFloorRestsOnItOrFallsFromBehind) {
  struct Start {
    float height;  // of the centre over the face, in radii
    bool held;
  };
  const Start kStarts[] = {{0.999f, true}, {0.5f, true},   {0.001f, true}, {0, true},  {-0.004f, true},
                           {-0.1f, false}, {-0.5f, false}, {-0.9f, false}};
  constexpr int kUpdates = 40;
  for (const float offset : kOffsets) {
    for (const float radius : kRadii) {
      for (const int method : {2, 4}) {
        for (const float gravity : kGravities) {
          for (const Start& start : kStarts) {
            ResetEngine();
            Collisions(kBallType, kFloorType, method, 2);
            MakeFloorAt(offset);
            const float y0 = start.height * radius;
            const PivotPtr ball = MakeBall(radius, offset + 9, y0, 4.5f);
            const std::string at = Where(offset, radius, method, gravity) + ", from " + std::to_string(start.height);
            if (!start.held) {
              float free = y0;
              for (int u = 0; u < kUpdates; ++u) {
                free -= gravity;
                ASSERT_NEAR(Step(ball, 0, -gravity), free, 1e-5f) << at << ", update " << u;
                ASSERT_EQ(CountCollisions(ball), 0) << at << ", update " << u;
              }
              continue;
            }
            EXPECT_NEAR(Step(ball, 0, -gravity) / radius, kRestHeight, kRestSlack) << at;
            EXPECT_EQ(CountCollisions(ball), 1) << at;
            for (int u = 1; u < kUpdates; ++u) {
              const float y = Step(ball, 0, -gravity) / radius;
              ASSERT_GE(y, 1 - kRestSlack) << at << ", update " << u;
              ASSERT_LE(y, kRestHeight + kRestSlack) << at << ", update " << u;
            }
          }
        }
      }
    }
  }
}

// A ball sunk half a radius into a floor and moved along it, pressing down a little,
// comes up at once and slides the whole way at its resting height.
TEST_F(SunkSphereTest, ABallSunkIntoAFloorSlidesAlongItAtRest) {
  constexpr float kRadius = 0.1f, kStep = 0.0625f, kDrift = 0.0002f;
  constexpr int kUpdates = 120;  // 7.5 units along the floor
  for (const float offset : {0.0f, 1e4f, 1e5f}) {
    for (const int method : {2, 4}) {
      ResetEngine();
      Collisions(kBallType, kFloorType, method, 2);
      MakeFloorAt(offset);
      const float x0 = offset + 1;
      const PivotPtr ball = MakeBall(kRadius, x0, 0.5f * kRadius, 4.5f);
      const std::string at = Where(offset, kRadius, method, kDrift);
      EXPECT_NEAR(Step(ball, kStep, -kDrift) / kRadius, kRestHeight, kRestSlack) << at;
      for (int u = 1; u < kUpdates; ++u) {
        const float y = Step(ball, kStep, -kDrift) / kRadius;
        ASSERT_GE(y, 1 - kRestSlack) << at << ", update " << u;
        ASSERT_LE(y, kRestHeight + kRestSlack) << at << ", update " << u;
      }
      // The rounding of x itself at 1e5 (2^-7 a step, at most) is all that may be lost.
      const float spacing = std::nextafter(x0, INFINITY) - x0;
      EXPECT_NEAR(EntityX(ball, 1), x0 + kUpdates * kStep, kUpdates * spacing + 1e-3f) << at;
    }
  }
}

// A wall facing +x in the plane x = offset, 10 x 10, of kFloorType.
MeshPtr MakeWallAt(float offset) {
  const MeshPtr wall = CreateMesh(nullptr);
  const SurfacePtr s = CreateSurface(wall, nullptr);
  const int v0 = AddVertex(s, offset, 0, 0, 0, 0, 0), v1 = AddVertex(s, offset, 10, 0, 0, 0, 0);
  const int v2 = AddVertex(s, offset, 10, 10, 0, 0, 0), v3 = AddVertex(s, offset, 0, 10, 0, 0, 0);
  AddTriangle(s, v0, v1, v2);
  AddTriangle(s, v0, v2, v3);
  EntityType(wall, kFloorType, 0);
  return wall;
}

// Behind a wall far from the origin, a ball is as far behind it as at the origin: how
// deep counts along the wall's normal, not by the size of x. Each radius is large enough
// that the depths stand many float spacings of x apart.
TEST_F(SunkSphereTest, ABallBehindAWallFarFromTheOriginPassesIt) {
  struct Place {
    float offset, radius;
  };
  const Place kPlaces[] = {{0, 0.1f}, {1e4f, 0.1f}, {1e4f, 0.01f}, {1e5f, 1}, {1e6f, 10}};
  for (const Place& place : kPlaces) {
    for (const int method : {2, 4}) {
      for (const float behind : {0.1f, 0.2f, 0.5f}) {
        ResetEngine();
        Collisions(kBallType, kFloorType, method, 2);
        MakeWallAt(place.offset);
        const float x0 = place.offset - behind * place.radius;
        const PivotPtr ball = MakeBall(place.radius, x0, 5, 5);
        TranslateEntity(ball, -0.001f, 0, 0, 1);
        UpdateWorld(1);
        const std::string at = Where(place.offset, place.radius, method, 0) + ", " + std::to_string(behind) + " r behind";
        EXPECT_LT(EntityX(ball, 1), place.offset) << at;
        EXPECT_EQ(CountCollisions(ball), 0) << at;
      }
    }
  }
}

// A ball a hair under a floor beside the diagonal its two triangles share overlaps the
// second triangle by its edge: it rises straight up out of both, not sideways off the
// edge (the edge is well clear once the ball stands on the face).
TEST_F(SunkSphereTest, ABallUnderAFloorBesideItsDiagonalRisesStraightUp) {
  for (const float radius : {1.0f, 3.0f}) {
    for (const int method : {2, 4}) {
      ResetEngine();
      Collisions(kBallType, kFloorType, method, 2);
      MakeFloorAt(0);
      // The diagonal runs from (0, 0) to (10, 10) in x, z: this centre lies 0.35 off it.
      constexpr float kX = 5, kZ = 4.5f;
      const PivotPtr ball = MakeBall(radius, kX, -0.004f * radius, kZ);
      const std::string at = "r " + std::to_string(radius) + ", method " + std::to_string(method);
      EXPECT_NEAR(Step(ball, 0, -0.002f * radius) / radius, kRestHeight, kRestSlack) << at;
      EXPECT_NEAR(EntityX(ball, 1), kX, 1e-4f) << at;
      EXPECT_NEAR(EntityZ(ball, 1), kZ, 1e-4f) << at;
    }
  }
}

// A V-shaped trough along z, each wall turned `slope` degrees from vertical, its walls
// kTroughHeight high and meeting at the origin.
constexpr float kTroughHeight = 10;
MeshPtr MakeTrough(float slope) {
  const MeshPtr trough = CreateMesh(nullptr);
  const SurfacePtr s = CreateSurface(trough, nullptr);
  const float w = kTroughHeight * std::tan(slope * float(M_PI) / 180);
  const int l0 = AddVertex(s, -w, kTroughHeight, 0, 0, 0, 0), l1 = AddVertex(s, -w, kTroughHeight, 10, 0, 0, 0);
  const int b0 = AddVertex(s, 0, 0, 0, 0, 0, 0), b1 = AddVertex(s, 0, 0, 10, 0, 0, 0);
  const int r0 = AddVertex(s, w, kTroughHeight, 0, 0, 0, 0), r1 = AddVertex(s, w, kTroughHeight, 10, 0, 0, 0);
  AddTriangle(s, l0, l1, b1);
  AddTriangle(s, l0, b1, b0);
  AddTriangle(s, b0, b1, r1);
  AddTriangle(s, b0, r1, r0);
  EntityType(trough, kFloorType, 0);
  return trough;
}

// A ball sunk into both walls of a trough rises between them to rest on both; lifted out
// of one wall it must not be pushed through the other. Worked by hand: a centre on the
// trough's middle line at height y lies y sin(slope) over each wall, so it rests near
// y = 1.005 / sin(slope) radii.
TEST_F(SunkSphereTest, ABallSunkIntoBothWallsOfATroughRisesBetweenThem) {
  constexpr float kRadius = 1, kGravity = 0.01f, kStartOver = 0.3f;  // over each wall, in radii
  constexpr int kUpdates = 60;
  for (const float slope : {30.0f, 20.0f, 10.0f}) {
    const float sine = std::sin(slope * float(M_PI) / 180), cosine = std::cos(slope * float(M_PI) / 180);
    for (const int method : {2, 4}) {
      for (const bool octree : {false, true}) {
        ResetEngine();
        Collisions(kBallType, kFloorType, method, 2);
        const MeshPtr trough = MakeTrough(slope);
        if (octree) CreateOctree(trough, 1, 4);
        const PivotPtr ball = MakeBall(kRadius, 0, kStartOver / sine, 5);
        const std::string at = std::to_string(slope) + " degrees, method " + std::to_string(method) +
                               (octree ? ", octree" : "");
        for (int u = 1; u <= kUpdates; ++u) {
          Step(ball, 0, -kGravity);
          const float x = EntityX(ball, 1), y = EntityY(ball, 1);
          // Over the left wall (normal (cos, sin)) and the right one (normal (-cos, sin)).
          ASSERT_GE(x * cosine + y * sine, 0) << at << ", update " << u;
          ASSERT_GE(-x * cosine + y * sine, 0) << at << ", update " << u;
        }
        // At rest on both walls, each update's slide leaving it a few thousandths of a
        // radius off the middle line.
        const float x = EntityX(ball, 1), y = EntityY(ball, 1);
        EXPECT_NEAR(x * cosine + y * sine, kRestHeight, 0.01f) << at;
        EXPECT_NEAR(-x * cosine + y * sine, kRestHeight, 0.01f) << at;
      }
    }
  }
}

// A platform rising under a resting ball, up to 0.8 radii an update, carries it at its
// resting height, with and without an octree.
TEST_F(SunkSphereTest, ARisingPlatformCarriesItsBall) {
  constexpr float kRadius = 0.5f, kGravity = 0.02f;
  constexpr int kUpdates = 60;
  for (const float rise : {0.01f, 0.05f, 0.1f, 0.2f, 0.3f, 0.4f}) {
    for (const int method : {2, 4}) {
      for (const bool octree : {false, true}) {
        ResetEngine();
        Collisions(kBallType, kFloorType, method, 2);
        const MeshPtr platform = MakeFloorAt(0);
        if (octree) CreateOctree(platform, 1, 4);
        const PivotPtr ball = MakeBall(kRadius, 5, kRestHeight * kRadius, 5);
        const std::string at = "rise " + std::to_string(rise) + ", method " + std::to_string(method) +
                               (octree ? ", octree" : "");
        for (int u = 0; u < kUpdates; ++u) {
          TranslateEntity(platform, 0, rise, 0, 1);
          const float y = Step(ball, 0, -kGravity);
          ASSERT_NEAR((y - EntityY(platform, 1)) / kRadius, kRestHeight, kRestSlack) << at << ", update " << u;
          ASSERT_EQ(CountCollisions(ball), 1) << at << ", update " << u;
        }
      }
    }
  }
}

// A ball thrown up from under a one-sided platform (facing up) passes up through it. If
// its centre rose above the face, it lands on the platform; if not, it falls back down
// through it as it came, touching nothing.
TEST_F(SunkSphereTest, ABallThrownUpThroughAPlatformLandsOnItOnlyWhenItsCentreClearedIt) {
  constexpr float kRadius = 0.5f, kGravity = 0.02f, kStartY = -1;
  constexpr int kUpdates = 100;
  struct Throw {
    float speed;  // upwards, per update
    bool lands;
  };
  const Throw kThrows[] = {{0.25f, true}, {0.2f, true}, {0.18f, false}, {0.16f, false}};
  for (const Throw& t : kThrows) {
    for (const int method : {2, 4}) {
      // The same flight with nothing in the way, and the highest its centre gets.
      float free[kUpdates], apex = kStartY;
      float y = kStartY, v = t.speed;
      for (int u = 0; u < kUpdates; ++u, v -= kGravity) apex = std::fmax(apex, free[u] = y += v);
      // Clear of the rule's band on either side: the thrown ball decides, not rounding.
      ASSERT_EQ(apex > 0.01f * kRadius, t.lands) << t.speed;
      ASSERT_TRUE(t.lands || apex < -0.05f * kRadius) << t.speed;

      ResetEngine();
      Collisions(kBallType, kFloorType, method, 2);
      MakeFloorAt(0);
      const PivotPtr ball = MakeBall(kRadius, 5, kStartY, 5);
      const std::string at = "speed " + std::to_string(t.speed) + ", method " + std::to_string(method);
      int touched = 0;
      v = t.speed;
      for (int u = 0; u < kUpdates; ++u, v -= kGravity) {
        const float now = Step(ball, 0, v);
        touched += CountCollisions(ball);
        if (!t.lands) {
          ASSERT_NEAR(now, free[u], 1e-4f) << at << ", update " << u;
        }
      }
      if (t.lands) {
        EXPECT_NEAR(EntityY(ball, 1) / kRadius, kRestHeight, kRestSlack) << at;
        EXPECT_GT(touched, 0) << at;
      } else {
        EXPECT_EQ(touched, 0) << at;
      }
    }
  }
}

// A 1000 x 1 road turned yaw 37 and roll 10: a ball dropped onto it rests at the same
// height over its plane whichever corner each triangle lists first, sharp corners too.
TEST_F(SunkSphereTest, ATiltedThinRoadHoldsItsBallAtOneHeightWhateverTheCornerListing) {
  constexpr float kLength = 1000, kWidth = 1, kRadius = 0.1f;
  constexpr float kHeightSlack = 0.002f;  // radii
  for (const int method : {2, 4}) {
    for (int first = 0; first < 3; ++first) {
      for (const float x : {100.0f, 500.0f, 900.0f}) {
        ResetEngine();
        Collisions(kBallType, kFloorType, method, 2);
        const MeshPtr road = MakeRoad(kLength, kWidth, first);
        RotateEntity(road, 0, 37, 10, 0);
        // The road's point under the drop and its normal, in world space.
        TFormPoint(x, 0, 0.3f, road, nullptr);
        const double px = TFormedX(), py = TFormedY(), pz = TFormedZ();
        TFormNormal(0, 1, 0, road, nullptr);
        const double nx = TFormedX(), ny = TFormedY(), nz = TFormedZ();
        const PivotPtr ball = MakeBall(kRadius, float(px), float(py) + 2 * kRadius, float(pz));
        TranslateEntity(ball, 0, -3 * kRadius, 0, 1);
        UpdateWorld(1);
        const double height = nx * (EntityX(ball, 1) - px) + ny * (EntityY(ball, 1) - py) + nz * (EntityZ(ball, 1) - pz);
        EXPECT_NEAR(height / kRadius, kRestHeight, kHeightSlack)
            << "method " << method << ", first corner " << first << ", at " << x;
      }
    }
  }
}

}  // namespace
}  // namespace collision_test
