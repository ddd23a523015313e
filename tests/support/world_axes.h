// An entity's world axes and place read through the command set, and measures between
// two readings: the largest element difference (do angles read back rebuild the same
// orientation?), the angle of the turn from one to the other (did a small turn stay
// small?) and the distance between places; the axes a turn by given angles gives, and
// the B3D file quaternion of such a turn. For tests of angles at and near pitch +-90.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/commands/commands.h"

// Public angles, degrees.
struct Turn {
  float pitch, yaw, roll;
};
inline std::string TurnName(Turn t) {
  return "(" + std::to_string(t.pitch) + ", " + std::to_string(t.yaw) + ", " + std::to_string(t.roll) + ")";
}

struct Point {
  float x, y, z;
};
inline Point WorldAt(const EntityPtr& e) {
  return {velmora::EntityX(e, 1), velmora::EntityY(e, 1), velmora::EntityZ(e, 1)};
}
inline float Apart(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// axis[c][r]: row r of column c of the world matrix (columns 0..2 are the x, y, z axes).
struct WorldAxes {
  float axis[3][3];
};

inline WorldAxes AxesOf(const EntityPtr& e) {
  WorldAxes a{};
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) a.axis[c][r] = velmora::GetMatElement(e, c, r);
  return a;
}

inline float AxesApart(const WorldAxes& a, const WorldAxes& b) {
  float most = 0;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) most = std::max(most, std::fabs(a.axis[c][r] - b.axis[c][r]));
  return most;
}

// Degrees turned from unit axes a to b. A turn by t moves each axis by 2 sin(t/2) times
// the sine of its angle to the turn's axis, and those three sines squared add up to 2,
// whatever the turn's axis: the squared moves add up to 8 sin^2(t/2).
inline double TurnDegrees(const WorldAxes& a, const WorldAxes& b) {
  double moved = 0;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      const double d = double(b.axis[c][r]) - a.axis[c][r];
      moved += d * d;
    }
  return 2 * std::asin(std::min(1.0, std::sqrt(moved / 8))) * 180 / M_PI;
}

// The axes of a pivot turned by these angles.
inline WorldAxes AxesTurnedTo(float pitch, float yaw, float roll) {
  EntityPtr q = velmora::CreatePivot(nullptr);
  velmora::RotateEntity(q, pitch, yaw, roll, 0);
  const WorldAxes a = AxesOf(q);
  velmora::FreeEntity(q);
  return a;
}

// The file's rotation quaternion (w, x, y, z) for a turn by these angles: the engine's
// yaw x pitch x roll (its pitch negated), mirrored into the file's axes, where z runs
// the other way.
inline std::vector<float> FileQuat(float pitch, float yaw, float roll) {
  auto half = [](double deg) { return deg * M_PI / 360; };
  const double cy = std::cos(half(yaw)), sy = std::sin(half(yaw));
  const double cp = std::cos(half(-pitch)), sp = std::sin(half(-pitch));
  const double cr = std::cos(half(roll)), sr = std::sin(half(roll));
  // (cy | 0, sy, 0) (cp | sp, 0, 0) (cr | 0, 0, sr), multiplied out
  const double w = cy * cp * cr + sy * sp * sr, x = cy * sp * cr + sy * cp * sr;
  const double y = sy * cp * cr - cy * sp * sr, z = cy * cp * sr - sy * sp * cr;
  return {float(w), float(x), float(y), float(-z)};
}
