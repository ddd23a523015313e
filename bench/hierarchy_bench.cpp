// Walks of the entity hierarchy and reads of long lists by index: TranslateEntity on
// the root of a 1,000-entity tree and of a 1,000-deep chain (every matrix below it
// rebuilt), UpdateWorld and RenderWorld of the previewer's scene (its camera rig and
// three copies of the figure), RenderWorld of 20,000 sprites or cubes in a chain against
// the same 20,000 side by side, and the program's loop reading 60,000 children by index,
// against making those children.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/commands/commands.h"
#include "engine/scene/entity.h"
#include "engine/scene/global.h"
#include "platform/gl.h"
#include "platform/offscreen.h"

namespace {

using namespace velmora;

constexpr int kTreeEntities = 1000;
constexpr int kChildren = 60000;

// Each pivot under one made before it, chosen by a fixed sequence: a tree of mixed
// depth and breadth, the same every run.
EntityPtr MakeTree() {
  std::vector<EntityPtr> made{CreatePivot(nullptr)};
  uint32_t seed = 12345;
  for (int i = 1; i < kTreeEntities; ++i) {
    seed = seed * 1664525u + 1013904223u;
    EntityPtr pivot = CreatePivot(made[(seed >> 8) % made.size()]);
    PositionEntity(pivot, 1, 0, 0.5f, 0);
    TurnEntity(pivot, 0, 10, 0, 0);
    made.push_back(pivot);
  }
  return made.front();
}

void BM_TranslateTree(benchmark::State& state) {
  EntityPtr root = MakeTree();
  for (auto _ : state) {
    TranslateEntity(root, 0.001f, 0, 0, 0);
    benchmark::DoNotOptimize(root->matrix.grid[3][0]);
  }
  FreeEntity(root);
}
BENCHMARK(BM_TranslateTree)->Unit(benchmark::kMicrosecond);

void BM_TranslateChain(benchmark::State& state) {
  EntityPtr root = CreatePivot(nullptr), last = root;
  for (int i = 1; i < kTreeEntities; ++i) {
    last = CreatePivot(last);
    PositionEntity(last, 1, 0, 0.5f, 0);
    TurnEntity(last, 0, 10, 0, 0);
  }
  for (auto _ : state) {
    TranslateEntity(root, 0.001f, 0, 0, 0);
    benchmark::DoNotOptimize(last->matrix.grid[3][0]);
  }
  FreeEntity(root);
}
BENCHMARK(BM_TranslateChain)->Unit(benchmark::kMicrosecond);

#ifdef VELMORA_ASSET_DIR
// The scene the previewer builds: a pivot holding the camera, the light under the
// camera, and the figure loaded three times.
struct PreviewerScene {
  EntityPtr pivot;
  std::vector<MeshPtr> figures;

  PreviewerScene() {
    const std::string model = std::string(VELMORA_ASSET_DIR) + "/Tavren_Female.b3d";
    CameraPtr camera = CreateCamera(nullptr);
    PositionEntity(camera, 0, 0, -4.5f, 0);
    LightPtr light = CreateLight(1, nullptr);
    EntityParent(light, camera, 1);
    pivot = CreatePivot(nullptr);
    EntityParent(camera, pivot, 1);
    PositionEntity(pivot, 0, 0.5f, 0, 0);
    RotateEntity(pivot, 10, 0, 0, 0);
    for (int i = 0; i < 3; ++i) figures.push_back(LoadMesh(model, nullptr));
  }
  ~PreviewerScene() {
    for (const MeshPtr& f : figures) FreeEntity(f);
    FreeEntity(pivot);
  }
};

void BM_UpdateWorldPreviewer(benchmark::State& state) {
  PreviewerScene scene;
  if (CountSurfaces(scene.figures[0]) == 0) state.SkipWithError("no figure model");
  for (auto _ : state) {
    UpdateWorld(1);
    TurnEntity(scene.pivot, 0, 1, 0, 0);  // as the mouse orbits the camera
  }
}
BENCHMARK(BM_UpdateWorldPreviewer)->Unit(benchmark::kMicrosecond);

void BM_RenderPreviewer(benchmark::State& state) {
  PreviewerScene scene;
  if (CountSurfaces(scene.figures[0]) == 0) state.SkipWithError("no figure model");
  constexpr int kWarmUpFrames = 20;  // Mesa compiles its shader variants in the first frames
  for (int i = 0; i < kWarmUpFrames; ++i) RenderWorld();
  for (auto _ : state) {
    RenderWorld();
    glFinish();
    TurnEntity(scene.pivot, 0, 1, 0, 0);
  }
}
BENCHMARK(BM_RenderPreviewer)->Unit(benchmark::kMicrosecond);
#endif

// 20,000 sprites or cubes one step apart along x, all in view of one camera: each the
// child of the one before, or each a root at the same place.
enum class Drawn { kSprites, kCubes };
enum class Hung { kInAChain, kSideBySide };
constexpr int kDrawnEntities = 20000;

void BM_RenderMany(benchmark::State& state, Drawn drawn, Hung hung) {
  CameraPtr camera = CreateCamera(nullptr);
  CameraRange(camera, 1, 100000);
  PositionEntity(camera, 0, 0, -50, 0);
  constexpr float kStep = 0.002f;
  std::vector<EntityPtr> made;
  for (int i = 0; i < kDrawnEntities; ++i) {
    const EntityPtr parent = hung == Hung::kInAChain && !made.empty() ? made.back() : nullptr;
    made.push_back(drawn == Drawn::kSprites ? EntityPtr(CreateSprite(parent)) : EntityPtr(CreateCube(parent)));
    if (hung == Hung::kInAChain) {
      PositionEntity(made.back(), made.size() == 1 ? -20.0f : kStep, 0, 0, 0);
    } else {
      PositionEntity(made.back(), -20.0f + kStep * float(i), 0, 0, 0);
    }
  }
  for (auto _ : state) {
    RenderWorld();
    glFinish();
  }
  for (const EntityPtr& e : made) FreeEntity(e);
  FreeEntity(camera);
}
BENCHMARK_CAPTURE(BM_RenderMany, sprite_chain, Drawn::kSprites, Hung::kInAChain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderMany, sprites_side_by_side, Drawn::kSprites, Hung::kSideBySide)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderMany, cube_chain, Drawn::kCubes, Hung::kInAChain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderMany, cubes_side_by_side, Drawn::kCubes, Hung::kSideBySide)
    ->Unit(benchmark::kMillisecond);

void BM_CreateChildren(benchmark::State& state) {
  for (auto _ : state) {
    EntityPtr root = CreatePivot(nullptr);
    for (int i = 0; i < kChildren; ++i) CreatePivot(root);
    state.PauseTiming();
    FreeEntity(root);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateChildren)->Unit(benchmark::kMillisecond);

// for i = 1 to CountChildren(root): GetChild(root, i)
void BM_GetChildLoop(benchmark::State& state) {
  EntityPtr root = CreatePivot(nullptr);
  for (int i = 0; i < kChildren; ++i) CreatePivot(root);
  for (auto _ : state) {
    for (int i = 1; i <= CountChildren(root); ++i) benchmark::DoNotOptimize(GetChild(root, i));
  }
  FreeEntity(root);
}
BENCHMARK(BM_GetChildLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr int kViewSize = 64;
  auto context = TOffscreenContext::Create(kViewSize, kViewSize);
  if (!context) return 1;
  TGlobal::width = TGlobal::height = kViewSize;  // the cameras' viewports
  TGlobal::GraphicsInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
