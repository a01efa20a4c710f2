#pragma once

// The six detection states, in the order the test application registers them:
//
//   Calibrator -> Intro -> AdjustFrameRate -> StartTesting -> StrategyTesting -> Demo
//
// (with the counted analysis, ReuseCounting in ReuseCountingState.h, between StrategyTesting
// and Demo)
// Calibrator finishes at once; Intro flies the camera out; AdjustFrameRate raises the draw
// load until a window of frames measures below DesiredFPS; StartTesting sweeps the fan size
// and takes the size after the largest relative drop of the frame rate as the cache size;
// StrategyTesting times three index streams and tells FIFO from LRU; Demo glides the camera
// in and keeps the report snapshot current. Each state drives the test application (App)
// through its fields and its two operations RebuildGeometry and DrawDisks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "detect/States.h"
#include "platform/win/WinTypes.h"

class CMyD3DApplication;
class TCacheStrategyIndexGenerator;

// The unit the states' assertions name, and the lines they are known by.
inline constexpr const char* kVCacheStatesUnit = "VCacheStates";
namespace VCacheStatesLine {
inline constexpr int CalibratorActivate = 110;
inline constexpr int CalibratorRenderFrame = 111;
inline constexpr int IntroActivate = 210;
inline constexpr int IntroAdvanceFrame = 211;
inline constexpr int IntroRenderFrame = 212;
inline constexpr int IntroIsFinished = 213;
inline constexpr int AdjustActivate = 310;
inline constexpr int AdjustRenderFrame = 311;
inline constexpr int StartTestingActivate = 410;
inline constexpr int StartTestingRenderFrame = 411;
inline constexpr int StartTestingIsFinished = 412;
inline constexpr int StartTestingFindBestDrop = 413;
inline constexpr int StrategyActivate = 510;
inline constexpr int StrategyRenderFrame = 511;
inline constexpr int StrategyIsFinished = 512;
inline constexpr int StrategyStartStream = 513;
inline constexpr int StrategyStartStreamGenerator = 514;
inline constexpr int DemoActivate = 610;
inline constexpr int DemoRenderFrame = 611;
inline constexpr int DemoIsFinished = 612;
}  // namespace VCacheStatesLine

// The texts the states show.
inline constexpr const char* kDetectingText = "Detecting...";
inline constexpr const char* kStrategyTestingText = "Testing for cache replace strategy...";
inline constexpr const char* kEverythingDoneText = "Everything is done...";

// A measuring window: a fixed number of frames, timed on the millisecond counter from just
// before the first frame's draw calls to just after the last frame's. Elapsed times are taken
// modulo 2^32, so a wrap of the counter inside a window does not disturb it. The window is
// open from its first frame on; the counter value 0 is a valid start like any other.
struct TMeasuringWindow {
  std::int32_t FrameCount = 0;  // frames drawn in the window so far
  DWORD WindowStart = 0;        // counter value before the first frame's drawing
  bool Open = false;
  std::uint32_t Interruptions = 0;  // the application's count when the window opened

  void Reset() { *this = TMeasuringWindow{}; }
  // Before a frame's drawing: opens the window on its first frame. Interruptions is the
  // application's count of pauses (CD3DApplication::Interruptions): a window that a pause
  // came into starts over with this frame, as the pause's time is not the drawing's.
  void BeginFrame(std::uint32_t Interruptions);
  // After a frame's drawing: counts it. Never runs past the largest count.
  void EndFrame();
  // Milliseconds since the window opened (0 when it is not open).
  DWORD Elapsed() const;
};

// Frames × 1000 / elapsed, the product in integers, the quotient in floating point, as a
// 32-bit float; +infinity for an elapsed time of 0. AdjustFrameRate takes such a window as
// infinitely fast; the sweep and the strategy test never end a window at 0 ms but go on
// drawing frames until the counter has moved, so their rates stay finite and measured.
float WindowRate(std::int32_t Frames, DWORD ElapsedMs);

// Frames in a row whose draw calls the device refused (its buffers were lost, or could not
// be built, or hold something other than what the frame draws). Such a frame times nothing:
// the sweep and the strategy test throw its window away and rebuild their buffers, and give
// up measuring after Limit such frames in a row rather than wait for ever.
struct TRefusedFrames {
  static constexpr std::int32_t Limit = 10;
  std::int32_t Count = 0;

  void Reset() { Count = 0; }
  // A frame was refused; true while the state should rebuild and try again.
  bool Refused() { return ++Count < Limit; }
  bool GaveUp() const { return Count >= Limit; }
};

// Every detection state drives App, the test application (not owned). Each is created only
// through TVCacheState::Create.

class TVCacheCalibratorState : public TVCacheState {
 public:
  HRESULT RenderFrame() override;  // draws nothing
  void Activate(bool Leaving) override;
  bool IsFinished() override;  // always true: hands over to Intro on the first frame

 private:
  friend class TVCacheState;
  TVCacheCalibratorState(TD3DStateList& list, CMyD3DApplication* app);
};

class TVCacheIntroState : public TVCacheState {
 public:
  HRESULT AdvanceFrame() override;
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;

  float FromDistance = 0.0f;   // camera distance at the start of the flight
  float ToDistance = 0.0f;     // camera distance at its end
  float DistanceScale = 0.0f;  // (ToDistance - FromDistance) / (IntroTime × 1000)², per ms²

 private:
  friend class TVCacheState;
  TVCacheIntroState(TD3DStateList& list, CMyD3DApplication* app);
};

class TVCacheAdjustFrameRateState : public TVCacheState {
 public:
  // A device reset or a new device restarts the window: its time would include the rebuild.
  HRESULT RestoreDeviceResources() override;
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;

  std::int32_t DiskIndex = 0;  // the disk whose draw count is doubled next, 0..9
  TMeasuringWindow Window;
  // Rate of the last completed window; +infinity for a window too short to measure, which
  // raises the load like any other fast window.
  float MeasuredFps = 1000.0f;

 private:
  friend class TVCacheState;
  TVCacheAdjustFrameRateState(TD3DStateList& list, CMyD3DApplication* app);
};

class TVCacheStartTestingState : public TVCacheState {
 public:
  // Fan sizes the sweep measures: 3 up to 63; the sweep ends when the size reaches 64.
  static constexpr std::int32_t FirstSize = 3;
  static constexpr std::int32_t SizeLimit = 64;
  // The smallest relative drop that can mark a cache's edge: the rate at least halves. A fan
  // one vertex larger than the cache misses on most of its vertices, so its rate falls to a
  // fraction (drops of 3.4 to 4.8 on the software adapter, on either clock). Without a cache
  // edge the drops are noise: a window's rounding to whole milliseconds (below 0.01 on the
  // modeled clock), a real clock's jitter (below 0.1 on the software adapter, up to 0.4 on
  // llvmpipe on a busy machine).
  static constexpr float MinCacheDrop = 1.0f;

  // A value per fan size 3..64, indexed by the size.
  class TSizeTable {
   public:
    // Throws std::out_of_range for a size outside 3..64.
    float& operator[](std::int32_t size) { return values_.at(Index(size)); }
    float operator[](std::int32_t size) const { return values_.at(Index(size)); }
    void Clear() { values_.fill(0.0f); }

   private:
    static std::size_t Index(std::int32_t size) {
      return static_cast<std::size_t>(static_cast<std::int64_t>(size) - FirstSize);
    }
    std::array<float, SizeLimit - FirstSize + 1> values_{};
  };

  // A device reset or a new device restarts the window of the current size.
  HRESULT RestoreDeviceResources() override;
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;
  // Recomputes the drops between the sizes measured so far (3 .. FanVertexCount) and the
  // largest of them that reaches MinCacheDrop; the first size wins a tie, and BestSize stays
  // 3 (no cache) when no drop reaches it.
  void FindBestDrop();

  TMeasuringWindow Window;
  TSizeTable SizeFps;   // rate measured with a fan of that many vertices
  TSizeTable SizeDrop;  // relative drop from that size to the next
  float BestDrop = 0.0f;
  std::int32_t BestSize = 0;
  TRefusedFrames Refused;

 private:
  friend class TVCacheState;
  TVCacheStartTestingState(TD3DStateList& list, CMyD3DApplication* app);
};

class TVCacheStrategyTestingState : public TVCacheState {
 public:
  // The streams index vertices 0 .. VertexPool - 1 of a fan of that many vertices.
  static constexpr std::int32_t VertexPool = 100;

  ~TVCacheStrategyTestingState() override;

  // After a device reset or on a new device the fan is the normal one again: the pool and
  // the current stream are built anew and the stream's window starts over.
  HRESULT RestoreDeviceResources() override;
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;
  // Binds the stream of Kind (0 simulated LRU, 1 simulated FIFO, 2 probe) and restarts the
  // measuring window.
  void StartStream(std::uint8_t Kind);

  // Whether the strategy is tested for a cache of CacheSize entries: the streams exist only
  // for the sizes the generator can build over the vertex pool (6 to 95). Any other size,
  // 4 and 5 included, passes through to Demo with no verdict, like a sweep that found no
  // cache, and leaves no strategy in the report record.
  static bool TestsCacheSize(std::int32_t CacheSize);

  std::unique_ptr<TCacheStrategyIndexGenerator> Generator;  // while the state runs
  std::uint8_t StreamKind = 0;
  TMeasuringWindow Window;
  float HardwareFps = 0.0f;  // probe stream
  float SimFIFOFps = 0.0f;   // FIFO-reproducing stream
  float SimLRUFps = 0.0f;    // LRU-reproducing stream
  // The device kept refusing the streams: the test ends without a verdict.
  TRefusedFrames Refused;

 private:
  friend class TVCacheState;
  TVCacheStrategyTestingState(TD3DStateList& list, CMyD3DApplication* app);

  // FIFO when the probe's rate is strictly nearer the FIFO-reproducing stream's; a tie is LRU.
  bool VerdictIsFIFO() const;
  // Puts the vertex pool and the stream of Kind on the device, restarts the window, and
  // turns culling off so that no triangle of the streams is culled.
  void BindStreams(std::uint8_t Kind);
  // The report record without a strategy.
  void ClearStrategyResult();

  bool allMeasured_ = false;  // the probe's window is done: nothing more is measured
};

class TVCacheDemoState : public TVCacheState {
 public:
  HRESULT RenderFrame() override;
  void Activate(bool Leaving) override;
  bool IsFinished() override;  // never finishes; glides the camera and refreshes the snapshot

  DWORD FrameTime = 0;        // counter value at the latest check
  float FromDistance = 0.0f;  // camera distance when the state was entered

 private:
  friend class TVCacheState;
  TVCacheDemoState(TD3DStateList& list, CMyD3DApplication* app);
};
