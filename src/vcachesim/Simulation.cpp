/*
 * Runs an index stream through a reuse model and totals what happened. StreamSimulation hands each
 * chunk to the distinct counter and to the draw, and Finish, called after the last Feed, combines
 * their results. DistinctIndices marks indices in a bit table whose permitted size grows with the
 * input, and lists those beyond it.
 */
#include "vcachesim/Simulation.h"

#include <algorithm>
#include <bit>

#include "vcachesim/Messages.h"

namespace vcachesim {

namespace reuse = ardentis::reuse;

ardentis::reuse::ReuseModel ParsePolicy(std::string_view Text) {
  reuse::ReuseModelParse parse = reuse::ParseReuseModel(Text);
  if (parse.model) {
    return *parse.model;
  }
  // A kind without a model means that the policy was recognised but the rest of it was not
  // accepted.
  if (!parse.kind) {
    throw UsageError("unknown policy " + Quoted(Text) + " (use " + reuse::ReuseModelSyntaxes() +
                     ")");
  }
  throw UsageError("bad policy " + Quoted(Text) + ": " + parse.error);
}

namespace {
// Bits kept per index read, and the bit table's greatest size.
constexpr std::uint64_t kBitsPerIndex = 16;
constexpr std::uint64_t kFreeBits = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 30;
}  // namespace

void DistinctIndices::Add(std::span<const std::uint32_t> Indices) {
  added_ += Indices.size();
  // After 100000 indices 1600000 bits are allowed; index 1500000 would need 2097152, so it goes to
  // the list instead.
  const std::uint64_t allowed = std::min(kMaxBits, std::max(kFreeBits, added_ * kBitsPerIndex));
  for (const std::uint32_t index : Indices) {
    if (index >= bits_.size() * 64) {
      const std::uint64_t wanted = std::bit_ceil(std::uint64_t{index} + 1);
      if (wanted > allowed) {
        large_.push_back(index);
        // Waiting until the list has doubled, plus 4096, keeps sorting rare while repeats cannot
        // pile up without bound.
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
    // The range test must come first, as the table may be shorter than the index needs.
    const bool inBits = index < bits_.size() * 64 && (bits_[index / 64] >> (index % 64) & 1u) != 0;
    count += !inBits;
  }
  return count;
}

StreamSimulation::StreamSimulation(const reuse::ReuseModel& Model, bool EndsAtBufferEnd)
    : draw_(Model, EndsAtBufferEnd) {}

void StreamSimulation::Feed(std::span<const std::uint32_t> Indices) {
  accesses_ += Indices.size();
  distinct_.Add(Indices);
  draw_.Feed(Indices);
}

Counts StreamSimulation::Finish() {
  const reuse::ReuseCounts run = draw_.Finish();
  Counts counts;
  counts.accesses = accesses_;
  counts.distinct = distinct_.Count();
  counts.shaded = run.shaded;
  counts.batches = run.batches;
  counts.reused = counts.accesses - counts.shaded;
  return counts;
}

}  // namespace vcachesim
