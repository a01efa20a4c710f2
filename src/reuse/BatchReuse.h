#pragma once

// Batch reuse, the way current GPUs reuse shaded vertices: a draw's index stream is cut, in
// order, into batches of whole triangles; inside a batch each distinct vertex is shaded once,
// and nothing is reused across batches or draws.
//
// A batch takes the next triangle while it stays within `maxIndices` indices and, when
// `maxDistinct` is set, within that many distinct vertices (counted whatever the cache
// reuses). A draw of at most `wholeDrawIndices` indices (when set) is one batch, whatever its
// length; with `range`, instead, such a draw whose index range [lowest, highest] holds no more
// vertices than the draw has indices shades every vertex of that range once, and any other
// draw is cut into batches as usual; with `range=from0`, a draw longer than `maxIndices` takes
// that path only when its lowest index is 0 (as llvmpipe does).
//
// With a `cache`, a vertex already shaded in the batch (or in the draw reused whole) is reused
// only while that cache still holds it; the cache is emptied when a batch starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reuse/BatchCache.h"
#include "reuse/DrawShape.h"
#include "reuse/SettingText.h"

namespace ardentis::reuse {

class BatchReuse;

struct BatchConfig {
  using Model = BatchReuse;
  static constexpr std::string_view kName = "batch";
  static constexpr std::string_view kSyntax =
      "batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]]";
  static constexpr std::uint32_t kMaxBatchIndices = 65535;
  static constexpr std::uint32_t kMaxWholeDrawIndices = 16777215;

  BatchConfig() = default;
  BatchConfig(std::uint32_t indices, std::uint32_t distinct = 0, std::uint32_t whole = 0,
              BatchCacheConfig batchCache = {}, bool rangePath = false,
              bool rangeOnlyFromZero = false)
      : maxIndices(indices),
        maxDistinct(distinct),
        wholeDrawIndices(whole),
        cache(batchCache),
        range(rangePath),
        rangeFromZero(rangeOnlyFromZero) {}

  std::uint32_t maxIndices = 96;       // a multiple of 3, from 3 to kMaxBatchIndices
  std::uint32_t maxDistinct = 0;       // 0: no limit; else from 3 to kMaxBatchIndices
  std::uint32_t wholeDrawIndices = 0;  // 0: none; else from 3 to kMaxWholeDrawIndices
  BatchCacheConfig cache;              // kAll: every vertex shaded in the batch is reused
  bool range = false;                  // needs wholeDrawIndices
  bool rangeFromZero = false;          // with range: past maxIndices only from index 0

  // Reads what follows "batch:" (see kSyntax); option names ignore case and come in any
  // order, each at most once. Settings() writes it back.
  static ConfigParse<BatchConfig> Parse(std::string_view settings);
  std::string Settings() const;

  friend bool operator==(const BatchConfig&, const BatchConfig&) = default;
};

// The model, fed a draw at a time, a triangle at a time.
class BatchReuse {
 public:
  explicit BatchReuse(const BatchConfig& config);

  const BatchConfig& Config() const { return config_; }

  // Starts a draw: a new batch, covering the whole draw when the draw is short enough to be
  // reused whole; on the range path the whole range counts as shaded at once.
  void BeginDraw(const DrawShape& shape);

  // One triangle of the draw: bit i of the result is set when corner i is shaded (its vertex
  // is new to the batch), clear when it is reused.
  unsigned Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);

  std::uint64_t Shaded() const { return shaded_; }
  std::uint64_t Batches() const { return batches_; }

  // Draws longer than this are all cut alike, whatever their length.
  std::size_t DrawLengthHorizon() const { return config_.wholeDrawIndices; }

 private:
  void StartBatch();
  bool Seen(std::uint32_t index) const;
  void Insert(std::uint32_t index);
  void Grow();

  BatchConfig config_;
  BatchCache cache_;
  bool wholeDraw_ = false;
  bool rangeDraw_ = false;
  bool batchOpen_ = false;  // the draw's first triangle opens its first batch
  std::uint32_t batchIndices_ = 0;
  std::uint32_t batchDistinct_ = 0;
  std::uint64_t shaded_ = 0;
  std::uint64_t batches_ = 0;
  // The batch's distinct vertices: an open-addressing set whose slots are stamped with the
  // batch they belong to, so starting a batch costs nothing per slot.
  struct Slot {
    std::uint32_t index = 0;
    std::uint32_t stamp = 0;
  };
  std::vector<Slot> slots_;
  std::uint32_t stamp_ = 0;
};

}  // namespace ardentis::reuse
