#include "reuse/FifoCache.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace ardentis::reuse {

ConfigParse<FifoConfig> FifoConfig::Parse(std::string_view settings) {
  std::string error;
  const std::optional<std::uint32_t> entries = ParseEntries(settings, kMaxSize, error);
  if (!entries) {
    return {std::nullopt, std::move(error)};
  }
  return {FifoConfig{*entries}, {}};
}

FifoCache::FifoCache(std::uint32_t size, std::uint32_t renumberAt)
    : size_(size), renumberAt_(std::max(renumberAt, 4 * size + 4)), now_(size + 1) {
  if (size < 1 || size > kMaxSize) {
    throw std::invalid_argument("a FIFO cache takes 1 to " + std::to_string(kMaxSize) +
                                " entries, got " + std::to_string(size));
  }
}

void FifoCache::Clear() {
  now_ += size_ + 1;
  if (now_ >= renumberAt_) {
    Renumber();
  }
  table_.ClearHashed();
  hashedOrder_.clear();
}

std::uint64_t FifoCache::AccessAll(std::span<const std::uint32_t> indices) {
  // The same as Access for each index, without a branch on hit or miss: on a random stream
  // half the accesses miss, and a mispredicted branch would cost more than the rest.
  const std::uint64_t before = misses_;
  for (const std::uint32_t index : indices) {
    if (!table_.IsFlat(index) || now_ + 1 >= renumberAt_) [[unlikely]] {
      Access(index);
      continue;
    }
    std::uint32_t& insertedAt = table_.Flat(index);
    const bool miss = now_ - insertedAt > size_;
    insertedAt = miss ? now_ : insertedAt;
    now_ += miss;
    misses_ += miss;
    hits_ += !miss;
  }
  return misses_ - before;
}

bool FifoCache::AccessHashed(std::uint32_t index) {
  if (table_.TryWiden(index, Accesses())) {
    return Access(index);
  }
  // Forget the hashed insertions that have been evicted since, unless inserted anew.
  while (!hashedOrder_.empty() && now_ - hashedOrder_.front().insertedAt > size_) {
    const HashedInsertion old = hashedOrder_.front();
    hashedOrder_.pop_front();
    if (table_.Hashed(old.index) == old.insertedAt) {
      table_.EraseHashed(old.index);
    }
  }
  const std::uint32_t insertedAt = table_.Hashed(index);
  if (insertedAt != 0 && now_ - insertedAt <= size_) {
    ++hits_;
    return true;
  }
  table_.SetHashed(index, now_);
  hashedOrder_.push_back({index, now_});
  Inserted();
  return false;
}

void FifoCache::Renumber() {
  // Resident stamps keep their distance from the count; the others become 0.
  const std::uint32_t renumbered = 2 * size_ + 1;
  const std::uint32_t shift = now_ - renumbered;
  const auto rewrite = [&](std::uint32_t insertedAt) -> std::uint32_t {
    return now_ - insertedAt <= size_ ? insertedAt - shift : 0;
  };
  table_.RewriteAll(rewrite);
  for (HashedInsertion& insertion : hashedOrder_) {
    insertion.insertedAt = rewrite(insertion.insertedAt);
  }
  now_ = renumbered;
}

}  // namespace ardentis::reuse
