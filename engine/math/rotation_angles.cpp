// The rule for yaw and roll at and near pitch +-90 (rotation_angles.h).
#include "engine/math/rotation_angles.h"

#include <cmath>

#include "engine/math/trig.h"

namespace {
// A lean this small is rounding: a unit axis moves by at most about twice this when
// the roll it carries is given to yaw, far inside what a rebuild may miss by.
constexpr double kPoleFlat = 1e-5;

// The z axis is vertical but for rounding, and its heading is lost with it.
bool Flat(const TMatrix& m) {
  const double zx = m.grid[2][0], zy = m.grid[2][1], zz = m.grid[2][2];
  return zx * zx + zz * zz <= kPoleFlat * kPoleFlat * (zy * zy) && IsTinyElement(m.grid[2][0]) &&
         IsTinyElement(m.grid[2][2]);
}
}  // namespace

float PoleYaw(const TMatrix& m) {
  const auto& g = m.grid;
  if (Flat(m)) return float(ATan2(-double(g[0][2]), g[0][0]));  // the x axis lies level here
  return float(ATan2(g[2][0], g[2][2]));
}

float PoleRoll(const TMatrix& m) {
  if (Flat(m)) return 0;
  // The x axis's parts along the level x axis (cos yaw, 0, -sin yaw) of the frame of
  // the z axis's heading and pitch, and along that frame's y axis (sin yaw sin p, cos p,
  // cos yaw sin p), p the stored pitch, both times lean * length, so that nothing
  // divides by the small lean.
  const auto& g = m.grid;
  const double zx = g[2][0], zy = g[2][1], zz = g[2][2];
  const double lean2 = zx * zx + zz * zz, length = std::sqrt(lean2 + zy * zy);
  const double x0 = g[0][0], x1 = g[0][1], x2 = g[0][2];
  return float(ATan2(lean2 * x1 - zy * (x0 * zx + x2 * zz), length * (x0 * zz - x2 * zx)));
}
