#pragma once

// A measured adapter's vertex reuse, read back from the JSON document `ardentis --json`
// wrote, so that the software adapter and vcachesim can stand in for that adapter. The
// document's counted analysis gives a model per index-buffer layout
// (counted.layouts.own.model, counted.layouts.shared.model); a document from before layouts
// were measured gives counted.model, taken for both.
//
// The file is the user's: it may be large, a FIFO with no writer, a device, not JSON, or
// JSON from another program. Reading it never blocks and never takes more than
// kMaxReuseProfileBytes; everything that keeps it from being a profile is a ReuseProfileError
// naming the file, the member and what is wrong.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reuse/IndexLayout.h"
#include "reuse/LayoutReuse.h"
#include "reuse/ReuseModel.h"

namespace ardentis::d3d8 {

// A document of a run measures a few kilobytes; this leaves room for long mesh tables.
inline constexpr std::uint64_t kMaxReuseProfileBytes = std::uint64_t{4} << 20;

using ProfileLayout = reuse::IndexLayout;

struct ReuseProfile {
  reuse::SingleLayoutModel own;     // a draw that ends at its index buffer's last index
  reuse::SingleLayoutModel shared;  // a draw whose index buffer goes on past it

  // The model of one layout.
  reuse::ReuseModel ModelFor(ProfileLayout layout) const;
  // Both layouts as one model: "own=A;shared=B", or the one model both have.
  reuse::ReuseModel Model() const;
};

// What() is "PATH: REASON", the path as given; Reason() alone names the member at fault.
class ReuseProfileError : public std::runtime_error {
 public:
  ReuseProfileError(std::string path, std::string reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// Reads the regular file `path` (a FIFO, a device or a folder is refused before a byte is
// read) and gives its profile; throws ReuseProfileError.
ReuseProfile ReadReuseProfile(const std::string& path);

// The profile in `document`, the text of the file `path` (named in errors only).
ReuseProfile ParseReuseProfile(std::string_view document, const std::string& path);

}  // namespace ardentis::d3d8
