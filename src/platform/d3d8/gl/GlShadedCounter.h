#pragma once

// The vertices OpenGL's vertex stage really shaded, counted with a pipeline-statistics query
// where the driver has one. Counting runs in one query from the first draw after the last
// reading; the count is taken at the next reading (Present, or a look at the statistics), so
// that no draw waits for it.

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

  // Before a draw: the draw is counted.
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
  mutable bool open_ = false;
  mutable bool pending_ = false;      // ended, its count not yet taken
  mutable std::uint64_t shaded_ = 0;  // vertices the counted draws shaded
};

}  // namespace ardentis::d3d8::gl
