#pragma once

// The vertices OpenGL's vertex stage really shaded, counted with a pipeline-statistics query
// where the driver has one, and only while counting is on: the draws of a timed frame run
// under no query, and nothing waits for a count there. While counting is on, one query runs
// from the first draw after the last reading; the count is taken at the next reading (a look
// at the statistics, Present, or counting turned off), which waits for the draws it counted.

#include <cstdint>

#include "platform/d3d8/gl/EglContext.h"
#include "platform/d3d8/gl/GlFunctions.h"

namespace ardentis::d3d8::gl {

class GlShadedCounter {
 public:
  explicit GlShadedCounter(const GlContext& context) : context_(context) {}

  // Makes the query when the driver counts; the context must be current.
  void Create(bool pipelineStatistics);
  // Ends and deletes the query; the context must be current.
  void Destroy();

  // Whether the driver counts.
  bool Available() const { return query_ != 0; }
  bool Counting() const { return counting_; }
  // Counting on or off (off, what was counted so far is taken first); false when the driver
  // does not count.
  bool SetCounting(bool on);

  // Before a draw: the draw is counted while counting is on.
  void Start();
  // After the frame's last draw.
  void End() const;
  // Adds what the ended query counted (it makes the context current itself).
  void Collect() const;

  std::uint64_t Shaded() const { return shaded_; }
  void Reset() { shaded_ = 0; }

 private:
  const GlContext& context_;
  GLuint query_ = 0;
  bool counting_ = false;
  mutable bool open_ = false;
  mutable bool pending_ = false;      // ended, its count not yet taken
  mutable std::uint64_t shaded_ = 0;  // vertices the counted draws shaded
};

}  // namespace ardentis::d3d8::gl
