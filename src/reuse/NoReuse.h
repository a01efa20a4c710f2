/*
 * Counts three shaded corners for each triangle and keeps nothing but that total, so BeginDraw has
 * nothing to forget.
 */
#pragma once

// No reuse at all: every index of a draw is shaded.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "reuse/SettingText.h"

namespace ardentis::reuse {

class NoReuse;

struct NoReuseConfig {
  using Model = NoReuse;
  static constexpr std::string_view kName = "none";
  static constexpr std::string_view kSyntax = "none";

  // Ignores its text; ParseAs has already refused a "none" followed by a colon.
  static ConfigParse<NoReuseConfig> Parse(std::string_view) { return {NoReuseConfig{}, {}}; }
  std::string Settings() const { return {}; }

  friend bool operator==(const NoReuseConfig&, const NoReuseConfig&) = default;
};

class NoReuse {
 public:
  explicit NoReuse(const NoReuseConfig&) {}

  void BeginDraw(std::size_t) {}
  unsigned Triangle(std::uint32_t, std::uint32_t, std::uint32_t) {
    shaded_ += 3;
    return 0b111;
  }
  // Adds the span's length as it stands, so the caller must pass whole triangles, as ModelRun::Run
  // does.
  void Triangles(std::span<const std::uint32_t> indices) { shaded_ += indices.size(); }
  std::uint64_t Shaded() const { return shaded_; }

 private:
  std::uint64_t shaded_ = 0;
};

}  // namespace ardentis::reuse
