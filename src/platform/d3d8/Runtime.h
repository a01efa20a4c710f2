#pragma once

// The runtime behind Direct3DCreate8: which adapters it offers and which reuse model the
// software device runs, from the environment or, in tests, from a configuration given
// directly.
//
//   ARDENTIS_ADAPTERS        comma-separated `gl` and `software`, in the order offered;
//                            default (also when empty) "gl,software"; "none" offers no
//                            adapter.
//   ARDENTIS_SOFTWARE_VCACHE `fifo:N` or `lru:N` (N from 1 to 256), `none`, or the batch
//                            model
//                            `batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]]`;
//                            a model per layout `own=MODEL;shared=MODEL`, or
//                            `profile:FILE.json`, the profile of an adapter measured into that
//                            JSON document (ReuseProfile.h); in any letter case but FILE's;
//                            default "fifo:16". Any other value, or a file that holds no
//                            profile, leaves the software device out.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "reuse/ReuseModel.h"

namespace ardentis::d3d8 {

enum class AdapterKind { Gl, Software };

// False with a message for text that is not a valid list; nullptr gives the default.
// Unknown names are an error; a name may be given more than once (one adapter each time).
bool ParseAdapterList(const char* text, std::vector<AdapterKind>& adapters, std::string& error);
// The software device's caches report their size to the program, which takes 1 to 256 entries.
inline constexpr std::uint32_t kMaxSoftwareCacheSize = 256;
inline constexpr reuse::FifoConfig kDefaultSoftwareVertexCache{16};

// False with a message for text that is not a valid setting; nullptr gives the default. The
// text is a reuse model's (reuse/ReuseModel.h), trimmed, in any letter case, its caches of at
// most kMaxSoftwareCacheSize entries; or "profile:" and a JSON document's name, read here.
bool ParseVertexCacheSetting(const char* text, reuse::ReuseModel& config, std::string& error);

struct RuntimeConfig {
  std::vector<AdapterKind> adapters{AdapterKind::Gl, AdapterKind::Software};
  // False when the software device is not available: no software adapter, and no REF device
  // type on the other adapters.
  bool softwareAvailable = true;
  reuse::ReuseModel vertexCache = kDefaultSoftwareVertexCache;
};

// Reads both variables; a bad value is reported on standard error with what was done instead.
RuntimeConfig RuntimeConfigFromEnvironment();

// A Direct3D object over the given configuration, with one reference for the caller.
IDirect3D8* CreateDirect3D(const RuntimeConfig& config);

}  // namespace ardentis::d3d8
