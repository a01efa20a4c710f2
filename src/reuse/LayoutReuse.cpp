/*
 * Runs two reuse models side by side, one for draws that end at their index buffer's last index
 * and one for draws that do not. The text form is cut at semicolons into one setting per layout,
 * and each configuration then builds its own model instance. BeginDraw chooses the instance, and
 * the triangles that follow go to it until the next BeginDraw. Both instances keep their own state
 * and counters, so the totals are read from the two together.
 */
#include "reuse/LayoutReuse.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "reuse/ReuseModel.h"

namespace ardentis::reuse {

namespace {

ConfigParse<LayoutConfig> Fail(std::string message) {
  return {std::nullopt, std::move(message)};
}

// Narrows a parsed model to one that may sit inside a layout pair; a LayoutConfig gives nullopt,
// so pairs cannot nest.
std::optional<SingleLayoutModel> SingleLayout(const ReuseModel& model) {
  return std::visit(
      [](const auto& config) -> std::optional<SingleLayoutModel> {
        if constexpr (std::is_same_v<std::decay_t<decltype(config)>, LayoutConfig>) {
          return std::nullopt;
        } else {
          return SingleLayoutModel(config);
        }
      },
      model);
}

ReuseModel AsModel(const SingleLayoutModel& model) {
  return std::visit([](const auto& config) { return ReuseModel(config); }, model);
}

template <class Counter>
std::uint64_t Sum(const std::variant<NoReuse, FifoCache, LruCache, BatchReuse>& a,
                  const std::variant<NoReuse, FifoCache, LruCache, BatchReuse>& b,
                  Counter counter) {
  return std::visit(counter, a) + std::visit(counter, b);
}

}  // namespace

bool LayoutConfig::Names(std::string_view text) {
  // Seven characters are enough to hold the longer prefix, "shared=".
  const std::string lower = Lowercase(text.substr(0, 7));
  return lower.starts_with("own=") || lower.starts_with("shared=");
}

ConfigParse<LayoutConfig> LayoutConfig::Parse(std::string_view text) {
  std::optional<SingleLayoutModel> own;
  std::optional<SingleLayoutModel> shared;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semicolon = text.find(';', start);
    const std::string_view item = text.substr(
        start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    // Only the first '=' separates the name, so "own=batch:96,cache=fifo:16" keeps its second '='
    // in the model's text.
    const std::size_t equals = item.find('=');
    const std::string name = Lowercase(item.substr(0, equals));
    std::optional<SingleLayoutModel>* slot = name == "own"      ? &own
                                             : name == "shared" ? &shared
                                                                : nullptr;
    // A trailing semicolon also ends up here: it leaves an empty item, whose name matches neither
    // layout.
    if (slot == nullptr || equals == std::string_view::npos || slot->has_value()) {
      return Fail("expected " + std::string(kSyntax) + ", each layout once");
    }
    const ReuseModelParse parse = ParseReuseModel(item.substr(equals + 1));
    if (!parse.model) {
      return Fail(name + "=: " + parse.error);
    }
    *slot = SingleLayout(*parse.model);
    if (!*slot) {
      return Fail(name + "= takes a model of one layout");
    }
    if (semicolon == std::string_view::npos) {
      break;
    }
    // In "own=fifo:16;shared=lru:16" the semicolon is at 11, so the second item starts at 12.
    start = semicolon + 1;
  }
  if (!own || !shared) {
    return Fail("expected " + std::string(kSyntax) + ": both layouts");
  }
  return {LayoutConfig{*own, *shared}, {}};
}

std::string LayoutConfig::Settings() const {
  return "own=" + FormatReuseModel(AsModel(own)) + ";shared=" + FormatReuseModel(AsModel(shared));
}

LayoutReuse::Instance LayoutReuse::InstanceOf(const SingleLayoutModel& model) {
  return std::visit(
      [](const auto& config) {
        using Model = typename std::decay_t<decltype(config)>::Model;
        // The configuration's Model type names the alternative to build, in place and directly
        // from the configuration.
        return Instance(std::in_place_type<Model>, config);
      },
      model);
}

LayoutReuse::LayoutReuse(const LayoutConfig& config)
    : own_(InstanceOf(config.own)), shared_(InstanceOf(config.shared)) {}

void LayoutReuse::BeginDraw(const DrawShape& shape) {
  current_ = shape.endsAtBufferEnd ? &own_ : &shared_;
  std::visit(
      [&shape](auto& model) {
        // BatchReuse takes the whole shape, for its index range; FifoCache accepts only a length.
        if constexpr (requires { model.BeginDraw(shape); }) {
          model.BeginDraw(shape);
        } else {
          model.BeginDraw(shape.indexCount);
        }
      },
      *current_);
}

void LayoutReuse::Triangles(std::span<const std::uint32_t> indices) {
  std::visit(
      [indices](auto& model) {
        if constexpr (requires { model.Triangles(indices); }) {
          model.Triangles(indices);
        } else {
          // BatchReuse has no bulk call and is fed by the triangle; with 8 indices, t takes 0 and
          // 3 and the last two are left out.
          for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
            model.Triangle(indices[t], indices[t + 1], indices[t + 2]);
          }
        }
      },
      *current_);
}

std::uint64_t LayoutReuse::Shaded() const {
  return Sum(own_, shared_, [](const auto& model) -> std::uint64_t { return model.Shaded(); });
}

std::uint64_t LayoutReuse::Batches() const {
  return Sum(own_, shared_, [](const auto& model) -> std::uint64_t {
    if constexpr (requires { model.Batches(); }) {
      return model.Batches();
    } else {
      // A model that does not count batches, such as FifoCache, adds nothing to the sum.
      return 0;
    }
  });
}

std::size_t LayoutReuse::DrawLengthHorizon() const {
  const auto horizon = [](const auto& model) -> std::size_t {
    if constexpr (requires { model.DrawLengthHorizon(); }) {
      return model.DrawLengthHorizon();
    } else {
      return 0;
    }
  };
  // A draw longer than the larger horizon is past both, whichever instance it goes to.
  return std::max(std::visit(horizon, own_), std::visit(horizon, shared_));
}

}  // namespace ardentis::reuse
