// Geometry for the picking and collision tests: quads facing a chosen way, a floor, a
// bumpy grid, a road and a ball made through the commands, a rounding tolerance for positions that pass through matrices, and how far
// a contact lies from its triangle.
#pragma once

#include <string>

#include "engine/math/vector.h"
#include "engine/scene/handles.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/surface.h"

namespace collision_test {

constexpr float kNear = 1e-4f;  // positions through a transform or two

// Appends the quad corner, corner + u, corner + u + v, corner + v as two triangles
// facing along u x v: triangle (corner, +u, +u+v) first, then (corner, +u+v, +v).
void AddQuad(const SurfacePtr& surface, const TVector& corner, const TVector& u, const TVector& v);

// A mesh of one such quad.
MeshPtr MakeQuadMesh(const TVector& corner, const TVector& u, const TVector& v);

// The square -half..half on x and z at y = 0, facing up.
MeshPtr MakeFloor(float half);

// n x n cells over -half..half on x and z, facing up, heights from a fixed ripple (of
// that amplitude) so that triangles tilt every way; one surface per row band of 32 cells.
MeshPtr MakeGrid(int n, float half, float ripple = 0.3f);

// The collision types the command-level tests give their balls and what they roll on.
constexpr int kCommandBallType = 1, kCommandGroundType = 2;

// Through the commands: the quad (0,0,0) (L,0,0) (L,0,W) (0,0,W) facing up, as triangles
// (0,2,1) and (0,3,2), each listed from its corner `first` (0, 1 or 2) of those; collision
// type kCommandGroundType, picked by its polygons.
MeshPtr MakeRoad(float length, float width, int first);

// Through the commands: a pivot of collision type kCommandBallType and that radius, placed
// at x, y, z with no sweep behind it.
PivotPtr MakeBall(float radius, float x, float y, float z);

// How far (world units) a point lies from triangle `triangle` of the mesh's surface, the
// corners taken to world space; and how far it may lie for the sweep's rounding: 1e-5 of
// the longest edge plus the spacing of floats at the coordinates involved.
struct OffTriangle {
  double distance, allowed;
};
OffTriangle PointOffTriangle(const MeshPtr& mesh, const SurfacePtr& surface, int triangle, const TVector& point);

// "" when a and b agree to within tolerance on every axis, else both written out.
std::string Apart(const TVector& got, const TVector& want, float tolerance = kNear);

}  // namespace collision_test
