/*
 * Plays a working device whose use can be examined afterwards. Its overrides pass through Record,
 * which appends one line to Log in call order, so failed attempts show up as well. The creation
 * methods log, clear the caller's pointer, consult Faults, and only then make a resource backed by
 * memory. A buffer and the device share one BufferRecord, which lets a test read bytes and lock
 * history after the buffer is gone. Methods not overridden, such as Present and Reset, keep the
 * base's D3DERR_INVALIDCALL.
 */
#pragma once

// A test device that records the calls made on it and keeps the resources it creates in
// memory. Each call is logged as text, e.g. "DrawIndexedPrimitive(4,0,160,0,160)", so a test
// can compare a whole sequence; transforms, lights and materials are also kept by value.
// Creation, locking and the vertex-cache query can be made to fail or to answer a given
// record. Everything not listed here succeeds and does nothing.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "support/NullDirect3DDevice8.h"

namespace ardentis::fakes {

// What a memory buffer holds and how it was used; it outlives the buffer.
struct BufferRecord {
  UINT Length = 0;
  DWORD Usage = 0;
  DWORD Format = 0;  // the vertex format, or the index format
  D3DPOOL Pool = D3DPOOL_DEFAULT;
  std::vector<BYTE> Bytes;
  // One entry per Lock call, failed ones included; entry i here and entry i of LockRanges belong
  // to the same call.
  std::vector<DWORD> LockFlags;
  std::vector<std::pair<UINT, UINT>> LockRanges;  // offset, size
  // Counts calls without pairing them with locks, so a test compares it with the size of LockFlags
  // to find a missing Unlock.
  int Unlocks = 0;
  // Set by the buffer's destructor, so it turns true when the last reference goes and not at the
  // first Release.
  bool Released = false;
};

// The codes that chosen calls return; a failure code makes the call fail. The two lock codes are
// copied into a buffer when it is created, so changing them later affects only buffers made
// afterwards.
struct DeviceFaults {
  HRESULT CreateVertexBuffer = D3D_OK;
  HRESULT LockVertexBuffer = D3D_OK;
  HRESULT CreateIndexBuffer = D3D_OK;
  HRESULT LockIndexBuffer = D3D_OK;
  HRESULT CreateTexture = D3D_OK;
  HRESULT BeginScene = D3D_OK;
};

// One implementation serves vertex and index buffers, because the two interfaces have the same
// Lock and Unlock signatures.
template <class Interface>
class MemoryBuffer : public NullRefCounted<Interface> {
 public:
  MemoryBuffer(std::shared_ptr<BufferRecord> record, HRESULT lockResult)
      : record_(std::move(record)), lockResult_(lockResult) {}

  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
    // Recorded before any check, so a test also sees the arguments of a lock that fails.
    record_->LockFlags.push_back(flags);
    record_->LockRanges.emplace_back(offset, size);
    // Only the offset decides: in a 64-byte buffer offset 64 is accepted and 65 refused. The size
    // is recorded but not compared.
    if (FAILED(lockResult_) || offset > record_->Length) {
      ClearOut(data);
      // A configured failure takes precedence over the range error, so the test gets back exactly
      // the code it set.
      return FAILED(lockResult_) ? lockResult_ : D3DERR_INVALIDCALL;
    }
    *data = record_->Bytes.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override {
    ++record_->Unlocks;
    return D3D_OK;
  }

 protected:
  // Protected, so outside code can neither delete a buffer nor put one on the stack; it goes
  // through Release.
  ~MemoryBuffer() override { record_->Released = true; }

 private:
  std::shared_ptr<BufferRecord> record_;
  HRESULT lockResult_;
};

using MemoryVertexBuffer = MemoryBuffer<IDirect3DVertexBuffer8>;
using MemoryIndexBuffer = MemoryBuffer<IDirect3DIndexBuffer8>;

// A texture with its levels in memory (2 or 4 bytes a texel, by format).
class MemoryTexture : public NullRefCounted<IDirect3DTexture8> {
 public:
  MemoryTexture(UINT width, UINT height, UINT levels, D3DFORMAT format) : format_(format) {
    // The condition groups as (A4R4G4B4 or R5G6B5) ? 2 : 4, so a format not named here counts as 4
    // bytes a texel.
    const UINT texel = format == D3DFMT_A4R4G4B4 || format == D3DFMT_R5G6B5 ? 2 : 4;
    // Zero levels asks for the full chain, which ends only at the break below. An 8 × 2 texture
    // then gets 8 × 2, 4 × 1, 2 × 1 and 1 × 1; with levels 3 it stops after 2 × 1.
    for (UINT level = 0; levels == 0 || level < levels; ++level) {
      // Rows are packed without padding, and the texels start as zeroes, unlike the bytes of a new
      // buffer.
      levels_.push_back({width, height, width * texel, std::vector<BYTE>(width * height * texel)});
      // Also caps a request that is too long: 10 levels of a 4 × 4 texture give 3.
      if (width == 1 && height == 1) {
        break;
      }
      // Halves rounding down but never below 1, so the longer side can go on shrinking alone: 5
      // becomes 2, then 1.
      width = width > 1 ? width / 2 : 1;
      height = height > 1 ? height / 2 : 1;
    }
  }

  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (level >= levels_.size() || desc == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *desc = D3DSURFACE_DESC{};
    // The descriptor was zeroed just before, so fields not set here read 0 and not what the caller
    // left in them.
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Width = levels_[level].Width;
    desc->Height = levels_[level].Height;
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
    if (level >= levels_.size() || locked == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    // The rectangle and flags are ignored: pBits is the first texel of the level. It stays valid
    // while the texture lives, as levels_ does not change after construction.
    locked->Pitch = static_cast<INT>(levels_[level].Pitch);
    locked->pBits = levels_[level].Bytes.data();
    return D3D_OK;
  }
  HRESULT UnlockRect(UINT) override { return D3D_OK; }

  // An index past the last level throws std::out_of_range, which makes a wrong level in a test
  // show at once.
  UINT Width(UINT level = 0) const { return levels_.at(level).Width; }
  UINT Height(UINT level = 0) const { return levels_.at(level).Height; }
  // A 32-bit texel of a 4-byte format.
  std::uint32_t Texel(UINT x, UINT y, UINT level = 0) const {
    const Level& l = levels_.at(level);
    std::uint32_t value;
    // Copied with memcpy because the byte storage is not typed as 32-bit values. In a level 8
    // texels wide the pitch is 32, so texel (3, 2) starts at 2 × 32 + 3 × 4 = 76.
    std::memcpy(&value, l.Bytes.data() + std::size_t{y} * l.Pitch + std::size_t{x} * 4, 4);
    return value;
  }

 private:
  struct Level {
    UINT Width;
    UINT Height;
    UINT Pitch;
    std::vector<BYTE> Bytes;
  };
  D3DFORMAT format_;
  std::vector<Level> levels_;
};

class RecordingDirect3DDevice8 : public NullDirect3DDevice8 {
 public:
  RecordingDirect3DDevice8() {
    // The remaining caps stay zero from the member initialiser. A test may change Caps at any
    // time; GetDeviceCaps copies the current values.
    Caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    Caps.MaxTextureWidth = 4096;
    Caps.MaxTextureHeight = 4096;
  }

  // --- configuration
  D3DCAPS8 Caps{};
  DeviceFaults Faults;
  HRESULT InfoResult = D3DERR_NOTAVAILABLE;  // GetInfo's answer
  D3DDEVINFO_VCACHE InfoRecord{};            // written by a successful GetInfo
  bool InfoWritesOnFailure = false;          // a failing GetInfo still writes InfoRecord

  // --- what happened
  std::vector<std::string> Log;
  // Entry n belongs to the nth SetTransform line of Log, which names the state but not the matrix.
  std::vector<std::pair<D3DTRANSFORMSTATETYPE, D3DMATRIX>> Transforms;
  std::vector<std::pair<DWORD, D3DLIGHT8>> Lights;
  std::vector<D3DMATERIAL8> Materials;
  // In order of creation; a creation that fails adds no record, so the indices count successes and
  // not calls.
  std::vector<std::shared_ptr<BufferRecord>> VertexBuffers;
  std::vector<std::shared_ptr<BufferRecord>> IndexBuffers;
  std::vector<IDirect3DTexture8*> BoundTextures;  // SetTexture's argument per call (not held)
  // Holds the last value set for each state; the order and repeats are found only in Log.
  std::map<DWORD, DWORD> RenderStates;

  // The calls whose log line starts with prefix, e.g. "DrawIndexedPrimitive".
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : Log) {
      // A plain prefix match: "SetTexture" also finds SetTextureStageState, while "SetTexture("
      // finds only the former.
      if (line.compare(0, prefix.size(), prefix) == 0) {
        found.push_back(line);
      }
    }
    return found;
  }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    Record("GetDeviceCaps");
    if (caps == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    *caps = Caps;
    return D3D_OK;
  }
  HRESULT GetInfo(DWORD id, void* data, DWORD size) override {
    Record("GetInfo", {id, size});
    // A buffer that is too small is left untouched, yet the result is still InfoResult.
    // InfoWritesOnFailure lets a test check that callers go by the result and not by the data.
    if ((SUCCEEDED(InfoResult) || InfoWritesOnFailure) && data != nullptr &&
        size >= sizeof(InfoRecord)) {
      std::memcpy(data, &InfoRecord, sizeof(InfoRecord));
    }
    return InfoResult;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override {
    Record("CreateVertexBuffer", {length, usage, fvf, pool});
    ClearOut(buffer);
    if (FAILED(Faults.CreateVertexBuffer)) {
      return Faults.CreateVertexBuffer;
    }
    auto record = NewBuffer(length, usage, fvf, pool);
    // The device keeps its own share of the record, so it survives the buffer's last Release.
    VertexBuffers.push_back(record);
    *buffer = new MemoryVertexBuffer(record, Faults.LockVertexBuffer);
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override {
    Record("CreateIndexBuffer", {length, usage, format, pool});
    ClearOut(buffer);
    if (FAILED(Faults.CreateIndexBuffer)) {
      return Faults.CreateIndexBuffer;
    }
    auto record = NewBuffer(length, usage, format, pool);
    IndexBuffers.push_back(record);
    *buffer = new MemoryIndexBuffer(record, Faults.LockIndexBuffer);
    return D3D_OK;
  }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, IDirect3DTexture8** texture) override {
    Record("CreateTexture", {width, height, levels, usage, format, pool});
    ClearOut(texture);
    // No record is kept for a texture, so a test examines it through the pointer it receives or
    // through BoundTextures while it is alive.
    if (FAILED(Faults.CreateTexture)) {
      return Faults.CreateTexture;
    }
    *texture = new MemoryTexture(width, height, levels, format);
    return D3D_OK;
  }

  HRESULT BeginScene() override {
    Record("BeginScene");
    // The configured code replaces Record's D3D_OK, so a failing BeginScene still leaves its line
    // in Log.
    return Faults.BeginScene;
  }
  HRESULT EndScene() override { return Record("EndScene"); }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override {
    // Log holds whole numbers, so z is written in thousandths: 1.0 becomes 1000 and 0.5 becomes
    // 500. The rectangles are logged only as present (1) or absent (0).
    return Record("Clear", {count, rects == nullptr ? 0u : 1u, flags, color,
                            static_cast<std::int64_t>(z * 1000), stencil});
  }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    // The matrix is copied, so the caller may reuse its storage; the pointer must not be null.
    // Lights and materials are kept the same way.
    Transforms.emplace_back(state, *matrix);
    return Record("SetTransform", {state});
  }
  HRESULT SetMaterial(const D3DMATERIAL8* material) override {
    Materials.push_back(*material);
    return Record("SetMaterial");
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
    Lights.emplace_back(index, *light);
    return Record("SetLight", {index});
  }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    return Record("LightEnable", {index, enable});
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    RenderStates[state] = value;
    return Record("SetRenderState", {state, value});
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    return Record("SetTextureStageState", {stage, type, value});
  }
  HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override {
    BoundTextures.push_back(texture);
    // Pointers are logged as 0 or 1, because addresses differ between runs and would spoil a
    // comparison of whole sequences.
    return Record("SetTexture", {stage, texture == nullptr ? 0 : 1});
  }

  HRESULT BeginStateBlock() override { return Record("BeginStateBlock"); }
  HRESULT EndStateBlock(DWORD* token) override {
    *token = ++lastToken_;
    return Record("EndStateBlock");
  }
  HRESULT CaptureStateBlock(DWORD token) override { return Record("CaptureStateBlock", {token}); }
  HRESULT ApplyStateBlock(DWORD token) override { return Record("ApplyStateBlock", {token}); }
  HRESULT DeleteStateBlock(DWORD token) override { return Record("DeleteStateBlock", {token}); }

  HRESULT SetVertexShader(DWORD handle) override { return Record("SetVertexShader", {handle}); }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* data, UINT stride) override {
    return Record("SetStreamSource", {stream, data == nullptr ? 0 : 1, stride});
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8* data, UINT base) override {
    return Record("SetIndices", {data == nullptr ? 0 : 1, base});
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    return Record("DrawPrimitive", {type, start, count});
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT count) override {
    return Record("DrawIndexedPrimitive", {type, minIndex, numVertices, startIndex, count});
  }

 protected:
  // Returns D3D_OK so that a call that cannot fail can log and return in one statement. The 64-bit
  // arguments keep large unsigned values positive: 0xFFFFFFFF is written as 4294967295.
  HRESULT Record(const char* name, std::initializer_list<std::int64_t> args = {}) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (std::int64_t arg : args) {
      // The comma goes before each argument but the first; a call without arguments gives
      // "EndScene()".
      line += (first ? "" : ",") + std::to_string(arg);
      first = false;
    }
    Log.push_back(line + ")");
    return D3D_OK;
  }

 private:
  static std::shared_ptr<BufferRecord> NewBuffer(UINT length, DWORD usage, DWORD format,
                                                 D3DPOOL pool) {
    auto record = std::make_shared<BufferRecord>();
    record->Length = length;
    record->Usage = usage;
    record->Format = format;
    record->Pool = pool;
    // A non-zero fill, so that a byte the code under test failed to write is not mistaken for a
    // written zero.
    record->Bytes.assign(length, 0xCD);
    return record;
  }

  // Raised before it is handed out, so the first state block gets token 1 and the next 2, unlike
  // the 0 of the null device.
  DWORD lastToken_ = 0;
};

}  // namespace ardentis::fakes
