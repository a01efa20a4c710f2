#include "platform/d3d8/RasterBinding.h"

#include <algorithm>

#include "platform/d3d8/software/Rasterizer.h"
#include "platform/d3d8/software/Sampler.h"

namespace ardentis::d3d8 {

namespace {

class SoftwareRasterBinding final : public RasterBinding {
 public:
  void Begin(ColorBuffer& target, const PixelStageState& state) override {
    software::RenderTarget view;
    view.width = target.width;
    view.height = target.height;
    view.format = target.format;
    if (target.format == D3DFMT_R5G6B5) {
      view.pixels = target.pixels16.data();
      view.pitch = target.width * 2;
    } else {
      view.pixels = target.pixels32.data();
      view.pitch = target.width * 4;
    }
    software::PixelState pixelState =
        software::PixelStateFromDeviceStates(state.renderStates, state.stageStates[0]);
    pixelState.texture = nullptr;
    if (state.texture0 != nullptr) {
      const auto& levels = state.texture0->Levels();
      texture_ = software::TextureView{};
      texture_.format = state.texture0->Format();
      texture_.levelCount =
          static_cast<unsigned>(std::min<std::size_t>(levels.size(), software::kMaxTextureLevels));
      for (unsigned i = 0; i < texture_.levelCount; ++i) {
        texture_.levels[i] = {levels[i].data.data(), levels[i].width, levels[i].height,
                              levels[i].pitch};
      }
      pixelState.texture = &texture_;
    }
    pretransformed_ = state.pretransformed;
    rasterizer_.Begin(view, pixelState);
  }

  std::uint64_t DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                             const ProcessedVertex& c) override {
    return pretransformed_ ? rasterizer_.DrawPretransformedTriangle(a, b, c)
                           : rasterizer_.DrawTriangle(a, b, c);
  }

 private:
  software::Rasterizer rasterizer_;
  software::TextureView texture_;
  bool pretransformed_ = false;
};

}  // namespace

std::unique_ptr<RasterBinding> CreateRasterBinding() {
  return std::make_unique<SoftwareRasterBinding>();
}

}  // namespace ardentis::d3d8
