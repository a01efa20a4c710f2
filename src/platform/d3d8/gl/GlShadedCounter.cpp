/*
 * Counts shaded vertices by running one query across many draws. Start opens it if none is open,
 * End closes it and marks its count as pending, and Collect closes it if needed, reads the count
 * and adds it to the running total.
 */
#include "platform/d3d8/gl/GlShadedCounter.h"

namespace ardentis::d3d8::gl {

void GlShadedCounter::Create(bool pipelineStatistics) {
  if (pipelineStatistics) {
    context_.gl().GenQueries(1, &query_);
  }
}

void GlShadedCounter::Destroy() {
  counting_ = false;
  const GlFunctions& gl = context_.gl();
  if (open_) {
    gl.EndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
    open_ = false;
  }
  if (query_ != 0) {
    gl.DeleteQueries(1, &query_);
    query_ = 0;
  }
}

bool GlShadedCounter::SetCounting(bool on) {
  if (query_ == 0) {
    return false;
  }
  if (!on) {
    Collect();
  }
  counting_ = on;
  return true;
}

void GlShadedCounter::Start() {
  if (!counting_) {
    return;
  }
  // Beginning the query again would discard a count not yet taken.
  if (pending_) {
    Collect();
  }
  if (!open_) {
    context_.gl().BeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, query_);
    open_ = true;
  }
}

void GlShadedCounter::End() const {
  if (open_) {
    context_.gl().EndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
    open_ = false;
    pending_ = true;
  }
}

void GlShadedCounter::Collect() const {
  // Nothing to take, or no context: the flags stay, so a later call can still collect.
  if ((!open_ && !pending_) || !context_.MakeCurrent()) {
    return;
  }
  const GlFunctions& gl = context_.gl();
  End();
  pending_ = false;
  if (gl.GetQueryObjectui64v != nullptr) {
    GLuint64 count = 0;
    gl.GetQueryObjectui64v(query_, GL_QUERY_RESULT, &count);
    shaded_ += count;
  } else {
    GLuint count = 0;
    gl.GetQueryObjectuiv(query_, GL_QUERY_RESULT, &count);
    shaded_ += count;
  }
}

}  // namespace ardentis::d3d8::gl
