/*
 * Connects the device's draw calls to the software rasteriser. Begin describes the target and
 * texture as views of their existing memory and works out the viewport mapping; it must come
 * before the draws of a call. Project then maps single clip-space vertices with that mapping, and
 * triangles whose vertices all passed go to DrawProjectedTriangle, the others to DrawTriangle,
 * which clips them unless the call is pretransformed.
 */
#include "platform/d3d8/RasterBinding.h"

#include <algorithm>
#include <cmath>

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
    // A colour buffer keeps its pixels in one of two arrays by format: R5G6B5 in the 16-bit one,
    // other formats in the 32-bit one. The pitch is in bytes.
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
      // The view is a member, not a local, because pixelState points to it and the draws come
      // after Begin returns. Its levels point into the texture's own memory, which must therefore
      // stay in place until the call's last triangle.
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
    // The viewport is the whole target, mapped as the rasteriser maps it.
    scaleX_ = static_cast<float>(target.width) * 0.5f;
    scaleY_ = static_cast<float>(target.height) * 0.5f;
    offsetX_ = scaleX_;
    offsetY_ = scaleY_;
    ready_ = rasterizer_.Begin(view, pixelState);
  }

  bool Project(const ProcessedVertex& clip, ProcessedVertex& screen) const override {
    // The comparisons are written negated so that a NaN coordinate fails them too. With ready_
    // false no vertex is projected.
    if (!ready_ || !(clip.w > 0.0f) || !(clip.z >= 0.0f) || !(clip.z <= clip.w)) {
      return false;
    }
    const float rhw = 1.0f / clip.w;
    // On a 640 × 480 target, clip position (1, 1, 0.5, 2) has rhw 0.5 and lands at x = 320 + 160 =
    // 480 and y = 240 - 120 = 120, with z 0.25. The y term is subtracted because screen rows count
    // downwards.
    const float x = offsetX_ + clip.x * rhw * scaleX_;
    const float y = offsetY_ - clip.y * rhw * scaleY_;
    // Well inside the rasteriser's guard band; a vertex beyond it takes the clipping path.
    if (!(std::fabs(x) <= kProjectedLimit) || !(std::fabs(y) <= kProjectedLimit)) {
      return false;
    }
    // The whole vertex is copied first so that everything besides the position carries over; a
    // refused vertex leaves screen untouched.
    screen = clip;
    screen.x = x;
    screen.y = y;
    screen.z = clip.z * rhw;
    screen.w = rhw;
    return true;
  }

  std::uint64_t DrawProjectedTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                                      const ProcessedVertex& c) override {
    return rasterizer_.DrawPretransformedTriangle(a, b, c);
  }

  std::uint64_t DrawTriangle(const ProcessedVertex& a, const ProcessedVertex& b,
                             const ProcessedVertex& c) override {
    return pretransformed_ ? rasterizer_.DrawPretransformedTriangle(a, b, c)
                           : rasterizer_.DrawTriangle(a, b, c);
  }

 private:
  static constexpr float kProjectedLimit = 8192.0f;

  software::Rasterizer rasterizer_;
  software::TextureView texture_;
  bool pretransformed_ = false;
  bool ready_ = false;
  float scaleX_ = 0, scaleY_ = 0, offsetX_ = 0, offsetY_ = 0;
};

}  // namespace

std::unique_ptr<RasterBinding> CreateRasterBinding() {
  return std::make_unique<SoftwareRasterBinding>();
}

}  // namespace ardentis::d3d8
