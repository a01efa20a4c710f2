#pragma once

// The in-process test and statistics interface of this runtime's devices. It is not part of
// the Direct3D surface: tests, benchmarks and the program's diagnostics reach a device's
// counters, its fault injection and its back buffer through these functions, which take the
// ordinary IDirect3DDevice8 pointer. For a device that is not one of this runtime's (a test
// fake), every function returns false and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

// Work done since the device was created or the counters were last reset.
struct DeviceStatistics {
  std::uint64_t DrawCalls = 0;  // draw calls that drew (failed calls are not counted)
  // Vertices really transformed and lit (cache misses), and vertex references served by the
  // post-transform cache or the reuse of a batch. The OpenGL device knows them only for the
  // draws made while shaded counting is on.
  std::uint64_t VerticesProcessed = 0;
  std::uint64_t CacheHits = 0;
  std::uint64_t TrianglesSetUp = 0;  // triangles assembled, culled ones included
  std::uint64_t PixelsWritten = 0;   // pixels that passed the alpha test and were written
  std::uint64_t Presents = 0;
  std::uint64_t ModeledNanoseconds = 0;  // the cost model's sum of the work above
};

// Where a fault can be injected. The next `count` calls of that kind fail with the given code
// (for TestCooperativeLevel, answer it), then the device behaves normally again.
enum class FaultPoint {
  TestCooperativeLevel,  // answers the code, e.g. D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET
  CreateResource,        // CreateVertexBuffer, CreateIndexBuffer, CreateTexture
  Lock,                  // vertex and index buffer Lock, texture LockRect
  Reset,
};

// How the driver behind a device names itself, as it says so (an OpenGL driver's GL_VENDOR
// and GL_RENDERER). Only a device with a real driver behind it has them.
struct DriverStrings {
  std::string vendor;
  std::string renderer;
};

// What a device of this runtime implements for the functions below.
class DeviceControl {
 public:
  virtual DeviceStatistics Statistics() const = 0;
  virtual void ResetStatistics() = 0;
  virtual void InjectFault(FaultPoint point, HRESULT result, unsigned count) = 0;
  virtual void ClearFaults() = 0;
  // The back buffer as X8R8G8B8, top row first, width × height pixels.
  virtual bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, UINT& width,
                              UINT& height) const = 0;
  // With the real process clock, a device that models an adapter's speed holds each draw
  // call and Present until the modeled cost of its work has passed (on by default); off, it
  // runs at the processor's speed, for raw-throughput benchmarks. False when the device
  // does not pace.
  virtual bool SetPacing(bool on) {
    (void)on;
    return false;
  }
  // Whether the device can count exactly the vertices each draw shades: while shaded counting
  // is on (SetShadedCounting), the difference of Statistics().VerticesProcessed across a draw
  // is that draw's shaded count.
  virtual bool CountsShadedVertices() const { return false; }
  // Turns shaded counting on or off; false when the device cannot count. The software device
  // counts from counters it keeps anyway, on or off. The OpenGL device counts through a driver
  // query, and only while counting is on, so that the timed draws never run under a query
  // nor wait for one: the counted analysis turns it on around its own draws.
  virtual bool SetShadedCounting(bool on) {
    (void)on;
    return false;
  }
  // False when no driver names the device (the software device is this program's own).
  virtual bool GetDriverStrings(DriverStrings& strings) const {
    (void)strings;
    return false;
  }

 protected:
  ~DeviceControl() = default;
};

// The device's control interface, or nullptr when it is not one of this runtime's.
DeviceControl* GetDeviceControl(IDirect3DDevice8* device);

bool GetDeviceStatistics(IDirect3DDevice8* device, DeviceStatistics* statistics);
bool ResetDeviceStatistics(IDirect3DDevice8* device);
bool InjectFault(IDirect3DDevice8* device, FaultPoint point, HRESULT result, unsigned count = 1);
bool ClearFaults(IDirect3DDevice8* device);
bool SetDevicePacing(IDirect3DDevice8* device, bool on);
bool SetShadedCounting(IDirect3DDevice8* device, bool on);
bool ReadBackBuffer(IDirect3DDevice8* device, std::vector<std::uint32_t>& pixels, UINT* width,
                    UINT* height);
bool GetDriverStrings(IDirect3DDevice8* device, DriverStrings* strings);

}  // namespace ardentis::d3d8
