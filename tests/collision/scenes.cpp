// Geometry builders for the picking and collision tests.
#include "scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "engine/commands/commands.h"
#include "engine/scene/entity.h"

namespace collision_test {

// Each call appends four fresh vertices, so quads added to one surface never share vertices; both
// triangles use the diagonal from corner to corner + u + v.
void AddQuad(const SurfacePtr& surface, const TVector& corner, const TVector& u, const TVector& v) {
  const TVector c[4] = {corner, corner.Add(u), corner.Add(u).Add(v), corner.Add(v)};
  int i[4];
  for (int k = 0; k < 4; ++k) i[k] = surface->AddVertex(c[k].x, c[k].y, c[k].z);
  surface->AddTriangle(i[0], i[1], i[2]);
  surface->AddTriangle(i[0], i[2], i[3]);
}

MeshPtr MakeQuadMesh(const TVector& corner, const TVector& u, const TVector& v) {
  MeshPtr mesh = TMesh::CreateMesh();
  AddQuad(mesh->CreateSurface(), corner, u, v);
  return mesh;
}

MeshPtr MakeFloor(float half) {
  // With u = (0,0,2h) and v = (2h,0,0), u x v = (0, 4h², 0), which points up; swapping the two
  // arguments would make the floor face down.
  return MakeQuadMesh(TVector::Create(-half, 0, -half), TVector::Create(0, 0, 2 * half),
                      TVector::Create(2 * half, 0, 0));
}

MeshPtr MakeGrid(int n, float half, float ripple) {
  MeshPtr mesh = TMesh::CreateMesh();
  // Cell edge length, for example n = 4 and half = 2 give cells 1 unit wide; when n is zero or
  // negative the loops never run and the mesh has no surfaces.
  const float cell = 2 * half / float(n);
  auto height = [ripple](float x, float z) { return ripple * std::sin(x * 1.7f) * std::cos(z * 1.3f); };
  constexpr int kRowsPerSurface = 32;
  SurfacePtr surface;
  for (int row = 0; row < n; ++row) {
    // A new surface opens at rows 0, 32, 64 and so on, so n = 64 gives two surfaces.
    if (row % kRowsPerSurface == 0) surface = mesh->CreateSurface();
    for (int col = 0; col < n; ++col) {
      const float x0 = -half + float(col) * cell, z0 = -half + float(row) * cell;
      const float x1 = x0 + cell, z1 = z0 + cell;
      // Every cell gets its own four vertices, but heights come from the same function of (x, z),
      // so neighbouring cells meet at equal heights.
      const int a = surface->AddVertex(x0, height(x0, z0), z0);
      const int b = surface->AddVertex(x0, height(x0, z1), z1);
      const int c = surface->AddVertex(x1, height(x1, z1), z1);
      const int d = surface->AddVertex(x1, height(x1, z0), z0);
      // For a flat cell, (b - a) x (c - a) = (0, cell², 0), so both triangles face up like the
      // floor.
      surface->AddTriangle(a, b, c);
      surface->AddTriangle(a, c, d);
    }
  }
  return mesh;
}

MeshPtr MakeRoad(float length, float width, int first) {
  using namespace velmora;
  const MeshPtr road = CreateMesh(nullptr);
  const SurfacePtr s = CreateSurface(road, nullptr);
  const int v[4] = {AddVertex(s, 0, 0, 0, 0, 0, 0), AddVertex(s, length, 0, 0, 0, 0, 0),
                    AddVertex(s, length, 0, width, 0, 0, 0), AddVertex(s, 0, 0, width, 0, 0, 0)};
  // Rotating which listed corner comes first keeps the cyclic order and so the facing; with first
  // = 1, triangle {0,2,1} is added as v[2], v[1], v[0].
  for (const std::array<int, 3>& t : {std::array<int, 3>{0, 2, 1}, std::array<int, 3>{0, 3, 2}})
    AddTriangle(s, v[t[size_t(first)]], v[t[size_t(first + 1) % 3]], v[t[size_t(first + 2) % 3]]);
  EntityType(road, kCommandGroundType, 0);
  EntityPickMode(road, 2, 0);
  return road;
}

PivotPtr MakeBall(float radius, float x, float y, float z) {
  using namespace velmora;
  const PivotPtr ball = CreatePivot(nullptr);
  EntityType(ball, kCommandBallType, 0);
  EntityRadius(ball, radius, 0, 0);
  // ResetEntity comes after PositionEntity so that the first update does not sweep the ball from
  // where the pivot was created.
  PositionEntity(ball, x, y, z, 1);
  ResetEntity(ball);
  return ball;
}

namespace {

struct Point3 {
  double x, y, z;
  Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Point3 operator*(double f) const { return {x * f, y * f, z * f}; }
  double Dot(const Point3& o) const { return x * o.x + y * o.y + z * o.z; }
  Point3 Cross(const Point3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

// Distance from p to the segment a-b.
double ToSegment(const Point3& p, const Point3& a, const Point3& b) {
  const Point3 e = b - a;
  const double e2 = e.Dot(e);
  // f is the clamped projection parameter; a zero-length segment (e2 = 0) gives the distance to a.
  const double f = e2 > 0 ? std::clamp((p - a).Dot(e) / e2, 0.0, 1.0) : 0.0;
  const Point3 d = p - (a + e * f);
  return std::sqrt(d.Dot(d));
}

}  // namespace

OffTriangle PointOffTriangle(const MeshPtr& mesh, const SurfacePtr& surface, int triangle, const TVector& point) {
  Point3 c[3];
  // largest tracks the biggest coordinate magnitude among the point and the world corners, for the
  // float spacing term below.
  float largest = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
  for (int i = 0; i < 3; ++i) {
    const int v = surface->TriangleVertex(triangle, i);
    // TFormPoint leaves its result in shared static slots, so they are read straight after each
    // call.
    TEntity::TFormPoint(surface->VertexX(v), surface->VertexY(v), surface->VertexZ(v), mesh.get(), nullptr);
    const float x = TEntity::TFormedX(), y = TEntity::TFormedY(), z = TEntity::TFormedZ();
    c[i] = {x, y, z};
    largest = std::max({largest, std::fabs(x), std::fabs(y), std::fabs(z)});
  }
  const Point3 p{point.x, point.y, point.z};
  double distance = std::min({ToSegment(p, c[0], c[1]), ToSegment(p, c[1], c[2]), ToSegment(p, c[2], c[0])});
  const Point3 n = (c[1] - c[0]).Cross(c[2] - c[0]);
  const double n2 = n.Dot(n);
  if (n2 > 0) {  // the foot on the plane, when it lies inside every edge
    const Point3 foot = p - n * ((p - c[0]).Dot(n) / n2);
    bool inside = true;
    // The foot is inside when it lies on the inner side of all three edges taken in order about n;
    // degenerate triangles (n2 = 0) fall back to the edge distances alone.
    for (int i = 0; i < 3; ++i) inside &= (c[(i + 1) % 3] - c[i]).Cross(foot - c[i]).Dot(n) >= 0;
    if (inside) distance = std::min(distance, std::fabs((p - c[0]).Dot(n)) / std::sqrt(n2));
  }
  double longest = 0;
  for (int i = 0; i < 3; ++i) {
    const Point3 e = c[(i + 1) % 3] - c[i];
    longest = std::max(longest, std::sqrt(e.Dot(e)));
  }
  // Worked example: a longest edge of 10 at coordinates near 1e4 gives 1e-4 + 2^-10, about
  // 0.00108.
  return {distance, 1e-5 * longest + double(std::nextafter(largest, INFINITY) - largest)};
}

std::string Apart(const TVector& got, const TVector& want, float tolerance) {
  // Each axis is checked separately and inclusively; a NaN component fails these tests and is
  // written out.
  if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
      std::fabs(got.z - want.z) <= tolerance)
    return "";
  std::ostringstream out;
  out << "got (" << got.x << ", " << got.y << ", " << got.z << ") want (" << want.x << ", " << want.y << ", "
      << want.z << ")";
  return out.str();
}

}  // namespace collision_test
