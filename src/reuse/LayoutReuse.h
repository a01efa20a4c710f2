#pragma once

// A model per index-buffer layout: some adapters reuse differently when a draw ends at its
// index buffer's last index ("own": the buffer holds just the draw) than when the buffer goes
// on past it ("shared": one big buffer that several meshes share). Written
// "own=MODEL;shared=MODEL", either first, each MODEL any model of one layout.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "reuse/BatchReuse.h"
#include "reuse/DrawShape.h"
#include "reuse/FifoCache.h"
#include "reuse/LruCache.h"
#include "reuse/NoReuse.h"
#include "reuse/SettingText.h"

namespace ardentis::reuse {

class LayoutReuse;

// A model that does not depend on the layout.
using SingleLayoutModel = std::variant<NoReuseConfig, FifoConfig, LruConfig, BatchConfig>;

struct LayoutConfig {
  using Model = LayoutReuse;
  static constexpr std::string_view kName = "own";
  static constexpr std::string_view kSyntax = "own=MODEL;shared=MODEL";
  // Parse reads, and Settings writes, the whole text, names included.
  static constexpr bool kWholeText = true;

  SingleLayoutModel own;
  SingleLayoutModel shared;

  static ConfigParse<LayoutConfig> Parse(std::string_view text);
  std::string Settings() const;

  // Whether `text` (in any letter case) names a layout: starts with "own=" or "shared=".
  static bool Names(std::string_view text);

  friend bool operator==(const LayoutConfig&, const LayoutConfig&) = default;
};

class LayoutReuse {
 public:
  explicit LayoutReuse(const LayoutConfig& config);

  void BeginDraw(const DrawShape& shape);
  unsigned Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return std::visit([&](auto& model) { return model.Triangle(a, b, c); }, *current_);
  }
  void Triangles(std::span<const std::uint32_t> indices);

  std::uint64_t Shaded() const;
  std::uint64_t Batches() const;
  std::size_t DrawLengthHorizon() const;

 private:
  using Instance = std::variant<NoReuse, FifoCache, LruCache, BatchReuse>;
  static Instance InstanceOf(const SingleLayoutModel& model);

  Instance own_;
  Instance shared_;
  Instance* current_ = &own_;
};

}  // namespace ardentis::reuse
