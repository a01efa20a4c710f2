// The Curves window in the frame loop: once per measured fan size it rebuilds and paints the
// three charts, between the end of one timed window and the start of the next. (After every
// other frame only a few numbers are compared; see CurvesSummary.) Run with
// QT_QPA_PLATFORM=offscreen, or on a display to include the real paint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>

#include "app/Application.h"
#include "app/CurvesWindow.h"

namespace {

ardentis::app::TArdentisApplication& Application() {
  static int argc = 1;
  static char name[] = "curves_bench";
  static char* argv[] = {name, nullptr};
  static auto* application = new ardentis::app::TArdentisApplication(argc, argv);
  return *application;
}

// A sweep of 3 .. 63 and a counted FIFO cache of 16 with fans up to 1600 vertices.
ardentis::analysis::ReuseRecord FullRecord() {
  ardentis::analysis::ReuseRecord record;
  for (std::uint32_t size = 3; size <= 63; ++size) {
    record.timed.rates[size] = size <= 16 ? 400.0 : 100.0;
  }
  record.timed.size = 16;
  record.timed.threshold = 3.0;
  record.counted.kind = ardentis::analysis::ReuseKind::Cache;
  record.counted.cacheSize = 16;
  record.counted.policy = ardentis::analysis::kFifoPolicy;
  for (std::uint32_t size = 3; size <= 1600; size += size < 64 ? 1 : size / 4) {
    record.counted.fan[size] = size <= 16 ? size : 6666;
  }
  record.counted.staircase = {{3, 3}, {196608, 3}};
  return record;
}

ardentis::app::TCurvesData Data(const ardentis::analysis::ReuseRecord& record) {
  ardentis::app::TCurvesData data;
  data.Record = record;
  data.Adapter = "adapter";
  return data;
}

void BM_FollowRedraw(benchmark::State& state) {
  Application();
  ardentis::app::TCurvesWindow window;
  window.show();
  ardentis::analysis::ReuseRecord record = FullRecord();
  std::uint32_t next = 64;
  for (auto _ : state) {
    record.timed.rates[next++] = 100.0;  // one more measured size
    benchmark::DoNotOptimize(window.Follow(Data(record)));
  }
}
BENCHMARK(BM_FollowRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
