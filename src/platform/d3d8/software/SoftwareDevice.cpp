#include "platform/d3d8/software/SoftwareDevice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "platform/d3d8/ComPtr.h"
#include "platform/d3d8/DeviceFrontEnd.h"
#include "platform/d3d8/MemoryResources.h"
#include "platform/d3d8/software/CostModel.h"
#include "platform/d3d8/software/Pacing.h"
#include "platform/d3d8/software/RasterBinding.h"
#include "platform/d3d8/software/SoftwareResources.h"
#include "platform/d3d8/software/TransformLighting.h"
#include "platform/win/Clock.h"
#include "reuse/ModelRun.h"

namespace ardentis::d3d8::software {

namespace {

using SoftwareFrontEnd = DeviceFrontEnd<MemoryTexture, SoftwareVertexBuffer, SoftwareIndexBuffer>;

// Where a paced call began on the real process clock.
struct PaceMark {
  bool paced = false;
  Pacer::Mark mark;
};

// The software pipeline behind the front end: vertex fetch, transform and lighting of the
// vertices the reuse model shades, then the rasterisation stage into the back buffer in memory.
// Every call that did work costs modeled time, which moves a virtual clock or paces the call.
class SoftwareDevice final : public SoftwareFrontEnd {
 public:
  SoftwareDevice(const SoftwareDeviceSetup& setup, const Presentation& presentation)
      : SoftwareFrontEnd(setup), reuse_(setup.vertexCache) {
    UsePresentation(presentation);
  }

  // ---- DeviceControl

  bool CountsShadedVertices() const override { return true; }
  bool SetShadedCounting(bool) override { return true; }
  bool SetPacing(bool on) override {
    pacing_ = on;
    pacer_.Reset();
    return true;
  }
  bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, UINT& width,
                      UINT& height) const override {
    backBuffer_->CopyAsX8R8G8B8(pixels);
    width = backBuffer_->width;
    height = backBuffer_->height;
    return true;
  }

 private:
  ~SoftwareDevice() override = default;

  // ---- The front end's back end

  HRESULT UsePresentation(const Presentation& presentation) override {
    backBuffer_ =
        std::make_shared<ColorBuffer>(presentation.width, presentation.height, presentation.format);
    surface_ = ComPtr<SoftwareSurface>::Adopt(new SoftwareSurface(backBuffer_));
    Presented(presentation);
    return D3D_OK;
  }

  IDirect3DSurface8* BackBufferSurface() const override { return surface_.Get(); }

  void ShowFrame(HWND window) override {
    const PaceMark mark = StartOfCall();
    platform::PresentedFrame frame;
    frame.Width = static_cast<int>(backBuffer_->width);
    frame.Height = static_cast<int>(backBuffer_->height);
    frame.Pitch = frame.Width * 4;
    if (backBuffer_->format == D3DFMT_X8R8G8B8) {
      frame.Pixels = backBuffer_->pixels32.data();
    } else {
      backBuffer_->CopyAsX8R8G8B8(presentScratch_);
      frame.Pixels = presentScratch_.data();
    }
    // A window without a sink shows nothing; the frame is still presented.
    PresentToWindow(window, frame);
    AddCost(kSoftwareCostModel.presentPicoseconds, mark);
  }

  bool ReportVertexCache(D3DDEVINFO_VCACHE& report) const override {
    const std::optional<D3DDEVINFO_VCACHE> configured = VertexCacheReport(reuse_.Model());
    if (configured) {
      report = *configured;
    }
    return configured.has_value();
  }

  IDirect3DVertexBuffer8* MakeVertexBuffer(UINT length, DWORD fvf) override {
    return new SoftwareVertexBuffer(length, fvf, Faults());
  }
  IDirect3DIndexBuffer8* MakeIndexBuffer(UINT length, D3DFORMAT format) override {
    return new SoftwareIndexBuffer(length, format, Faults());
  }
  IDirect3DTexture8* MakeTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool) override {
    return new MemoryTexture(width, height, levels, usage, format, pool, Faults());
  }

  void ClearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR color) override {
    const D3DRECT whole{0, 0, static_cast<LONG>(backBuffer_->width),
                        static_cast<LONG>(backBuffer_->height)};
    if (count == 0) {
      ClearRect(whole, color);
    }
    for (DWORD i = 0; i < count; ++i) {
      D3DRECT r{std::max(rects[i].x1, whole.x1), std::max(rects[i].y1, whole.y1),
                std::min(rects[i].x2, whole.x2), std::min(rects[i].y2, whole.y2)};
      if (r.x1 < r.x2 && r.y1 < r.y2) {
        ClearRect(r, color);
      }
    }
  }

  void CallStarts() override { mark_ = StartOfCall(); }

  DrawWork DrawTriangles(const CheckedDraw& draw) override {
    PrepareDraw(draw.layout);
    const BYTE* data = Current().stream->Data();
    const std::size_t stride = Current().stride;
    std::uint64_t pixels = 0;
    ProcessedVertex corners[3];
    for (UINT t = 0; t < draw.primitiveCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        const std::size_t vertex = std::size_t{draw.startVertex} + std::size_t{t} * 3 + k;
        processor_.Process(data + vertex * stride, corners[k]);
      }
      pixels += raster_.DrawTriangle(corners[0], corners[1], corners[2]);
    }
    const std::uint64_t vertexCount = std::uint64_t{draw.primitiveCount} * 3;
    return FinishDraw(vertexCount, 0, draw.primitiveCount, pixels);
  }

  DrawWork DrawIndexedTriangles(const CheckedDraw& draw) override {
    PrepareDraw(draw.layout);
    // Processed vertices by index from `lowest`: a reused corner reads what the corner that
    // shaded it wrote.
    projected_.resize(std::size_t{draw.highest} - draw.lowest + 1);
    const IndexData indices = Current().indices->Indices();
    const std::size_t count = std::size_t{draw.primitiveCount} * 3;
    std::uint64_t shaded = 0, pixels = 0;
    if (indices.Wide()) {
      DrawIndexedAs(std::span(indices.Dwords() + draw.startIndex, count), draw, shaded, pixels);
    } else {
      DrawIndexedAs(std::span(indices.Words() + draw.startIndex, count), draw, shaded, pixels);
    }
    return FinishDraw(shaded, count - shaded, draw.primitiveCount, pixels);
  }

  // One loop per index size, so that 16-bit draws stay as fast as before. The reuse models key
  // by the index itself: their tables hash what lies beyond a flat part, so a draw high in a
  // 32-bit buffer costs no table of its lowest index's size.
  template <class Index>
  void DrawIndexedAs(std::span<const Index> indices, const CheckedDraw& draw, std::uint64_t& shaded,
                     std::uint64_t& pixels) {
    const std::uint64_t base = Current().baseVertexIndex;
    const BYTE* data = Current().stream->Data() + base * Current().stride;
    const std::size_t stride = Current().stride;
    const std::uint32_t lowest = draw.lowest;
    ProjectedVertex* slots = projected_.data();
    const std::uint64_t shadedBefore = reuse_.Counts().shaded;
    std::uint64_t written = 0;
    // A draw starts with nothing to reuse; each corner the model shades is transformed, lit and
    // projected into its slot, every other one reuses it.
    reuse::DrawShape shape;
    shape.indexCount = indices.size();
    shape.lowest = draw.lowest;
    shape.highest = draw.highest;
    shape.endsAtBufferEnd =
        std::size_t{draw.startIndex} + indices.size() == Current().indices->IndexCount();
    reuse_.BeginDraw(shape);
    reuse_.Run(
        indices,
        [&](std::uint32_t index) {
          ProjectedVertex& slot = slots[index - lowest];
          processor_.Process(data + std::size_t{index} * stride, slot.shaded);
          raster_.Project(slot.shaded, slot);
        },
        [&](const Index* t) {
          written += raster_.DrawProjectedTriangle(slots[t[0] - lowest], slots[t[1] - lowest],
                                                   slots[t[2] - lowest]);
        });
    shaded = reuse_.Counts().shaded - shadedBefore;
    pixels = written;
  }

  void CompleteStatistics(DeviceStatistics& statistics) const override {
    statistics.ModeledNanoseconds = modeledPicoseconds_ / 1000;
  }
  void StatisticsWereReset() override { modeledPicoseconds_ = 0; }

  // ---- The pipeline

  void ClearRect(const D3DRECT& r, D3DCOLOR color) {
    const UINT width = backBuffer_->width;
    if (backBuffer_->format == D3DFMT_R5G6B5) {
      const std::uint16_t packed = static_cast<std::uint16_t>(
          ((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x001F));
      for (LONG y = r.y1; y < r.y2; ++y) {
        std::fill_n(backBuffer_->pixels16.begin() + y * width + r.x1, r.x2 - r.x1, packed);
      }
    } else {
      for (LONG y = r.y1; y < r.y2; ++y) {
        std::fill_n(backBuffer_->pixels32.begin() + y * width + r.x1, r.x2 - r.x1, color);
      }
    }
  }

  void PrepareDraw(const VertexLayout& layout) {
    LightingState lighting;
    lighting.lighting = Current().renderStates[D3DRS_LIGHTING] != FALSE;
    lighting.normalizeNormals = Current().renderStates[D3DRS_NORMALIZENORMALS] != FALSE;
    lighting.colorVertex = Current().renderStates[D3DRS_COLORVERTEX] != FALSE;
    lighting.ambient = Current().renderStates[D3DRS_AMBIENT];
    lighting.material = Current().material;
    for (const auto& [index, slot] : Current().lights) {
      if (slot.enabled && lighting.lights.size() < kMaxActiveLights) {
        lighting.lights.push_back(slot.light);
      }
    }
    processor_.Prepare(layout, Current().world, Current().view, Current().projection, lighting);
    costedLights_ = lighting.lighting && !layout.pretransformed
                        ? static_cast<unsigned>(lighting.lights.size())
                        : 0;

    PixelStageState pixelState;
    std::copy(std::begin(Current().renderStates), std::end(Current().renderStates),
              pixelState.renderStates);
    for (int stage = 0; stage < 2; ++stage) {
      std::copy(std::begin(Current().stageStates[stage]), std::end(Current().stageStates[stage]),
                pixelState.stageStates[stage]);
    }
    pixelState.texture0 = Current().textures[0].Get();
    pixelState.pretransformed = layout.pretransformed;
    raster_.Begin(*backBuffer_, pixelState);
  }

  DrawWork FinishDraw(std::uint64_t processed, std::uint64_t hits, std::uint64_t triangles,
                      std::uint64_t pixels) {
    AddCost(kSoftwareCostModel.DrawPicoseconds(processed, costedLights_, triangles, pixels), mark_);
    return DrawWork{processed, hits, pixels};
  }

  PaceMark StartOfCall() const {
    if (!pacing_ || platform::ProcessClockIsVirtual()) {
      return {};
    }
    return {true, Pacer::Start(platform::ProcessClock())};
  }

  // The modeled cost of a call that did its work: a virtual clock moves on by it; with the
  // real clock the call returns no earlier than its start plus the cost.
  void AddCost(std::uint64_t picoseconds, const PaceMark& mark) {
    modeledPicoseconds_ += picoseconds;
    if (platform::ProcessClockIsVirtual()) {
      unadvancedPicoseconds_ += picoseconds;
      platform::AdvanceProcessClock(unadvancedPicoseconds_ / 1000);
      unadvancedPicoseconds_ %= 1000;
    } else if (mark.paced) {
      pacer_.Finish(platform::ProcessClock(), mark.mark, picoseconds);
    }
  }

  std::shared_ptr<ColorBuffer> backBuffer_;
  ComPtr<SoftwareSurface> surface_;
  std::vector<std::uint32_t> presentScratch_;

  reuse::ModelRun reuse_;
  VertexProcessor processor_;
  std::vector<ProjectedVertex> projected_;  // by index from the draw's lowest
  RasterBinding raster_;

  std::uint64_t modeledPicoseconds_ = 0;
  std::uint64_t unadvancedPicoseconds_ = 0;
  unsigned costedLights_ = 0;  // the lights each vertex of the current draw is costed with
  PaceMark mark_;              // the start of the current draw call
  bool pacing_ = true;
  Pacer pacer_;
};

}  // namespace

std::optional<D3DDEVINFO_VCACHE> VertexCacheReport(const reuse::ReuseModel& model) {
  const auto cacheReport = [](std::uint32_t size) {
    D3DDEVINFO_VCACHE report{};
    report.Pattern = D3DVCACHE_PATTERN;
    report.OptMethod = 1;
    report.CacheSize = size;
    // Strips restart after half the cache, so a restarted strip still finds its vertices.
    report.MagicNumber = std::max(size / 2, 1u);
    return report;
  };
  if (const auto* fifo = std::get_if<reuse::FifoConfig>(&model)) {
    return cacheReport(fifo->size);
  }
  if (const auto* lru = std::get_if<reuse::LruConfig>(&model)) {
    return cacheReport(lru->size);
  }
  if (std::holds_alternative<reuse::NoReuseConfig>(model)) {
    D3DDEVINFO_VCACHE report{};
    report.Pattern = D3DVCACHE_PATTERN;
    return report;
  }
  return std::nullopt;
}

HRESULT CreateSoftwareDevice(const SoftwareDeviceSetup& setup, D3DPRESENT_PARAMETERS& parameters,
                             IDirect3DDevice8** device) {
  return CreateDeviceFor(setup, parameters, device,
                         [&setup](const Presentation& presentation, IDirect3DDevice8** made) {
                           *made = new SoftwareDevice(setup, presentation);
                           return D3D_OK;
                         });
}

}  // namespace ardentis::d3d8::software
