// Yaw and roll read back from a rotation near pitch +-90 (a matrix's 3x3 block, its
// columns possibly scaled), in the sign that QuatToEuler and the world getters give:
// TForm(0, 0, 0, -pitch, yaw, roll, ...) turns by them. Pitch reads from the z axis
// everywhere, and away from the poles each reader keeps its own two-element forms for
// yaw and roll; near the poles, and where their clearing would lose much of either,
// every reader takes them from the one rule here.
#pragma once

#include "engine/math/matrix.h"

// Elements this close to 0 count as rounding residue: QuatToMat clears them and the
// world getters snap them before reading yaw and roll.
inline constexpr float kTinyElement = 0.0001f;
inline bool IsTinyElement(float v) { return v >= -kTinyElement && v <= kTinyElement; }

// Near a pole the two elements that hold yaw (the z axis's horizontal part) and the two
// that hold roll are small: the clearing of tiny elements, or float rounding, takes much
// of either angle and the pair read alone no longer rebuilds the rotation. Near means
// the z axis leans from vertical by less than kPoleLean (horizontal part over vertical
// part, about 0.06 degree): a clearing there can take a tenth of a unit axis's pair.
inline constexpr float kPoleLean = 1e-3f;

// Strict, so that a zero z axis (a zero scale) is no pole.
inline bool NearPole(const TMatrix& m) {
  const float x = m.grid[2][0], y = m.grid[2][1], z = m.grid[2][2];
  return x * x + z * z < kPoleLean * kPoleLean * (y * y);
}

// Outside that band a pair (u, v) read by ATan2 loses to the clearing about |cleared| /
// |other| radians. That stays under kTinyElement where the pair is long, as it is away
// from the poles at ordinary scales; where it does not (a yaw or roll of a few degrees a
// little outside the band, or a tiny scale) the pair no longer rebuilds the turn.
inline bool ClearingTurns(float u, float v) {
  const float a = u < 0 ? -u : u, b = v < 0 ? -v : v;
  const float small = a < b ? a : b, large = a < b ? b : a;
  return small <= kTinyElement && small > kTinyElement * large;
}

// Whether yaw and roll are read by the rule below: near a pole, or where the clearing
// would turn the yaw pair or the roll pair past kTinyElement. Elsewhere each reader's
// two-element forms stand, their clearing included, bit for bit. (The world getters,
// which read one angle at a time, ask it of that angle's pair alone.)
inline bool ReadsByPoleRule(const TMatrix& m) {
  const auto& g = m.grid;
  return NearPole(m) || ClearingTurns(g[2][0], g[2][2]) || ClearingTurns(g[0][1], g[1][1]);
}

// The rule, for a rotation that ReadsByPoleRule (it holds at any pitch short of a pole).
// Yaw is the z axis's heading, read from its two elements whole (where neither is tiny
// that is what the two-element form gives); roll is the turn about the z axis that then takes the frame of that yaw and the pitch
// onto the matrix's x axis, so the angles rebuild the axes whatever rounding the
// heading carries. Where the lean is rounding alone and the heading's elements are tiny,
// yaw and roll turn about one axis: roll is 0 and the whole turn goes to yaw, the
// heading of the x axis. Each reader asks for one angle at a time.
float PoleYaw(const TMatrix& m);
float PoleRoll(const TMatrix& m);
