// The slots whose images carry alpha, as the user sees them: every overlay layer and the
// skirt, given an image that is clear all over, let what lies beneath show unchanged;
// an opaque image on the same slot covers the same spot (so the spot is the slot's).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/shell.h"
#include "app/texture_slots.h"
#include "app_fixture.h"
#include "support/tga_file.h"

namespace {

using AlphaSlots = AppTest;

bool Near(const Rgba& a, const Rgba& b) {
  constexpr int kTolerance = 3;  // the spot lands on a slightly different pixel edge per slot
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > kTolerance) return false;
  return true;
}

TEST_F(AlphaSlots, AClearImageShowsWhatLiesBeneathOnEveryOverlayAndTheSkirt) {
  struct Case {
    const char* what;
    size_t slot;  // index in Slots()
    float y;      // the world point (0, y, 0), which the slot's image covers
    bool skirt;
  };
  const Case cases[] = {
      {"head overlay", 1, 1.95f, false},  {"upper overlay 1", 3, 1.07f, false},
      {"upper overlay 2", 4, 1.07f, false}, {"lower overlay 1", 6, 0.3f, false},
      {"lower overlay 2", 7, 0.3f, false},  {"skirt", 8, -0.3f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const SlotRefs& s = Slots()[c.slot];
    auto spot = [&] {
      Paint();
      return PixelAt(0, c.y, 0);
    };
    // Beneath an overlay: the base as it starts; beneath the skirt: the legs, before it shows.
    const Rgba beneath = spot();
    if (c.skirt) Menu(kMenuToggleSkirt);
    // Red where it is clear: an image drawn without its alpha would show red.
    ASSERT_TRUE(WriteTga(PathIn("clear.tga"), 16, 16, [](int, int) { return TgaColour{230, 0, 0, 0}; }));
    Choose(*s.file_button, "clear.tga");
    ASSERT_NE(*s.texture, nullptr);
    EXPECT_TRUE(Near(spot(), beneath)) << Show(spot()) << " over " << Show(beneath);

    ASSERT_TRUE(WriteSolidTga(PathIn("green.tga"), 0, 220, 0));
    Choose(*s.file_button, "green.tga");
    EXPECT_TRUE(Greenish(spot())) << Show(spot());
  }
}

}  // namespace
