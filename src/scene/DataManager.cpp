/*
 * Builds the vertices and indices of a test fan and moves a set of floating disks. The fan data is
 * computed into vectors, which the Create functions copy into new Direct3D 8 buffers. For the
 * disks, Simulate works out the next position and velocity from the previous ones, PushTime makes
 * the results the previous state, and Interpolate places the drawn position between steps without
 * changing either state.
 */
#include "scene/DataManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Assertion.h"
#include "platform/d3dx/d3dx8.h"
#include "scene/Random.h"
#include "scene/Vector.h"

using ardentis::d3d8::ComPtr;

namespace {

constexpr const char* kUnit = "DataManager";

// Takes 64 bits so that both the unsigned vertex count and the signed fan count arrive unchanged:
// a negative count stays negative and a large unsigned one does not wrap.
bool ValidFanVertexCount(std::int64_t count) {
  return count >= kMinFanVertexCount && count <= kMaxFanVertexCount;
}

// Unlocks a locked buffer however the filling ends.
template <class Buffer>
class LockGuard {
 public:
  explicit LockGuard(Buffer* buffer) : buffer_(buffer) {}
  ~LockGuard() { buffer_->Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Buffer* buffer_;
};

// Copies values into the whole of a fresh buffer. They are computed apart and copied, so the
// buffer is only written, never read.
template <class Buffer, class T>
HRESULT WriteBuffer(Buffer* buffer, const std::vector<T>& values) {
  BYTE* data = nullptr;
  // An offset and size of 0 lock the whole buffer. The copy's length comes from the values alone,
  // so the buffer must be at least that large.
  if (FAILED(buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK))) {
    return E_FAIL;
  }
  // Made only after Lock has succeeded, so a failed lock is never unlocked, yet early enough to
  // cover the return for a null pointer.
  LockGuard<Buffer> unlock(buffer);
  if (data == nullptr) {
    return E_FAIL;
  }
  std::memcpy(data, values.data(), values.size() * sizeof(T));
  return S_OK;
}

}  // namespace

HRESULT WriteFanVertices(IDirect3DVertexBuffer8* buffer, const std::vector<TFanVertex>& vertices) {
  return WriteBuffer(buffer, vertices);
}

HRESULT WriteIndices(IDirect3DIndexBuffer8* buffer, const std::vector<WORD>& indices) {
  return WriteBuffer(buffer, indices);
}

HRESULT WriteIndices(IDirect3DIndexBuffer8* buffer, const std::vector<DWORD>& indices) {
  return WriteBuffer(buffer, indices);
}

// ---------------------------------------------------------------------------------------------
// Test fan

void FillFanVertices(TFanVertex* vertices, std::uint32_t VertexCount) {
  const std::uint32_t N = VertexCount;
  // The ring has N - 1 steps, except that three vertices still need 3. With N = 7 the step is 60
  // degrees and vertices 1 to 6 end at the full circle; with N = 3 the divisor is raised from 2 to
  // 3 and vertices 0 to 2 stand at 0, 120 and 240 degrees.
  const std::uint32_t divisor = std::max<std::uint32_t>(N - 1, 3);

  // The centre, in the middle of the texture and facing along z. For N = 3 the loop below
  // overwrites it.
  vertices[0] = TFanVertex{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, 0.5f};

  // With three vertices there is no centre: vertex 0 is the ring's first corner.
  const std::uint32_t first = N == 3 ? 0 : 1;
  for (std::uint32_t i = first; i < N; ++i) {
    // Worked out in long double and rounded to float once; the sine and cosine are then taken of
    // that rounded angle.
    const long double wide = 2.0L * static_cast<long double>(kFanPi) * i / divisor;
    const float angle = static_cast<float>(wide);
    const double s = std::sin(static_cast<double>(angle));
    const double c = std::cos(static_cast<double>(angle));

    TFanVertex& v = vertices[i];
    v.Position = MakeVector(static_cast<float>(s), static_cast<float>(c), 0.0f);
    // Maps -1..1 to 0..1, so a sine of 0 lands on 0.5, the centre's own coordinate.
    v.tu = static_cast<float>((s + 1.0) / 2.0);
    v.tv = static_cast<float>((c + 1.0) / 2.0);
    // Raising the ring position by 1 in z before normalizing leans the normal outwards by about 45
    // degrees: (0, 1, 0) gives roughly (0, 0.707, 0.707).
    const D3DVECTOR tilted = MakeVector(v.Position.x, v.Position.y, 1.0f);
    D3DXVec3Normalize(&v.Normal, &tilted);
  }
}

std::vector<TFanVertex> FanVertices(std::uint32_t VertexCount) {
  std::vector<TFanVertex> vertices(VertexCount);
  FillFanVertices(vertices.data(), VertexCount);
  return vertices;
}

// Writes triangles around vertex 0 and starts over when the ring is closed, so IndexCount may ask
// for more than one round. With N = 5 they are 0,1,2, then 0,2,3, then 0,3,4, then 0,4,1, where a
// + 2 reaches N and becomes 1; after that a returns to 0. Indices past the last whole triangle are
// not written.
void FillFanIndices(WORD* indices, std::int32_t FanVertexCount, std::int32_t IndexCount) {
  const std::int32_t N = FanVertexCount;
  std::int32_t a = 0;
  for (std::int32_t t = 0; t < IndexCount / 3; ++t) {
    WORD* triangle = indices + 3 * t;
    triangle[0] = 0;
    triangle[1] = static_cast<WORD>(a + 1);
    triangle[2] = static_cast<WORD>(a + 2 == N ? 1 : a + 2);
    ++a;
    if (a + 1 >= N) {
      a = 0;
    }
  }
}

std::vector<WORD> FanIndices(std::int32_t FanVertexCount, std::int32_t IndexCount) {
  // A negative count becomes an empty vector; cast directly to size_t it would ask for a huge one.
  std::vector<WORD> indices(static_cast<std::size_t>(std::max(IndexCount, 0)));
  FillFanIndices(indices.data(), FanVertexCount, IndexCount);
  return indices;
}

HRESULT CreateFanVertexBuffer(IDirect3DDevice8* Device, std::uint32_t VertexCount,
                              ComPtr<IDirect3DVertexBuffer8>& VertexBuffer) {
  // Cleared before the checks, so refused arguments leave null and not the buffer passed in.
  VertexBuffer = nullptr;
  if (Device == nullptr || !ValidFanVertexCount(VertexCount)) {
    return E_INVALIDARG;
  }
  const UINT length = VertexCount * static_cast<UINT>(sizeof(TFanVertex));
  if (FAILED(Device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, kFanVertexFormat,
                                        D3DPOOL_DEFAULT, VertexBuffer.ReleaseAndGetAddressOf())) ||
      !VertexBuffer) {
    VertexBuffer = nullptr;
    return E_FAIL;
  }
  return WriteBuffer(VertexBuffer.Get(), FanVertices(VertexCount));
}

HRESULT CreateFanIndexBuffer(IDirect3DDevice8* Device, std::int32_t FanVertexCount,
                             std::int32_t IndexCount, ComPtr<IDirect3DIndexBuffer8>& IndexBuffer) {
  IndexBuffer = nullptr;
  ARDENTIS_ASSERT(IndexCount % 3 == 0, kUnit, 163);
  if (Device == nullptr || IndexCount < 3 || !ValidFanVertexCount(FanVertexCount)) {
    return E_INVALIDARG;
  }
  const UINT length = static_cast<UINT>(IndexCount) * static_cast<UINT>(sizeof(WORD));
  if (FAILED(Device->CreateIndexBuffer(length, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                       IndexBuffer.ReleaseAndGetAddressOf())) ||
      !IndexBuffer) {
    IndexBuffer = nullptr;
    return E_FAIL;
  }
  return WriteBuffer(IndexBuffer.Get(), FanIndices(FanVertexCount, IndexCount));
}

// ---------------------------------------------------------------------------------------------
// Floating disks

void InitDisk(TFloatingDisk& Disk) {
  Disk.DrawPosition = MakeVector(0.0f, 0.0f, 0.0f);
  const double sign = RandomUniform() < 0.5 ? -1.0 : 1.0;
  const double r = RandomUniform();
  // For r from 0 to 1 the rate's size runs from 0.1 to about 0.43, so no disk stands still.
  Disk.SpinRate = static_cast<float>(sign * (r / 3.0 + 0.1));
  Disk.RepeatCount = 1;
}

D3DVECTOR RandomDrift() {
  // Drawn into separate locals because C++ does not fix the order in which function arguments are
  // evaluated; the first draw must go to x.
  const double r1 = RandomUniform();
  const double r2 = RandomUniform();
  const D3DVECTOR raw =
      MakeVector(static_cast<float>(r1 - 0.5), static_cast<float>(r2 - 0.5), 0.0f);
  D3DVECTOR drift;
  D3DXVec3Normalize(&drift, &raw);
  VectorScale(drift, drift, kDriftLength);
  return drift;
}

// Keeps the pointer and works on the caller's records in place, so they must outlive the entity.
TRDiskEntity::TRDiskEntity(TFloatingDisk* Records, std::int32_t Count)
    : TEntity(kDiskStepTime, kDiskHistoryCount), DiskRecords(Records), DiskCount(Count) {}

void TRDiskEntity::Simulate(DWORD /*Time*/, std::int32_t Slot) {
  for (std::int32_t i = 0; i < DiskCount; ++i) {
    TFloatingDisk& d = DiskRecords[i];
    // Slot 1 starts the motion: it seeds only the previous state, at the origin with a random
    // drift, and leaves Position and Velocity as they were.
    if (Slot == 1) {
      d.PrevPosition = MakeVector(0.0f, 0.0f, 0.0f);
      d.PrevVelocity = RandomDrift();
      continue;
    }
    // Velocity is a distance per step, so no time factor is needed, and it is the old velocity
    // that moves the disk.
    VectorAdd(d.Position, d.PrevPosition, d.PrevVelocity);
    const D3DVECTOR drift = RandomDrift();
    VectorAdd(d.Velocity, d.PrevVelocity, drift);
    // A pull towards the origin that grows with the square of the distance.
    const float k = VectorLength(d.Position) * kRestoringCoefficient;
    D3DVECTOR pull;
    VectorScale(pull, d.Position, k);
    VectorSubtract(d.Velocity, d.Velocity, pull);
    // Comes last, so it scales this step's drift and pull along with the velocity carried over.
    VectorScale(d.Velocity, d.Velocity, kDamping);
  }
}

// Simulate reads only the previous state, so without this copy each step would start again from
// the same place.
void TRDiskEntity::PushTime(DWORD Time) {
  TEntity::PushTime(Time);
  for (std::int32_t i = 0; i < DiskCount; ++i) {
    DiskRecords[i].PrevPosition = DiskRecords[i].Position;
    DiskRecords[i].PrevVelocity = DiskRecords[i].Velocity;
  }
}

void TRDiskEntity::Interpolate(DWORD /*Time*/, float Fraction) {
  for (std::int32_t i = 0; i < DiskCount; ++i) {
    TFloatingDisk& d = DiskRecords[i];
    D3DVECTOR step;
    // Uses the velocity Simulate moves the disk by, so a Fraction of 0 draws PrevPosition and 1
    // draws the Position computed from it.
    VectorScale(step, d.PrevVelocity, Fraction);
    VectorAdd(d.DrawPosition, d.PrevPosition, step);
  }
}
