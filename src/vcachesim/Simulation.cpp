#include "vcachesim/Simulation.h"

#include <algorithm>
#include <bit>

#include "vcachesim/Messages.h"

namespace vcachesim {

namespace reuse = ardentis::reuse;

Policy ParsePolicy(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  Policy policy;
  if (lower == "fifo") {
    policy.kind = Policy::Kind::Fifo;
  } else if (lower == "lru") {
    policy.kind = Policy::Kind::Lru;
  } else if (lower.starts_with("batch:")) {
    const reuse::BatchConfigParse parsed = reuse::ParseBatchConfig(Text.substr(6));
    if (!parsed.config) {
      throw UsageError("bad policy " + Quoted(Text) + ": " + parsed.error);
    }
    policy.kind = Policy::Kind::Batch;
    policy.batch = *parsed.config;
  } else {
    throw UsageError("unknown policy " + Quoted(Text) +
                     " (use fifo, lru or batch:B[,distinct=D][,whole=W])");
  }
  return policy;
}

namespace {
// Bits kept per index read, and the bit table's greatest size.
constexpr std::uint64_t kBitsPerIndex = 16;
constexpr std::uint64_t kFreeBits = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 30;
}  // namespace

void DistinctIndices::Add(std::span<const std::uint32_t> Indices) {
  added_ += Indices.size();
  const std::uint64_t allowed = std::min(kMaxBits, std::max(kFreeBits, added_ * kBitsPerIndex));
  for (const std::uint32_t index : Indices) {
    if (index >= bits_.size() * 64) {
      const std::uint64_t wanted = std::bit_ceil(std::uint64_t{index} + 1);
      if (wanted > allowed) {
        large_.push_back(index);
        if (large_.size() >= 2 * compactedSize_ + 4096) {
          Compact();
        }
        continue;
      }
      bits_.resize(std::max<std::uint64_t>(wanted, 4096) / 64);
    }
    std::uint64_t& word = bits_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    seen_ += (word & bit) == 0;
    word |= bit;
  }
}

void DistinctIndices::Compact() {
  std::sort(large_.begin(), large_.end());
  large_.erase(std::unique(large_.begin(), large_.end()), large_.end());
  compactedSize_ = large_.size();
}

std::uint64_t DistinctIndices::Count() {
  Compact();
  // A large index that the bit table came to cover later is counted there already.
  std::uint64_t count = seen_;
  for (const std::uint32_t index : large_) {
    const bool inBits = index < bits_.size() * 64 && (bits_[index / 64] >> (index % 64) & 1u) != 0;
    count += !inBits;
  }
  return count;
}

StreamSimulation::StreamSimulation(const Policy& Chosen, std::uint32_t CacheSize)
    : policy_(Chosen) {
  switch (policy_.kind) {
    case Policy::Kind::Fifo:
      fifo_.emplace(CacheSize);
      break;
    case Policy::Kind::Lru:
      lru_.emplace(CacheSize);
      break;
    case Policy::Kind::Batch:
      batch_.emplace(policy_.batch);
      break;
  }
}

void StreamSimulation::Feed(std::span<const std::uint32_t> Indices) {
  accesses_ += Indices.size();
  distinct_.Add(Indices);
  if (fifo_) {
    fifo_->AccessAll(Indices);
  } else if (lru_) {
    lru_->AccessAll(Indices);
  } else {
    FeedBatch(Indices);
  }
}

void StreamSimulation::FeedBatch(std::span<const std::uint32_t> Indices) {
  const std::uint32_t whole = policy_.batch.wholeDrawIndices;
  if (!drawBegun_ && whole != 0 && heldBack_.size() + Indices.size() <= whole) {
    heldBack_.insert(heldBack_.end(), Indices.begin(), Indices.end());
    return;
  }
  if (!drawBegun_) {
    // Longer than any draw the model reuses whole.
    batch_->BeginDraw(std::size_t{whole} + 1);
    drawBegun_ = true;
  }
  heldBack_.insert(heldBack_.end(), Indices.begin(), Indices.end());
  const std::size_t triangles = heldBack_.size() / 3;
  for (std::size_t t = 0; t < triangles; ++t) {
    batch_->Triangle(heldBack_[3 * t], heldBack_[3 * t + 1], heldBack_[3 * t + 2]);
  }
  heldBack_.erase(heldBack_.begin(),
                  heldBack_.begin() + static_cast<std::ptrdiff_t>(3 * triangles));
}

Counts StreamSimulation::Finish() {
  Counts counts;
  counts.accesses = accesses_;
  counts.distinct = distinct_.Count();
  if (fifo_ || lru_) {
    counts.shaded = fifo_ ? fifo_->Misses() : lru_->Misses();
  } else {
    if (!drawBegun_) {
      batch_->BeginDraw(heldBack_.size());  // short enough to be reused whole
      drawBegun_ = true;
    }
    for (std::size_t i = 0; i + 2 < heldBack_.size(); i += 3) {
      batch_->Triangle(heldBack_[i], heldBack_[i + 1], heldBack_[i + 2]);
    }
    heldBack_.clear();
    counts.shaded = batch_->Shaded();
    counts.batches = batch_->Batches();
  }
  counts.reused = counts.accesses - counts.shaded;
  return counts;
}

}  // namespace vcachesim
