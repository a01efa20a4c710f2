#pragma once

// The vertices of an OBJ mesh: each distinct corner (position, texture coordinate and normal
// number) gets the next vertex number when it first appears. Open addressing over one array
// of 16-byte slots, at most half full, so memory is a few words per distinct corner.

#include <cstdint>
#include <random>
#include <vector>

namespace ardentis::meshes {

struct CornerKey {
  std::uint32_t position = 0;  // from 1; 0 marks an empty slot
  std::uint32_t textureCoordinate = 0;
  std::uint32_t normal = 0;
};

class CornerTable {
 public:
  // The vertex number of Key, from 0 in order of first appearance.
  std::uint32_t Find(const CornerKey& key) {
    if (2 * (size_ + 1) > slots_.size()) {
      Grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.key.position == 0) {
        slot.key = key;
        slot.vertex = size_;
        return size_++;
      }
      if (slot.key.position == key.position &&
          slot.key.textureCoordinate == key.textureCoordinate && slot.key.normal == key.normal) {
        return slot.vertex;
      }
    }
  }

  std::uint32_t Size() const { return size_; }

  void Clear() {
    slots_ = std::vector<Slot>();
    size_ = 0;
  }

 private:
  struct Slot {
    CornerKey key;
    std::uint32_t vertex = 0;
  };

  // The numbers come from the file, so the hash is keyed per table: a file cannot be made
  // of corners that all land in one run of slots.
  std::size_t Hash(const CornerKey& key) const {
    const auto mix = [](std::uint64_t h) {
      h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
      h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
      return h ^ (h >> 31);
    };
    const std::uint64_t h =
        mix(seed_ ^ (std::uint64_t{key.position} << 32 | key.textureCoordinate));
    return static_cast<std::size_t>(mix(h ^ key.normal));
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.key.position == 0) {
        continue;
      }
      std::size_t i = Hash(slot.key) & mask;
      while (slots_[i].key.position != 0) {
        i = (i + 1) & mask;
      }
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::uint32_t size_ = 0;
  std::uint64_t seed_ = std::random_device()() * 0x9E3779B97F4A7C15ull + 1;
};

}  // namespace ardentis::meshes
