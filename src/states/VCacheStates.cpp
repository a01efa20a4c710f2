#include "states/VCacheStates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "analysis/ReuseRecord.h"
#include "common/Assertion.h"
#include "detect/Settings.h"
#include "model/StrategyIndexGenerator.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win/Time.h"
#include "results/Report.h"
#include "scene/DataManager.h"
#include "scene/MainView.h"
#include "scene/TestApplication.h"
#include "states/ReuseCountingState.h"

namespace {

void RequireApp(const TVCacheState& state, int line) {
  ARDENTIS_ASSERT(state.App != nullptr, kVCacheStatesUnit, line);
}

void SetAllRepeatCounts(CMyD3DApplication& app, std::int32_t count) {
  for (TFloatingDisk& disk : app.Disks) {
    disk.RepeatCount = count;
  }
}

// A detection starts: nothing is measured yet, nothing of an earlier run is left.
void StartReuseData(CMyD3DApplication& app) {
  app.ReuseData = ardentis::analysis::ReuseRecord{};
  app.ReuseData.timed.threshold = Threshold;
  app.ReuseCounted = false;
}

// Doubles a disk's draw count; a count that would overflow stays at the largest one.
std::int32_t Doubled(std::int32_t count) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  return count > kLargest / 2 ? kLargest : count * 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Measuring windows

void TMeasuringWindow::BeginFrame(std::uint32_t interruptions) {
  if (Open && interruptions != Interruptions) {
    Reset();
  }
  if (!Open) {
    WindowStart = timeGetTime();
    Open = true;
    Interruptions = interruptions;
  }
}

void TMeasuringWindow::EndFrame() {
  if (FrameCount < std::numeric_limits<std::int32_t>::max()) {
    ++FrameCount;
  }
}

DWORD TMeasuringWindow::Elapsed() const {
  return Open ? static_cast<DWORD>(timeGetTime() - WindowStart) : 0;
}

float WindowRate(std::int32_t Frames, DWORD ElapsedMs) {
  if (ElapsedMs == 0) {
    return std::numeric_limits<float>::infinity();
  }
  // The frame counts the settings allow keep Frames × 1000 inside 32 bits; the wider product
  // only matters for counts set by hand.
  const std::int64_t product = static_cast<std::int64_t>(Frames) * 1000;
  return static_cast<float>(static_cast<double>(product) / static_cast<double>(ElapsedMs));
}

// ---------------------------------------------------------------------------------------------
// Calibrator

TVCacheCalibratorState::TVCacheCalibratorState(TD3DStateList& list, CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "Calibrator";
  NextStateName = "Intro";
}

HRESULT TVCacheCalibratorState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::CalibratorRenderFrame);
  return S_OK;
}

void TVCacheCalibratorState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::CalibratorActivate);
}

bool TVCacheCalibratorState::IsFinished() {
  return true;
}

// ---------------------------------------------------------------------------------------------
// Intro

TVCacheIntroState::TVCacheIntroState(TD3DStateList& list, CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "Intro";
  NextStateName = "AdjustFrameRate";
}

void TVCacheIntroState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::IntroActivate);
  App->ReportData.DetectedCacheSize = 0;
  if (Leaving) {
    return;
  }
  StartReuseData(*App);
  FromDistance = StartDistance;
  ToDistance = TestDistance;
  const float introMs = IntroTime * 1000.0f;
  DistanceScale = (ToDistance - FromDistance) / (introMs * introMs);
  App->FanVertexCount = NumVertices;
  App->RebuildGeometry();
  ReportSnapshot = App->ReportData;
}

HRESULT TVCacheIntroState::AdvanceFrame() {
  RequireApp(*this, VCacheStatesLine::IntroAdvanceFrame);
  const float t = static_cast<float>(static_cast<DWORD>(timeGetTime() - EntryTime));
  App->CameraDistance = FromDistance + DistanceScale * t * t;
  return S_OK;
}

HRESULT TVCacheIntroState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::IntroRenderFrame);
  App->DrawDisks(true);
  return S_OK;
}

bool TVCacheIntroState::IsFinished() {
  RequireApp(*this, VCacheStatesLine::IntroIsFinished);
  const float t = static_cast<float>(static_cast<DWORD>(timeGetTime() - EntryTime));
  return t > IntroTime * 1000.0f;
}

// ---------------------------------------------------------------------------------------------
// AdjustFrameRate

TVCacheAdjustFrameRateState::TVCacheAdjustFrameRateState(TD3DStateList& list,
                                                         CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "AdjustFrameRate";
  NextStateName = "StartTesting";
}

void TVCacheAdjustFrameRateState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::AdjustActivate);
  if (Leaving) {
    return;
  }
  App->CameraDistance = TestDistance;
  App->FanVertexCount = 3;
  App->RebuildGeometry();
  App->MainView.SetLabelCaption(TMainLabel::DetectedVCacheSizeLabel, kDetectingText);
  App->MainView.SetLabelCaption(TMainLabel::DetectedVCacheLabel, kDetectingText);
  App->StatusText = kDetectingText;
  DiskIndex = 0;
  MeasuredFps = 1000.0f;
  Window.Reset();
  SetAllRepeatCounts(*App, 1);
}

HRESULT TVCacheAdjustFrameRateState::RestoreDeviceResources() {
  Window.Reset();
  return S_OK;
}

HRESULT TVCacheAdjustFrameRateState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::AdjustRenderFrame);
  Window.BeginFrame(App->Interruptions);
  App->DrawDisks(false);
  Window.EndFrame();
  if (Window.FrameCount == AdjustEveryNFrames) {
    // A window drawn within one tick of the counter measures as infinitely fast, so the load
    // goes on rising until windows become long enough to time.
    MeasuredFps = WindowRate(AdjustEveryNFrames, Window.Elapsed());
    std::int32_t& count = App->Disks[static_cast<std::size_t>(DiskIndex)].RepeatCount;
    count = Doubled(count);
    DiskIndex = DiskIndex == kDiskCount - 1 ? 0 : DiskIndex + 1;
    Window.Reset();
  }
  return S_OK;
}

bool TVCacheAdjustFrameRateState::IsFinished() {
  return MeasuredFps < DesiredFPS;
}

// ---------------------------------------------------------------------------------------------
// StartTesting

namespace {

// A window of at least Frames frames whose elapsed time can be read: one drawn within a
// single tick of the counter goes on, frame by frame, until the counter has moved, so that
// its rate is finite and still measured rather than guessed.
bool TimedWindowComplete(const TMeasuringWindow& window, std::int32_t Frames) {
  return Frames > 0 && window.FrameCount >= Frames && window.Elapsed() > 0;
}

}  // namespace

TVCacheStartTestingState::TVCacheStartTestingState(TD3DStateList& list, CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "StartTesting";
  NextStateName = "StrategyTesting";
}

void TVCacheStartTestingState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::StartTestingActivate);
  if (Leaving) {
    const std::int32_t size = App->DetectedCacheSize;
    App->MainView.SetLabelCaption(TMainLabel::DetectedVCacheSizeLabel, std::to_string(size));
    App->MainView.SetLabelCaption(TMainLabel::DetectedVCacheLabel, size >= 4 ? "Yes" : "No");
    return;
  }
  App->StatusText.clear();
  Window.Reset();
  Refused.Reset();
  SizeFps.Clear();
  SizeDrop.Clear();
  BestDrop = 0.0f;
  BestSize = 0;
  StartReuseData(*App);
}

HRESULT TVCacheStartTestingState::RestoreDeviceResources() {
  Window.Reset();
  return S_OK;
}

HRESULT TVCacheStartTestingState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::StartTestingRenderFrame);
  const std::int32_t n = App->FanVertexCount;
  if (Refused.GaveUp()) {
    return S_OK;
  }
  Window.BeginFrame(App->Interruptions);
  const bool drew = App->DrawDisks(false);
  App->StatusText = "Testing for " + std::to_string(n) + " element cache";
  if (!drew) {
    Window.Reset();
    if (Refused.Refused()) {
      App->RebuildGeometry();
    }
    return S_OK;
  }
  Refused.Reset();
  Window.EndFrame();
  if (!TimedWindowComplete(Window, TestEveryNFrames)) {
    return S_OK;
  }
  const float rate = WindowRate(Window.FrameCount, Window.Elapsed());
  // Only sizes inside the table are measured; the sweep never draws another one.
  if (n >= FirstSize && n < SizeLimit) {
    SizeFps[n] = rate;
    App->ReuseData.timed.rates[static_cast<std::uint32_t>(n)] = rate;
    FindBestDrop();
    App->FanVertexCount = n + 1;
    App->RebuildGeometry();
  }
  Window.Reset();
  return S_OK;
}

void TVCacheStartTestingState::FindBestDrop() {
  RequireApp(*this, VCacheStatesLine::StartTestingFindBestDrop);
  BestDrop = 0.0f;
  BestSize = FirstSize;
  const std::int32_t n = std::min(App->FanVertexCount, SizeLimit);
  if (n < FirstSize + 1) {
    return;
  }
  for (std::int32_t i = FirstSize; i <= n - 1; ++i) {
    const float next = SizeFps[i + 1];
    // Measured rates are positive; an empty entry gives no drop rather than a division by 0.
    SizeDrop[i] = next > 0.0f ? (SizeFps[i] - next) / next : 0.0f;
    if (SizeDrop[i] > BestDrop && SizeDrop[i] >= MinCacheDrop) {
      BestDrop = SizeDrop[i];
      BestSize = i;
    }
  }
}

bool TVCacheStartTestingState::IsFinished() {
  RequireApp(*this, VCacheStatesLine::StartTestingIsFinished);
  const std::int32_t n = App->FanVertexCount;
  auto store = [this](std::int32_t size) {
    App->DetectedCacheSize = size;
    App->ReportData.DetectedCacheSize = size;
    App->ReuseData.timed.size = size >= 4 ? static_cast<std::uint32_t>(size) : 0;
  };
  if (Refused.GaveUp()) {
    // The device refused every fan: nothing was measured.
    store(0);
    return true;
  }
  if (Threshold < 0.5f) {
    store(BestSize);
    return n >= SizeLimit;
  }
  // The candidate's rate against that of a later size: the rule that ends the sweep.
  auto fallenBelow = [this](std::int32_t size) {
    return Threshold * SizeFps[size] < SizeFps[BestSize];
  };
  if (n >= SizeLimit) {
    // Nothing more is measured, so the rule gets its last turn here, with the last size as
    // well: a cache of 62 shows only there. Without it no size stood out, and no cache was
    // found in this run; an earlier run's result would describe another measurement.
    const bool found = n > 5 && BestSize >= FirstSize && (fallenBelow(n - 2) || fallenBelow(n - 1));
    store(found ? BestSize : 0);
    return true;
  }
  if (n <= 5 || BestSize < FirstSize) {
    return false;
  }
  if (fallenBelow(n - 2)) {
    store(BestSize);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// StrategyTesting

TVCacheStrategyTestingState::TVCacheStrategyTestingState(TD3DStateList& list,
                                                         CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "StrategyTesting";
  NextStateName = "ReuseCounting";
}

TVCacheStrategyTestingState::~TVCacheStrategyTestingState() = default;

bool TVCacheStrategyTestingState::TestsCacheSize(std::int32_t CacheSize) {
  return CacheSize >= 4 && TCacheStrategyIndexGenerator::IsValidSize(CacheSize, VertexPool);
}

bool TVCacheStrategyTestingState::VerdictIsFIFO() const {
  // A tie means LRU.
  return std::fabs(HardwareFps - SimFIFOFps) < std::fabs(HardwareFps - SimLRUFps);
}

void TVCacheStrategyTestingState::ClearStrategyResult() {
  App->ReportData.StrategyTested = false;
  App->ReportData.StrategyIsFIFO = false;
  App->ReportData.SimLRUFps = 0.0f;
  App->ReportData.SimFIFOFps = 0.0f;
  App->ReportData.HardwareFps = 0.0f;
  App->ReuseData.timed.strategy.reset();
  App->ReuseData.timed.strategyRates.clear();
}

void TVCacheStrategyTestingState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::StrategyActivate);
  if (Leaving) {
    // Only a visit that built the streams has anything to undo or report.
    if (Generator == nullptr) {
      return;
    }
    if (Device) {
      Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
    if (!Refused.GaveUp()) {
      const std::string caption = App->MainView.LabelCaption(TMainLabel::DetectedVCacheLabel);
      App->MainView.SetLabelCaption(TMainLabel::DetectedVCacheLabel,
                                    caption + " [" + (VerdictIsFIFO() ? "FIFO" : "LRU") + "]");
    }
    Generator.reset();
    return;
  }
  allMeasured_ = false;
  Refused.Reset();
  if (!TestsCacheSize(App->DetectedCacheSize)) {
    // No streams for this size: nothing is measured, and the report carries no strategy
    // from an earlier run.
    ClearStrategyResult();
    return;
  }
  App->StatusText = kStrategyTestingText;
  HardwareFps = 0.0f;
  SimFIFOFps = 0.0f;
  SimLRUFps = 0.0f;
  Generator = std::make_unique<TCacheStrategyIndexGenerator>(App->DetectedCacheSize, VertexPool);
  BindStreams(TCacheStrategyIndexGenerator::StreamSimulLRU);
}

void TVCacheStrategyTestingState::BindStreams(std::uint8_t Kind) {
  App->VertexBuffer.Reset();
  CreateFanVertexBuffer(Device.Get(), VertexPool, App->VertexBuffer);
  StartStream(Kind);
  if (Device) {
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
}

HRESULT TVCacheStrategyTestingState::RestoreDeviceResources() {
  // The test application has just built the normal fan into the buffers.
  if (Generator != nullptr && !allMeasured_ && !Refused.GaveUp()) {
    BindStreams(StreamKind);
  }
  return S_OK;
}

void TVCacheStrategyTestingState::StartStream(std::uint8_t Kind) {
  RequireApp(*this, VCacheStatesLine::StrategyStartStream);
  ARDENTIS_ASSERT(Generator != nullptr, kVCacheStatesUnit,
                  VCacheStatesLine::StrategyStartStreamGenerator);
  Window.Reset();
  App->IndexBuffer.Reset();
  IDirect3DIndexBuffer8* stream = nullptr;
  Generator->CreateStreamIndexBuffer(Device.Get(), Kind, stream);
  App->IndexBuffer = ardentis::d3d8::ComPtr<IDirect3DIndexBuffer8>::Adopt(stream);
  StreamKind = Kind;
}

HRESULT TVCacheStrategyTestingState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::StrategyRenderFrame);
  if (Generator == nullptr || allMeasured_ || Refused.GaveUp()) {
    return S_OK;
  }
  Window.BeginFrame(App->Interruptions);
  // The streams index the whole pool of 100 vertices, more than the fan the sweep left, so
  // the draw calls are given a vertex range that covers the pool; the triangle count stays
  // 3333 a call.
  if (!App->DrawDisks(false, static_cast<UINT>(VertexPool))) {
    Window.Reset();
    if (Refused.Refused()) {
      BindStreams(StreamKind);
    }
    return S_OK;
  }
  Refused.Reset();
  Window.EndFrame();
  if (!TimedWindowComplete(Window, TestEveryNFrames)) {
    return S_OK;
  }
  const float rate = WindowRate(Window.FrameCount, Window.Elapsed());
  switch (StreamKind) {
    case TCacheStrategyIndexGenerator::StreamSimulLRU:
      SimLRUFps = rate;
      break;
    case TCacheStrategyIndexGenerator::StreamSimulFIFO:
      SimFIFOFps = rate;
      break;
    default:
      HardwareFps = rate;
      break;
  }
  if (StreamKind != TCacheStrategyIndexGenerator::StreamProbe) {
    StartStream(static_cast<std::uint8_t>(StreamKind + 1));
  } else {
    // After the probe's window nothing more is measured.
    Window.Reset();
    allMeasured_ = true;
  }
  return S_OK;
}

bool TVCacheStrategyTestingState::IsFinished() {
  RequireApp(*this, VCacheStatesLine::StrategyIsFinished);
  if (Generator == nullptr) {
    return true;
  }
  if (Refused.GaveUp()) {
    ClearStrategyResult();
    return true;
  }
  if (HardwareFps == 0.0f) {
    return false;
  }
  App->ReportData.StrategyTested = true;
  App->ReportData.StrategyIsFIFO = VerdictIsFIFO();
  App->ReportData.SimLRUFps = SimLRUFps;
  App->ReportData.SimFIFOFps = SimFIFOFps;
  App->ReportData.HardwareFps = HardwareFps;
  ardentis::analysis::TimedReuse& timed = App->ReuseData.timed;
  timed.strategy =
      VerdictIsFIFO() ? ardentis::analysis::kFifoPolicy : ardentis::analysis::kLruPolicy;
  timed.strategyRates = {SimLRUFps, SimFIFOFps, HardwareFps};
  return true;
}

// ---------------------------------------------------------------------------------------------
// Demo

TVCacheDemoState::TVCacheDemoState(TD3DStateList& list, CMyD3DApplication* app)
    : TVCacheState(list, app) {
  StateName = "Demo";
}

void TVCacheDemoState::Activate(bool Leaving) {
  TVCacheState::Activate(Leaving);
  RequireApp(*this, VCacheStatesLine::DemoActivate);
  if (Leaving) {
    return;
  }
  App->StatusText = kEverythingDoneText;
  FromDistance = App->CameraDistance;
  SetAllRepeatCounts(*App, 1);
  App->FanVertexCount = NumVertices;
  App->RebuildGeometry();
}

bool TVCacheDemoState::IsFinished() {
  RequireApp(*this, VCacheStatesLine::DemoIsFinished);
  FrameTime = timeGetTime();
  ReportSnapshot = App->ReportData;
  const float t = static_cast<float>(static_cast<DWORD>(FrameTime - EntryTime));
  App->CameraDistance = FromDistance - (FromDistance - DemoDistance) * t / (DemoTime * 1000.0f);
  if (App->CameraDistance < DemoDistance) {
    App->CameraDistance = DemoDistance;
  }
  return false;
}

HRESULT TVCacheDemoState::RenderFrame() {
  RequireApp(*this, VCacheStatesLine::DemoRenderFrame);
  App->DrawDisks(true);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

void CreateDetectionStates(TD3DStateList& States, CMyD3DApplication* App) {
  TVCacheState::Create<TVCacheCalibratorState>(States, App);
  TVCacheState::Create<TVCacheIntroState>(States, App);
  TVCacheState::Create<TVCacheAdjustFrameRateState>(States, App);
  TVCacheState::Create<TVCacheStartTestingState>(States, App);
  TVCacheState::Create<TVCacheStrategyTestingState>(States, App);
  TVCacheState::Create<TVCacheReuseCountingState>(States, App);
  TVCacheState::Create<TVCacheDemoState>(States, App);
}
