/*
 * Counts how many vertices a device shades when it reuses them only within batches of a draw.
 * BeginDraw decides how the draw is handled: as one range, as one whole batch, or cut into batches
 * by the limits. Triangle then takes its triangles in order, opens batches as needed and returns
 * which corners are shaded, while the totals build up in the object. The vertices of the current
 * batch are kept in a hash table whose slots carry the batch's stamp, so a new batch empties it by
 * changing the stamp.
 */
#include "reuse/BatchReuse.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

namespace ardentis::reuse {

namespace {

ConfigParse<BatchConfig> Fail(std::string message) {
  return {std::nullopt, std::move(message)};
}

// For 32 vertices 63 has 6 bits, giving 64 slots; for 33, 65 has 7 bits, giving 128. The minimum
// of 4 gives 8 slots.
std::uint32_t SlotBits(std::uint32_t distinct) {
  // At most half full: twice the distinct vertices, rounded up to a power of two.
  return static_cast<std::uint32_t>(std::bit_width(std::max<std::uint32_t>(distinct, 4) * 2 - 1));
}

}  // namespace

ConfigParse<BatchConfig> BatchConfig::Parse(std::string_view text) {
  BatchConfig config;
  bool haveDistinct = false;
  bool haveWhole = false;
  bool haveCache = false;
  std::size_t start = 0;
  for (int field = 0;; ++field) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (field == 0) {
      const auto indices = ParseDecimal(item);
      if (!indices || *indices < 3 || *indices > kMaxBatchIndices || *indices % 3 != 0) {
        return Fail("the batch length must be a multiple of 3 from 3 to 65535");
      }
      config.maxIndices = *indices;
    } else {
      const std::size_t equals = item.find('=');
      const std::string key = Lowercase(item.substr(0, equals));
      // 0 stands for a missing or malformed number; every option refuses it.
      const std::uint32_t value =
          equals == std::string_view::npos ? 0 : ParseDecimal(item.substr(equals + 1)).value_or(0);
      // A repeated option fails its "not yet" test and falls to the last branch, which reports the
      // syntax.
      if (key == "distinct" && !haveDistinct) {
        if (value < 3 || value > kMaxBatchIndices) {
          return Fail("distinct= takes a number of vertices from 3 to 65535");
        }
        config.maxDistinct = value;
        haveDistinct = true;
      } else if (key == "whole" && !haveWhole) {
        if (value < 3 || value > kMaxWholeDrawIndices) {
          return Fail("whole= takes a number of indices from 3 to 16777215");
        }
        config.wholeDrawIndices = value;
        haveWhole = true;
      } else if (key == "cache" && !haveCache && equals != std::string_view::npos) {
        std::string error;
        const std::optional<BatchCacheConfig> cache =
            BatchCacheConfig::Parse(item.substr(equals + 1), error);
        if (!cache) {
          return Fail(error);
        }
        config.cache = *cache;
        haveCache = true;
      } else if (key == "range" && !config.range &&
                 (equals == std::string_view::npos ||
                  Lowercase(item.substr(equals + 1)) == "from0")) {
        config.range = true;
        config.rangeFromZero = equals != std::string_view::npos;
      } else {
        return Fail("expected " + std::string(kSyntax) + ", each option at most once");
      }
    }
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  // Checked after the loop so that range may stand before whole in the text.
  if (config.range && !haveWhole) {
    return Fail("range needs whole=W: it bounds the draws that take it");
  }
  return {config, {}};
}

std::string BatchConfig::Settings() const {
  std::string text = std::to_string(maxIndices);
  if (maxDistinct != 0) {
    text += ",distinct=" + std::to_string(maxDistinct);
  }
  if (wholeDrawIndices != 0) {
    text += ",whole=" + std::to_string(wholeDrawIndices);
  }
  if (cache.policy != BatchCacheConfig::Policy::kAll) {
    text += ",cache=" + cache.Text();
  }
  if (range) {
    text += rangeFromZero ? ",range=from0" : ",range";
  }
  return text;
}

// A batch can't have more distinct vertices than indices, so the smaller limit sizes the table.
BatchReuse::BatchReuse(const BatchConfig& config)
    : config_(config),
      cache_(config.cache),
      slots_(std::size_t{1} << SlotBits(config.maxDistinct != 0
                                            ? std::min(config.maxDistinct, config.maxIndices)
                                            : config.maxIndices)) {}

void BatchReuse::BeginDraw(const DrawShape& shape) {
  const bool shortDraw =
      config_.wholeDrawIndices != 0 && shape.indexCount <= config_.wholeDrawIndices;
  // Worked out in 64 bits, since the range 0 to 4294967295 has 2^32 vertices and would wrap to 0
  // in 32.
  const std::uint64_t rangeVertices = std::uint64_t{shape.highest} - shape.lowest + 1;
  const bool rangeAllowed =
      !config_.rangeFromZero || shape.indexCount <= config_.maxIndices || shape.lowest == 0;
  // A range is taken only if it has no more vertices than the draw has indices: 36 indices over
  // vertices 0 to 23 count 24 at once, but over 0 to 99 the draw is batched normally. An empty
  // draw has no range to count.
  rangeDraw_ = shortDraw && config_.range && rangeAllowed && shape.indexCount != 0 &&
               rangeVertices <= shape.indexCount;
  wholeDraw_ = shortDraw && !config_.range;
  // Makes the next triangle start a batch, so nothing is reused across draws.
  batchOpen_ = false;
  if (rangeDraw_) {
    // The vertices the draw never names are shaded too.
    StartBatch();
    shaded_ += rangeVertices;
  }
}

void BatchReuse::StartBatch() {
  if (++stamp_ == 0) {
    // After 2^32 batches the stamps could repeat; start them afresh.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    stamp_ = 1;
  }
  batchIndices_ = 0;
  batchDistinct_ = 0;
  batchOpen_ = true;
  cache_.Clear();
  ++batches_;
}

// Bit i of the result is set when corner i is shaded. BeginDraw must have been called for the draw
// first.
unsigned BatchReuse::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  const std::uint32_t corners[3] = {a, b, c};
  if (rangeDraw_) {
    // Counted at the start of the draw; each vertex is worked out on its first corner.
    unsigned firstSeen = 0;
    for (int i = 0; i < 3; ++i) {
      if (!Seen(corners[i])) {
        Insert(corners[i]);
        firstSeen |= 1u << i;
      }
    }
    batchIndices_ += 3;
    return firstSeen;
  }
  if (!batchOpen_) {
    StartBatch();
  } else if (!wholeDraw_) {
    std::uint32_t fresh = 0;
    for (int i = 0; i < 3 && config_.maxDistinct != 0; ++i) {
      // A corner repeated within the triangle is one vertex. Counting it twice could close the
      // batch too early.
      const bool repeat =
          (i > 0 && corners[i] == corners[0]) || (i > 1 && corners[i] == corners[1]);
      fresh += !repeat && !Seen(corners[i]);
    }
    // A triangle is never split: if it doesn't fit, it goes whole into a new batch. With a limit
    // of 64 distinct vertices, a batch holding 63 takes a triangle with one new vertex but not one
    // with two.
    if (batchIndices_ + 3 > config_.maxIndices ||
        (config_.maxDistinct != 0 && batchDistinct_ + fresh > config_.maxDistinct)) {
      StartBatch();
    }
  }
  unsigned shadedMask = 0;
  if (cache_.Limited()) {
    // The batch's distinct vertices are still counted for its limit.
    const bool countDistinct = config_.maxDistinct != 0 && !wholeDraw_;
    for (int i = 0; i < 3; ++i) {
      if (countDistinct && !Seen(corners[i])) {
        Insert(corners[i]);
      }
      // The cache alone decides here, so a vertex it has dropped is shaded again within the same
      // batch.
      if (!cache_.Access(corners[i])) {
        shadedMask |= 1u << i;
        ++shaded_;
      }
    }
    batchIndices_ += 3;
    return shadedMask;
  }
  // Inserting before looking at the next corner makes (5, 5, 6) shade vertex 5 once, giving mask
  // 101 in binary.
  for (int i = 0; i < 3; ++i) {
    if (!Seen(corners[i])) {
      Insert(corners[i]);
      shadedMask |= 1u << i;
      ++shaded_;
    }
  }
  batchIndices_ += 3;
  return shadedMask;
}

// Probes from the hashed slot to the first one without the current stamp. That ends the search
// correctly because entries aren't removed during a batch, and it ends at all because half the
// table stays free. With 128 slots, vertices 1 and 129 both hash to 49, so the later one goes to
// 50.
bool BatchReuse::Seen(std::uint32_t index) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = (index * 2654435761u) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot].stamp != stamp_) {
      return false;
    }
    if (slots_[slot].index == index) {
      return true;
    }
  }
}

// The vertex must not be in the table yet, or it would be counted twice; callers ask Seen first.
void BatchReuse::Insert(std::uint32_t index) {
  // Grows before a slot is chosen, because the mask changes with the size. Whole and range draws
  // can get here, as the batch limits that sized the table don't hold for them.
  if ((batchDistinct_ + 1) * 2 > slots_.size()) {
    Grow();
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = (index * 2654435761u) & mask;
  while (slots_[slot].stamp == stamp_) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = {index, stamp_};
  ++batchDistinct_;
}

// Doubling keeps the size a power of two, as the masks need. Entries are placed anew because their
// slots depend on the mask, and those of earlier batches are dropped.
void BatchReuse::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& entry : old) {
    if (entry.stamp != stamp_) {
      continue;
    }
    std::size_t slot = (entry.index * 2654435761u) & mask;
    while (slots_[slot].stamp == stamp_) {
      slot = (slot + 1) & mask;
    }
    slots_[slot] = entry;
  }
}

}  // namespace ardentis::reuse
