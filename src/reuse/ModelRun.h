#pragma once

// Runs a reuse model over draws: the one loop that the software device, the counted analysis
// and vcachesim share.
//
// A model class offers
//   explicit Model(const Config&)
//   void BeginDraw(std::size_t indexCount)   a draw starts: forget what the last one shaded
//     or BeginDraw(const DrawShape&)         for a model that needs more of the draw
//   unsigned Triangle(a, b, c)               the next triangle; bit k set: corner k shaded
//   std::uint64_t Shaded() const             vertices shaded so far
// and, where it has them,
//   void Triangles(span)                     whole triangles at once (a faster path for
//                                            counting alone)
//   void Triangle(a, b, c, shade)            the next triangle, calling shade(index) for each
//                                            corner shaded (a faster path for a device)
//   std::uint64_t Batches() const            batches started so far
//   std::size_t DrawLengthHorizon() const    draws longer than this are treated alike,
//                                            whatever their length (0: every draw)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "reuse/DrawShape.h"
#include "reuse/ReuseModel.h"

namespace ardentis::reuse {

namespace detail {
template <class Models>
struct ModelsOf;
template <class... Configs>
struct ModelsOf<std::variant<Configs...>> {
  using type = std::variant<typename Configs::Model...>;
};
}  // namespace detail

// A model of each kind, ready to run.
using ModelInstance = detail::ModelsOf<ReuseModel>::type;

struct ReuseCounts {
  std::uint64_t indices = 0;  // indices of the whole triangles run
  std::uint64_t shaded = 0;   // vertices shaded; every other index reused a shaded vertex
  std::optional<std::uint64_t> batches;  // for models that cut draws into batches

  std::uint64_t Reused() const { return indices - shaded; }
};

class ModelRun {
 public:
  explicit ModelRun(const ReuseModel& model);

  const ReuseModel& Model() const { return model_; }

  // How much of a draw's length BeginDraw must know (see above).
  std::size_t DrawLengthHorizon() const;

  // Starts a draw.
  void BeginDraw(const DrawShape& shape);

  // The next whole triangles of the draw (three indices each), counted.
  void Run(std::span<const std::uint32_t> triangles);

  // The same for a device: shade(index) for each corner the model shades, in order, then
  // draw(const Index* triangle) for the triangle. A model that offers
  // Triangle(a, b, c, shade) calls shade itself; for the others the bits of the corners
  // shaded say which.
  template <class Index, class Shade, class Draw>
  void Run(std::span<const Index> triangles, Shade&& shade, Draw&& draw) {
    std::visit(
        [&](auto& model) {
          const Index* const end = triangles.data() + triangles.size() / 3 * 3;
          for (const Index* t = triangles.data(); t != end; t += 3) {
            if constexpr (requires { model.Triangle(t[0], t[1], t[2], shade); }) {
              model.Triangle(t[0], t[1], t[2], shade);
            } else {
              const unsigned shaded = model.Triangle(t[0], t[1], t[2]);
              for (int k = 0; k < 3; ++k) {
                if ((shaded & (1u << k)) != 0) {
                  shade(std::uint32_t{t[k]});
                }
              }
            }
            draw(t);
          }
        },
        instance_);
    indices_ += triangles.size() / 3 * 3;
  }

  // One draw of `indices`, ending at its index buffer's end or not; a trailing partial
  // triangle is left out.
  void Draw(std::span<const std::uint32_t> indices, bool endsAtBufferEnd = true);

  // Everything run so far.
  ReuseCounts Counts() const;

 private:
  ReuseModel model_;
  ModelInstance instance_;
  std::uint64_t indices_ = 0;
};

// One draw on a model that starts afresh.
ReuseCounts CountDraw(const ReuseModel& model, std::span<const std::uint32_t> indices,
                      bool endsAtBufferEnd = true);

}  // namespace ardentis::reuse
