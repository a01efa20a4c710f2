#include "platform/d3d8/RasterBinding.h"

namespace ardentis::d3d8 {

namespace {

// Until the rasterisation stage is bound, triangles are counted and not drawn.
class PendingRasterBinding final : public RasterBinding {
 public:
  void Begin(ColorBuffer&, const PixelStageState&) override {}
  std::uint64_t DrawTriangle(const ProcessedVertex&, const ProcessedVertex&,
                             const ProcessedVertex&) override {
    return 0;
  }
};

}  // namespace

std::unique_ptr<RasterBinding> CreateRasterBinding() {
  return std::make_unique<PendingRasterBinding>();
}

}  // namespace ardentis::d3d8
