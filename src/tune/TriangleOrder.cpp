#include "tune/TriangleOrder.h"

#include <algorithm>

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

bool operator<(const Key& x, const Key& y) {
  return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.c < y.c;
}

struct Keyed {
  Key key;
  std::uint32_t triangle;
};

// Each triangle's key, sorted by key and then by triangle.
std::vector<Keyed> SortedKeys(std::span<const std::uint32_t> indices) {
  std::vector<Keyed> keyed(indices.size() / 3);
  for (std::size_t t = 0; t < keyed.size(); ++t) {
    keyed[t] = {Canonical(&indices[3 * t]), static_cast<std::uint32_t>(t)};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    return x.key == y.key ? x.triangle < y.triangle : x.key < y.key;
  });
  return keyed;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> MatchTriangles(std::span<const std::uint32_t> original,
                                                         std::span<const std::uint32_t> reordered) {
  const std::size_t count = original.size() / 3;
  if (reordered.size() / 3 != count) {
    return std::nullopt;
  }
  // Both sorted by key: equal keys pair up in order, so repeated triangles are told apart.
  const std::vector<Keyed> mine = SortedKeys(original);
  const std::vector<Keyed> theirs = SortedKeys(reordered);
  std::vector<std::uint32_t> triangles(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (!(mine[k].key == theirs[k].key)) {
      return std::nullopt;
    }
    triangles[theirs[k].triangle] = mine[k].triangle;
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
