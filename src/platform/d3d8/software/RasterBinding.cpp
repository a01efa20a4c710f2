/*
 * Turns a colour buffer and the device state of a draw call into the views the rasteriser reads.
 * Pixels and texels are passed by pointer, so the target's and the texture's storage must stay in
 * place until the call's last triangle is drawn.
 */
#include "platform/d3d8/software/RasterBinding.h"

#include <algorithm>

namespace ardentis::d3d8::software {

void RasterBinding::Begin(ColorBuffer& target, const PixelStageState& state) {
  RenderTarget view;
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
  PixelState pixelState = PixelStateFromDeviceStates(state.renderStates, state.stageStates[0]);
  pixelState.texture = nullptr;
  if (state.texture0 != nullptr) {
    const auto& levels = state.texture0->Levels();
    texture_ = TextureView{};
    texture_.format = state.texture0->Format();
    texture_.levelCount =
        static_cast<unsigned>(std::min<std::size_t>(levels.size(), kMaxTextureLevels));
    for (unsigned i = 0; i < texture_.levelCount; ++i) {
      texture_.levels[i] = {levels[i].data.data(), levels[i].width, levels[i].height,
                            levels[i].pitch};
    }
    // The rasteriser keeps this pointer in its copy of the state, so the view has to live in the
    // binding and not on the stack.
    pixelState.texture = &texture_;
  }
  pretransformed_ = state.pretransformed;
  // The viewport is the whole target (the default of the pixel state).
  rasterizer_.Begin(view, pixelState);
}

}  // namespace ardentis::d3d8::software
