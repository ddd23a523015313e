// Texture flags as a program sees them: images loaded with LoadTexture and each flag,
// put on a quad with EntityTexture and drawn with RenderWorld, read back as pixels.
// Alpha blends, masked cuts, each clamp holds its own axis, a mip chain averages what a
// plain texture would pick single texels from, and sphere and cube maps look up the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/scene/global.h"
#include "support/render_fixture.h"
#include "support/tga_file.h"

namespace {

using namespace velmora;

constexpr float kDistance = 4;  // at zoom 1, a quad of half side 4 here fills the 64 x 64 view
constexpr int kTolerance = 4;   // per channel: blending and filtering round differently per driver

constexpr TgaColour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kYellow{255, 255, 0, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};
constexpr TgaColour kBackground{0, 0, 255, 255};

struct Image {
  const char* file;
  int width, height;
  std::function<TgaColour(int x, int y)> texel;
};

// Red top-left, green top-right, yellow bottom-left, white bottom-right: a sample past
// an edge shows which way the texture wrapped.
const Image kQuadrants{"quadrants.tga", 4, 4, [](int x, int y) {
                         return y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kYellow : kWhite);
                       }};
const Image kHalfClear{"half_clear.tga", 4, 4, [](int, int) { return TgaColour{255, 0, 0, 128}; }};
// Left half fully clear (red underneath), right half opaque green.
const Image kCutOut{"cut_out.tga", 4, 4, [](int x, int) { return x < 2 ? TgaColour{255, 0, 0, 0} : kGreen; }};
// Two white columns in every eight, at 3 and 4. Drawn eight texels to a pixel, each pixel
// centre falls between columns 3 and 4 of its block: a texture without mipmaps shows
// them white, while the mip level for that size averages the block to 2/8 white.
const Image kThinLines{"thin_lines.tga", 64, 64,
                       [](int x, int) { return x % 8 == 3 || x % 8 == 4 ? kWhite : kBlack; }};
// White in the middle, red around it. A quad facing the viewer reflects the view at its
// centre straight back, which a sphere map looks up in the image's middle.
const Image kWhiteMiddle{"white_middle.tga", 4, 4,
                         [](int x, int y) { return x >= 1 && x <= 2 && y >= 1 && y <= 2 ? kWhite : kRed; }};
// Six faces side by side, each its own colour; as a cube map, the face of public -z
// (fourth in the strip, as the cube-map draw tests have it) lies behind the viewer,
// where a quad facing the viewer reflects the view at its centre.
const TgaColour kFaces[6] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255},
                             {200, 200, 0, 255}, {0, 200, 200, 255}, {200, 0, 200, 255}};
const Image kCubeStrip{"cube_strip.tga", 24, 4, [](int x, int) { return kFaces[x / 4]; }};

struct Probe {
  int x, y;  // view pixel, top row first
  int r, g, b;
};

// Empty when the pixel is the colour, else what it is instead.
std::string Mismatch(const Rgba& got, int r, int g, int b) {
  if (std::abs(got[0] - r) <= kTolerance && std::abs(got[1] - g) <= kTolerance && std::abs(got[2] - b) <= kTolerance)
    return "";
  return "got " + std::to_string(got[0]) + ", " + std::to_string(got[1]) + ", " + std::to_string(got[2]) + "; want " +
         std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b);
}

class TextureFlags : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    TGlobal::width = TGlobal::height = kRenderSize;
    TGlobal::GraphicsInit();
    const char* tmp = std::getenv("VELMORA_TEST_TMP");
    folder_ = std::filesystem::path(tmp ? tmp : "/tmp") / "commands_texture_flags";
    std::filesystem::create_directories(folder_);
  }

  std::string Write(const Image& image) {
    const std::string path = (folder_ / image.file).string();
    EXPECT_TRUE(WriteTga(path, image.width, image.height, image.texel)) << path;
    return path;
  }

  std::filesystem::path folder_;
};

// A square facing the camera, kDistance ahead, of half side `half`; uv (0, 0) at its
// top-left corner and (span, span) at its bottom-right.
MeshPtr TexturedQuad(const TexturePtr& texture, float half, float span) {
  MeshPtr quad = CreateMesh(nullptr);
  SurfacePtr s = CreateSurface(quad, nullptr);
  // Clockwise as the camera sees them: front faces.
  AddVertex(s, -half, -half, 0, 0, span, 0);
  AddVertex(s, -half, half, 0, 0, 0, 0);
  AddVertex(s, half, half, 0, span, 0, 0);
  AddVertex(s, half, -half, 0, span, span, 0);
  for (int v = 0; v < 4; ++v) VertexNormal(s, v, 0, 0, -1);  // towards the camera
  AddTriangle(s, 0, 1, 2);
  AddTriangle(s, 0, 2, 3);
  EntityFX(quad, 1);  // full bright: the texel itself
  EntityTexture(quad, texture, 0, 0);
  PositionEntity(quad, 0, 0, kDistance, 0);
  return quad;
}

TEST_F(TextureFlags, EachFlagReachesThePixels) {
  struct Case {
    const char* what;
    const Image& image;
    int flags;
    float half, span;
    std::vector<Probe> probes;
  };
  // Quadrant probes: (8, 8) at uv 0.27, 0.27 inside the image; (40, 8) past the right
  // edge (u 1.27); (8, 40) past the bottom (v 1.27); (40, 40) past both.
  const Case cases[] = {
      {"colour only: opaque, texel alpha ignored", kHalfClear, 1, 4, 1, {{32, 32, 255, 0, 0}}},
      // Alpha 128 of 255: 255 x 128/255 of the red, 255 x 127/255 of the blue behind.
      {"alpha: blended over the background", kHalfClear, 2, 4, 1, {{32, 32, 128, 0, 127}}},
      {"colour only: clear texels drawn", kCutOut, 1, 4, 1, {{12, 32, 255, 0, 0}, {52, 32, 0, 255, 0}}},
      {"masked: clear texels cut", kCutOut, 4, 4, 1, {{12, 32, 0, 0, 255}, {52, 32, 0, 255, 0}}},
      {"repeats both ways", kQuadrants, 1, 4, 2,
       {{8, 8, 255, 0, 0}, {40, 8, 255, 0, 0}, {8, 40, 255, 0, 0}, {40, 40, 255, 0, 0}}},
      {"clamp u: the right column stretches, v repeats", kQuadrants, 16, 4, 2,
       {{8, 8, 255, 0, 0}, {40, 8, 0, 255, 0}, {8, 40, 255, 0, 0}, {40, 40, 0, 255, 0}}},
      {"clamp v: the bottom row stretches, u repeats", kQuadrants, 32, 4, 2,
       {{8, 8, 255, 0, 0}, {40, 8, 255, 0, 0}, {8, 40, 255, 255, 0}, {40, 40, 255, 255, 0}}},
      {"clamp u and v: the bottom-right corner stretches", kQuadrants, 16 | 32, 4, 2,
       {{8, 8, 255, 0, 0}, {40, 8, 0, 255, 0}, {8, 40, 255, 255, 0}, {40, 40, 255, 255, 255}}},
      // Half side 0.5 at distance 4 covers pixels 28..35: 64 texels over 8 pixels.
      {"not mipmapped: single texels", kThinLines, 1, 0.5f, 1, {{30, 32, 255, 255, 255}, {33, 32, 255, 255, 255}}},
      {"mipmapped: the block's average", kThinLines, 8, 0.5f, 1, {{30, 32, 64, 64, 64}, {33, 32, 64, 64, 64}}},
      // Every corner at uv 0, 0: only generated coordinates reach the middle of the image.
      {"colour only: the uv given", kWhiteMiddle, 1, 4, 0, {{32, 32, 255, 0, 0}}},
      {"sphere map: coordinates from the view", kWhiteMiddle, 64, 4, 0, {{32, 32, 255, 255, 255}}},
      {"cube map: the face the view reflects into", kCubeStrip, 128, 4, 0, {{32, 32, 200, 200, 0}}},
  };
  ClearTextureFilters();  // the start-up filter would give every texture a mip chain
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraPtr camera = CreateCamera(nullptr);
    CameraClsColor(camera, kBackground[0], kBackground[1], kBackground[2]);
    TexturePtr texture = LoadTexture(Write(c.image), c.flags);
    ASSERT_NE(texture, nullptr);
    MeshPtr quad = TexturedQuad(texture, c.half, c.span);
    RenderWorld();
    for (const Probe& p : c.probes)
      EXPECT_EQ(Mismatch(Pixel(p.x, p.y), p.r, p.g, p.b), "") << "at " << p.x << ", " << p.y;
    FreeEntity(quad);
    FreeEntity(camera);
    FreeTexture(texture);
  }
}

// The other loaders pass every argument on as well: the frame grid of LoadAnimTexture
// (cells 4 x 2 texels, so a swapped width and height cut other cells), and the flags of
// LoadBrush.
TEST_F(TextureFlags, AnimationFramesAndBrushFlagsReachThePixels) {
  ClearTextureFilters();
  CameraPtr camera = CreateCamera(nullptr);
  CameraClsColor(camera, kBackground[0], kBackground[1], kBackground[2]);
  auto centre = [&] {
    RenderWorld();
    return Pixel(32, 32);
  };

  // 4 cells across, 2 down, numbered row by row; cell n is red 30 n, green 200 on the
  // lower row.
  const Image grid{"grid.tga", 16, 4, [](int x, int y) {
                     const int cell = x / 4 + 4 * (y / 2);
                     return TgaColour{uint8_t(30 * cell), uint8_t(cell >= 4 ? 200 : 0), 50, 255};
                   }};
  TexturePtr frames = LoadAnimTexture(Write(grid), 1, 4, 2, 5, 3);
  ASSERT_NE(frames, nullptr);
  MeshPtr quad = TexturedQuad(frames, 4, 1);
  for (int frame = 0; frame < 3; ++frame) {
    const int cell = 5 + frame;
    EntityTexture(quad, frames, frame, 0);
    EXPECT_EQ(Mismatch(centre(), 30 * cell, 200, 50), "") << "frame " << frame;
  }
  FreeEntity(quad);

  struct Case {
    int flags;
    int r, g, b;
  };
  const Case brushes[] = {{1, 255, 0, 0}, {2, 128, 0, 127}};
  for (const Case& c : brushes) {
    BrushPtr brush = LoadBrush(Write(kHalfClear), c.flags, 1, 1);
    MeshPtr painted = TexturedQuad(nullptr, 4, 1);
    PaintEntity(painted, brush);
    EntityFX(painted, 1);
    EXPECT_EQ(Mismatch(centre(), c.r, c.g, c.b), "") << "LoadBrush with flags " << c.flags;
    FreeEntity(painted);
  }
}

}  // namespace
