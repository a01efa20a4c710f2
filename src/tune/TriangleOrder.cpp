#include "tune/TriangleOrder.h"

#include <algorithm>
#include <unordered_map>

namespace ardentis::tune {

namespace {

struct Key {
  std::uint32_t a, b, c;
  friend bool operator==(const Key&, const Key&) = default;
};

// The rotation that starts at the smallest corner: the same for every rotation of a triangle,
// different for the other winding.
Key Canonical(const std::uint32_t* t) {
  if (t[0] <= t[1] && t[0] <= t[2]) {
    return {t[0], t[1], t[2]};
  }
  if (t[1] <= t[2]) {
    return {t[1], t[2], t[0]};
  }
  return {t[2], t[0], t[1]};
}

struct KeyHash {
  std::size_t operator()(const Key& k) const {
    std::uint64_t h = k.a * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k.b * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + k.c * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

}  // namespace

std::optional<std::vector<std::uint32_t>> MatchTriangles(std::span<const std::uint32_t> original,
                                                         std::span<const std::uint32_t> reordered) {
  const std::size_t count = original.size() / 3;
  if (reordered.size() / 3 != count) {
    return std::nullopt;
  }
  // Triangles that repeat are told apart by taking their copies in order.
  std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> byKey;
  byKey.reserve(count);
  for (std::size_t t = count; t-- > 0;) {
    byKey[Canonical(&original[3 * t])].push_back(static_cast<std::uint32_t>(t));
  }
  std::vector<std::uint32_t> triangles(count);
  for (std::size_t t = 0; t < count; ++t) {
    const auto found = byKey.find(Canonical(&reordered[3 * t]));
    if (found == byKey.end() || found->second.empty()) {
      return std::nullopt;
    }
    triangles[t] = found->second.back();
    found->second.pop_back();
  }
  return triangles;
}

std::vector<std::uint32_t> Gather(std::span<const std::uint32_t> original,
                                  std::span<const std::uint32_t> triangles) {
  std::vector<std::uint32_t> indices;
  indices.reserve(triangles.size() * 3);
  for (const std::uint32_t t : triangles) {
    indices.insert(indices.end(), original.begin() + 3 * t, original.begin() + 3 * t + 3);
  }
  return indices;
}

std::vector<std::uint32_t> KeepFacesTogether(std::span<const std::uint32_t> triangles,
                                             std::span<const std::uint32_t> faceOf) {
  std::vector<std::uint32_t> firstOfFace;  // the first triangle of each face, by face
  for (std::uint32_t t = 0; t < faceOf.size(); ++t) {
    if (faceOf[t] >= firstOfFace.size()) {
      firstOfFace.resize(faceOf[t] + 1, t);
    }
  }
  std::vector<bool> placed(firstOfFace.size(), false);
  std::vector<std::uint32_t> order;
  order.reserve(triangles.size());
  for (const std::uint32_t t : triangles) {
    const std::uint32_t face = faceOf[t];
    if (placed[face]) {
      continue;
    }
    placed[face] = true;
    for (std::uint32_t u = firstOfFace[face]; u < faceOf.size() && faceOf[u] == face; ++u) {
      order.push_back(u);
    }
  }
  return order;
}

}  // namespace ardentis::tune
