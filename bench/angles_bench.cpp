// The world getters EntityPitch, EntityYaw and EntityRoll(e, 1): all three read from 64
// pivots under a turned parent at ordinary turns (what sprites, EntityParent and the
// global transform commands pay per read), and the same at and near pitch +-90, where
// the pole rule reads them.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/commands/commands.h"

namespace {

using namespace velmora;

constexpr int kPivots = 64;

// Pivots under one parent, each turned in world terms by pitch(i), a yaw and a roll.
template <typename Pitch>
std::vector<EntityPtr> TurnedPivots(const EntityPtr& parent, Pitch pitch) {
  std::vector<EntityPtr> pivots;
  for (int i = 0; i < kPivots; ++i) {
    EntityPtr p = CreatePivot(parent);
    RotateEntity(p, pitch(i), float(i * 37 % 360 - 180), float(i * 53 % 360 - 180), 1);
    pivots.push_back(p);
  }
  return pivots;
}

void ReadAngles(benchmark::State& state, const std::vector<EntityPtr>& pivots) {
  for (auto _ : state) {
    for (const EntityPtr& p : pivots) {
      benchmark::DoNotOptimize(EntityPitch(p, 1));
      benchmark::DoNotOptimize(EntityYaw(p, 1));
      benchmark::DoNotOptimize(EntityRoll(p, 1));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPivots);
}

void BM_WorldAngles(benchmark::State& state) {
  EntityPtr parent = CreatePivot(nullptr);
  RotateEntity(parent, 10, 20, 30, 0);
  ReadAngles(state, TurnedPivots(parent, [](int i) { return float(i * 29 % 170 - 85); }));
  FreeEntity(parent);
}
BENCHMARK(BM_WorldAngles);

void BM_WorldAnglesAtPoles(benchmark::State& state) {
  EntityPtr parent = CreatePivot(nullptr);
  RotateEntity(parent, 10, 20, 30, 0);
  const float pitches[] = {90, -90, 89.999f, -89.99f};
  ReadAngles(state, TurnedPivots(parent, [&](int i) { return pitches[i % 4]; }));
  FreeEntity(parent);
}
BENCHMARK(BM_WorldAnglesAtPoles);

}  // namespace

BENCHMARK_MAIN();
