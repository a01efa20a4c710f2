#pragma once

// The fixed-function state the device front end keeps for both devices: the values, their
// defaults and the state blocks. The front end checks that a resource is the device's own;
// a device reads the values when it draws, and what it pushes elsewhere (the OpenGL device's
// transforms, material and lights) it learns from TakeChanges.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <map>
#include <memory>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceCaps.h"
#include "platform/d3d8/DeviceMath.h"
#include "platform/d3d8/VertexFormat.h"
#include "platform/d3d8/d3d8.h"

namespace ardentis::d3d8 {

DWORD DefaultRenderState(DWORD state);
DWORD DefaultStageState(DWORD stage, DWORD state);
// The light a LightEnable of an index never set switches on: white, directional, along +z.
D3DLIGHT8 DefaultLight();

struct LightSlot {
  D3DLIGHT8 light = DefaultLight();
  bool enabled = false;
};

// The pieces of the device's own values a setting or an applied block changed.
enum StateChange : std::size_t {
  kWorldChanged,
  kViewChanged,
  kProjectionChanged,
  kMaterialChanged,
  kLightsChanged,
  kStateChangeCount,  // the number of pieces; stays last
};
using StateChanges = std::bitset<kStateChangeCount>;

// Every piece of state the device keeps and a state block can record.
template <class Texture, class VertexBuffer, class IndexBuffer>
struct StateValues {
  DWORD renderStates[D3DRS_STATECOUNT];
  DWORD stageStates[D3DTSS_STAGECOUNT][D3DTSS_STATECOUNT];
  ComPtr<Texture> textures[D3DTSS_STAGECOUNT];
  D3DMATRIX world = Identity();
  D3DMATRIX view = Identity();
  D3DMATRIX projection = Identity();
  D3DMATERIAL8 material{};
  std::map<DWORD, LightSlot> lights;
  DWORD vertexShader = 0;
  ComPtr<VertexBuffer> stream;
  UINT stride = 0;
  ComPtr<IndexBuffer> indices;
  UINT baseVertexIndex = 0;

  StateValues() {
    for (DWORD i = 0; i < D3DRS_STATECOUNT; ++i) {
      renderStates[i] = DefaultRenderState(i);
    }
    for (DWORD stage = 0; stage < D3DTSS_STAGECOUNT; ++stage) {
      for (DWORD i = 0; i < D3DTSS_STATECOUNT; ++i) {
        stageStates[stage][i] = DefaultStageState(stage, i);
      }
    }
  }
};

// A recorded state block: which pieces it holds, and their values.
template <class Values>
struct StateBlock {
  std::bitset<D3DRS_STATECOUNT> renderStates;
  std::bitset<D3DTSS_STATECOUNT> stageStates[D3DTSS_STAGECOUNT];
  std::bitset<D3DTSS_STAGECOUNT> textures;
  bool world = false, view = false, projection = false, material = false;
  std::map<DWORD, bool> lightSet;     // index → the light record is held
  std::map<DWORD, bool> lightEnable;  // index → the enable flag is held
  bool vertexShader = false, stream = false, indices = false;
  Values values;
};

// The values, the block being recorded and the recorded blocks. While a block is recorded,
// settings go into it and leave the device's values as they were.
template <class Texture, class VertexBuffer, class IndexBuffer>
class DeviceState {
 public:
  using Values = StateValues<Texture, VertexBuffer, IndexBuffer>;
  using Block = StateBlock<Values>;

  const Values& Current() const { return values_; }

  // The pieces changed since the last call.
  StateChanges TakeChanges() {
    const StateChanges changes = changes_;
    changes_.reset();
    return changes;
  }

  // As a new device: default values, no state blocks.
  void Reset() {
    values_ = Values{};
    blocks_.clear();
    recording_.reset();
  }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (matrix == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    Values& values = Target();
    switch (state) {
      case D3DTS_WORLD:
        values.world = *matrix;
        Mark([](Block& b) { b.world = true; }, kWorldChanged);
        return D3D_OK;
      case D3DTS_VIEW:
        values.view = *matrix;
        Mark([](Block& b) { b.view = true; }, kViewChanged);
        return D3D_OK;
      case D3DTS_PROJECTION:
        values.projection = *matrix;
        Mark([](Block& b) { b.projection = true; }, kProjectionChanged);
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
  }

  HRESULT SetMaterial(const D3DMATERIAL8* material) {
    if (material == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    Target().material = *material;
    Mark([](Block& b) { b.material = true; }, kMaterialChanged);
    return D3D_OK;
  }

  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) {
    if (light == nullptr || index >= kMaxLightIndex || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL || light->Range < 0.0f) {
      return D3DERR_INVALIDCALL;
    }
    if (light->Type != D3DLIGHT_POINT && light->Direction.x == 0.0f && light->Direction.y == 0.0f &&
        light->Direction.z == 0.0f) {
      return D3DERR_INVALIDCALL;
    }
    Target().lights[index].light = *light;
    Mark([index](Block& b) { b.lightSet[index] = true; }, kLightsChanged);
    return D3D_OK;
  }

  HRESULT LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLightIndex) {
      return D3DERR_INVALIDCALL;
    }
    Values& values = Target();
    if (enable && !recording_) {
      auto found = values.lights.find(index);
      bool alreadyOn = found != values.lights.end() && found->second.enabled;
      auto on = std::count_if(values.lights.begin(), values.lights.end(),
                              [](const auto& entry) { return entry.second.enabled; });
      if (!alreadyOn && static_cast<DWORD>(on) >= kMaxActiveLights) {
        return D3DERR_INVALIDCALL;
      }
    }
    values.lights[index].enabled = enable != FALSE;
    Mark([index](Block& b) { b.lightEnable[index] = true; }, kLightsChanged);
    return D3D_OK;
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state < 1 || state >= D3DRS_STATECOUNT) {
      return D3DERR_INVALIDCALL;
    }
    Target().renderStates[state] = value;
    Mark([state](Block& b) { b.renderStates.set(state); });
    return D3D_OK;
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3DTSS_STAGECOUNT || type < 1 || type >= D3DTSS_STATECOUNT) {
      return D3DERR_INVALIDCALL;
    }
    Target().stageStates[stage][type] = value;
    Mark([stage, type](Block& b) { b.stageStates[stage].set(type); });
    return D3D_OK;
  }

  // `texture` is the device's own, or null.
  HRESULT SetTexture(DWORD stage, Texture* texture) {
    if (stage >= D3DTSS_STAGECOUNT) {
      return D3DERR_INVALIDCALL;
    }
    Target().textures[stage] = ComPtr<Texture>(texture);
    Mark([stage](Block& b) { b.textures.set(stage); });
    return D3D_OK;
  }

  HRESULT SetVertexShader(DWORD handle) {
    if (!DescribeVertexFormat(handle).valid) {
      return D3DERR_INVALIDCALL;
    }
    Target().vertexShader = handle;
    Mark([](Block& b) { b.vertexShader = true; });
    return D3D_OK;
  }

  // The stream number and stride are the device's to check; `buffer` is its own, or null.
  void SetStreamSource(VertexBuffer* buffer, UINT stride) {
    Values& values = Target();
    values.stream = ComPtr<VertexBuffer>(buffer);
    values.stride = stride;
    Mark([](Block& b) { b.stream = true; });
  }

  // `buffer` is the device's own, or null.
  void SetIndices(IndexBuffer* buffer, UINT baseVertexIndex) {
    Values& values = Target();
    values.indices = ComPtr<IndexBuffer>(buffer);
    values.baseVertexIndex = baseVertexIndex;
    Mark([](Block& b) { b.indices = true; });
  }

  // ---- State blocks

  HRESULT BeginStateBlock() {
    if (recording_) {
      return D3DERR_INVALIDCALL;
    }
    recording_ = std::make_unique<Block>();
    return D3D_OK;
  }

  HRESULT EndStateBlock(DWORD* token) {
    if (token == nullptr || !recording_) {
      return D3DERR_INVALIDCALL;
    }
    *token = nextToken_++;
    blocks_[*token] = std::move(recording_);
    return D3D_OK;
  }

  HRESULT CaptureStateBlock(DWORD token) {
    Block* block = FindBlock(token);
    if (block == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    CopyRecorded(*block, values_, block->values);
    return D3D_OK;
  }

  HRESULT ApplyStateBlock(DWORD token) {
    Block* block = FindBlock(token);
    if (block == nullptr) {
      return D3DERR_INVALIDCALL;
    }
    CopyRecorded(*block, block->values, values_);
    if (block->world) {
      changes_.set(kWorldChanged);
    }
    if (block->view) {
      changes_.set(kViewChanged);
    }
    if (block->projection) {
      changes_.set(kProjectionChanged);
    }
    if (block->material) {
      changes_.set(kMaterialChanged);
    }
    if (!block->lightSet.empty() || !block->lightEnable.empty()) {
      changes_.set(kLightsChanged);
    }
    return D3D_OK;
  }

  HRESULT DeleteStateBlock(DWORD token) {
    if (recording_ || blocks_.erase(token) == 0) {
      return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
  }

 private:
  Values& Target() { return recording_ ? recording_->values : values_; }

  // A setting: recorded into the block being recorded, else a change of the device's values.
  template <class F>
  void Mark(F mark, StateChange change) {
    if (recording_) {
      mark(*recording_);
    } else {
      changes_.set(change);
    }
  }
  // A setting no device needs to hear of: recorded only.
  template <class F>
  void Mark(F mark) {
    if (recording_) {
      mark(*recording_);
    }
  }

  Block* FindBlock(DWORD token) {
    if (recording_) {
      return nullptr;
    }
    auto found = blocks_.find(token);
    return found == blocks_.end() ? nullptr : found->second.get();
  }

  // Copies the pieces a block holds from one set of values to another.
  static void CopyRecorded(const Block& block, const Values& from, Values& to) {
    for (DWORD i = 0; i < D3DRS_STATECOUNT; ++i) {
      if (block.renderStates[i]) {
        to.renderStates[i] = from.renderStates[i];
      }
    }
    for (DWORD stage = 0; stage < D3DTSS_STAGECOUNT; ++stage) {
      for (DWORD i = 0; i < D3DTSS_STATECOUNT; ++i) {
        if (block.stageStates[stage][i]) {
          to.stageStates[stage][i] = from.stageStates[stage][i];
        }
      }
      if (block.textures[stage]) {
        to.textures[stage] = from.textures[stage];
      }
    }
    if (block.world) {
      to.world = from.world;
    }
    if (block.view) {
      to.view = from.view;
    }
    if (block.projection) {
      to.projection = from.projection;
    }
    if (block.material) {
      to.material = from.material;
    }
    for (const auto& [index, held] : block.lightSet) {
      if (held) {
        auto found = from.lights.find(index);
        to.lights[index].light = found != from.lights.end() ? found->second.light : DefaultLight();
      }
    }
    for (const auto& [index, held] : block.lightEnable) {
      if (held) {
        auto found = from.lights.find(index);
        to.lights[index].enabled = found != from.lights.end() && found->second.enabled;
      }
    }
    if (block.vertexShader) {
      to.vertexShader = from.vertexShader;
    }
    if (block.stream) {
      to.stream = from.stream;
      to.stride = from.stride;
    }
    if (block.indices) {
      to.indices = from.indices;
      to.baseVertexIndex = from.baseVertexIndex;
    }
  }

  Values values_;
  std::map<DWORD, std::unique_ptr<Block>> blocks_;
  std::unique_ptr<Block> recording_;
  DWORD nextToken_ = 1;
  StateChanges changes_;
};

}  // namespace ardentis::d3d8
