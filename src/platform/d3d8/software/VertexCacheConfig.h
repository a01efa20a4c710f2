#pragma once

// The software device's post-transform vertex cache as it is chosen: its replacement rule and
// its number of entries.

namespace ardentis::d3d8 {

struct VertexCacheConfig {
  enum class Policy { None, Fifo, Lru };
  Policy policy = Policy::Fifo;
  unsigned size = 16;  // entries; 0 with Policy::None

  static constexpr unsigned kMaxSize = 256;
  friend bool operator==(const VertexCacheConfig&, const VertexCacheConfig&) = default;
};

}  // namespace ardentis::d3d8
