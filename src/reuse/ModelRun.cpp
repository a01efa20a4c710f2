/*
 * Builds the model class that matches a setting and forwards each call to it through std::visit,
 * testing at compile time which optional members that class has. A draw needs BeginDraw before its
 * triangles; Draw does both in that order, and CountDraw does so on a new instance. The model
 * counts what it shades while ModelRun counts the indices, and Counts joins the two.
 */
#include "reuse/ModelRun.h"

namespace ardentis::reuse {

namespace {

ModelInstance InstanceOf(const ReuseModel& model) {
  return std::visit(
      [](const auto& config) {
        using Model = typename std::decay_t<decltype(config)>::Model;
        return ModelInstance(std::in_place_type<Model>, config);
      },
      model);
}

}  // namespace

ModelRun::ModelRun(const ReuseModel& model) : model_(model), instance_(InstanceOf(model)) {}

std::size_t ModelRun::DrawLengthHorizon() const {
  return std::visit(
      [](const auto& model) -> std::size_t {
        if constexpr (requires { model.DrawLengthHorizon(); }) {
          return model.DrawLengthHorizon();
        } else {
          return 0;
        }
      },
      instance_);
}

void ModelRun::BeginDraw(const DrawShape& shape) {
  std::visit(
      [&shape](auto& model) {
        if constexpr (requires { model.BeginDraw(shape); }) {
          model.BeginDraw(shape);
        } else {
          model.BeginDraw(shape.indexCount);
        }
      },
      instance_);
}

void ModelRun::Run(std::span<const std::uint32_t> triangles) {
  // Rounds down to whole triangles, so 8 indices pass on 6; the bulk path adds up what it is given
  // and relies on this.
  const std::span<const std::uint32_t> whole = triangles.first(triangles.size() / 3 * 3);
  const bool bulk = std::visit(
      [&](auto& model) {
        if constexpr (requires { model.Triangles(whole); }) {
          model.Triangles(whole);
          return true;
        } else {
          return false;
        }
      },
      instance_);
  // Each path must add to indices_ exactly once: a model's Triangles knows nothing of it, while
  // the Run template called below adds the indices itself.
  if (bulk) {
    indices_ += whole.size();
  } else {
    Run(
        whole, [](std::uint32_t) {}, [](const std::uint32_t*) {});
  }
}

void ModelRun::Draw(std::span<const std::uint32_t> indices, bool endsAtBufferEnd) {
  const std::span<const std::uint32_t> whole = indices.first(indices.size() / 3 * 3);
  BeginDraw(DrawShape::Of(whole, endsAtBufferEnd));
  Run(whole);
}

ReuseCounts ModelRun::Counts() const {
  ReuseCounts counts;
  counts.indices = indices_;
  std::visit(
      [&counts](const auto& model) {
        counts.shaded = model.Shaded();
        if constexpr (requires { model.Batches(); }) {
          counts.batches = model.Batches();
        }
      },
      instance_);
  return counts;
}

ReuseCounts CountDraw(const ReuseModel& model, std::span<const std::uint32_t> indices,
                      bool endsAtBufferEnd) {
  ModelRun run(model);
  run.Draw(indices, endsAtBufferEnd);
  return run.Counts();
}

}  // namespace ardentis::reuse
