// QuatToEuler across the edges of the pole rule: at pitch 90, in the flat reach where
// the lean is rounding, inside the near-pole reach and just outside it, the angles
// rebuild the quaternion's rotation through TForm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/math/quaternion.h"
#include "support/world_axes.h"

namespace {

TEST(PoleEuler, QuatToEulerRebuildsTheRotationOnBothSidesOfEachReach) {
  // 89.9 lies outside the near-pole reach, 89.95 inside it, 89.9999 in the flat one;
  // out to about 89.9 the clearing would still take a yaw or a roll of a few degrees.
  const float pitches[] = {90, 89.9999f, 89.999f, 89.99f, 89.95f, 89.94f, 89.9f, 89.5f, 87};
  const float yaw_roll[][2] = {{30, 0}, {-20, 70}, {150, -110}, {0, 0}, {10, 3}, {3, -10}};
  for (float pitch : pitches) {
    for (float sign : {1.0f, -1.0f}) {
      for (const auto& [yaw, roll] : yaw_roll) {
        const float p = sign * pitch;
        const std::string what = std::to_string(p) + ", " + std::to_string(yaw) + ", " + std::to_string(roll);
        // The engine's quaternion of the turn, as the model reader takes it from a file.
        const std::vector<float> f = FileQuat(p, yaw, roll);
        float got_p, got_y, got_r;
        TQuaternion::QuatToEuler(-f[0], f[1], f[2], -f[3], got_p, got_y, got_r);
        TMatrix want, rebuilt;
        want.TForm(0, 0, 0, -p, yaw, roll, 1, 1, 1);
        rebuilt.TForm(0, 0, 0, -got_p, got_y, got_r, 1, 1, 1);
        for (int c = 0; c < 3; ++c)
          for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(rebuilt.grid[c][r], want.grid[c][r], 1e-4f) << what << ": grid[" << c << "][" << r << "]";
      }
    }
  }
}

}  // namespace
