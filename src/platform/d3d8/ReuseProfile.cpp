/*
 * Reads a JSON document and extracts one reuse model for each index-buffer layout.
 * ReadReuseProfile fetches the text under a size limit and passes it to ParseReuseProfile, which
 * walks from the root to the counted object and then either to both layout entries or to the
 * single older model. Each step looks a member up, checks its type and ends in Fail if it does not
 * fit, so later steps can rely on what earlier ones returned.
 */
#include "platform/d3d8/ReuseProfile.h"

#include <nlohmann/json.hpp>

#include <type_traits>
#include <utility>
#include <variant>

#include "common/EchoedValue.h"
#include "platform/win/FileReader.h"

namespace ardentis::d3d8 {

namespace {

using Json = nlohmann::json;

// Far deeper than the document's own members; keeps a file of nothing but brackets from
// building millions of nested values.
constexpr int kMaxJsonDepth = 64;

// Thrown out of the parser's callback. It does not derive from Json::exception, so the two catch
// clauses can tell excessive depth from a syntax error.
struct TooDeep {};

// Being noreturn, it lets the callers use a found member straight after the check that would have
// ended here.
[[noreturn]] void Fail(const std::string& path, std::string reason) {
  throw ReuseProfileError(path, std::move(reason));
}

// The two variants are different types, so the held config is taken out and wrapped again in the
// wider one.
reuse::ReuseModel AsReuseModel(const reuse::SingleLayoutModel& model) {
  return std::visit([](const auto& config) { return reuse::ReuseModel(config); }, model);
}

// `where`'s text as a model: a layout's own when `single`, or either kind. Returns the
// per-layout form.
reuse::LayoutConfig ModelAt(const std::string& path, const Json& parent, const char* key,
                            const std::string& where, bool single) {
  const auto found = parent.find(key);
  if (found == parent.end()) {
    Fail(path, where + " is missing");
  }
  // Null is told apart from a missing member: the measurement ran but gave no model, and its own
  // reason is added when the document has one as text.
  if (found->is_null()) {
    std::string reason = where + " is null: the measurement found no model";
    const auto why = parent.find("unavailable_reason");
    if (why != parent.end() && why->is_string()) {
      reason += " (" + EchoedValue(why->get<std::string>()) + ")";
    }
    Fail(path, reason);
  }
  if (!found->is_string()) {
    Fail(path, where + " is not text");
  }
  const std::string text = found->get<std::string>();
  const reuse::ReuseModelParse parse = reuse::ParseReuseModel(text);
  const std::string quoted = where + " '" + EchoedValue(text) + "'";
  if (!parse.model) {
    Fail(path, quoted + ": " + parse.error);
  }
  if (const auto* layouts = std::get_if<reuse::LayoutConfig>(&*parse.model)) {
    // An entry under counted.layouts already stands for one layout, so a text that names a model
    // for each layout is refused there.
    if (single) {
      Fail(path, quoted + ": a model per layout, where one layout's model belongs");
    }
    return *layouts;
  }
  const reuse::SingleLayoutModel model = std::visit(
      [](const auto& config) -> reuse::SingleLayoutModel {
        // The visitor has to compile for every alternative, including LayoutConfig, which cannot
        // convert to a single-layout model itself; the branch is there for the types and is not
        // reached at run time.
        if constexpr (std::is_same_v<std::decay_t<decltype(config)>, reuse::LayoutConfig>) {
          return config.own;  // handled above
        } else {
          return config;
        }
      },
      *parse.model);
  // A text with one model stands for both layouts.
  return reuse::LayoutConfig{model, model};
}

// Gives a reference into parent, so the parsed root must outlive its use.
const Json& ObjectAt(const std::string& path, const Json& parent, const char* key,
                     const std::string& where) {
  const auto found = parent.find(key);
  if (found == parent.end()) {
    Fail(path, where + " is missing");
  }
  if (!found->is_object()) {
    Fail(path, where + " is not an object");
  }
  return *found;
}

}  // namespace

reuse::ReuseModel ReuseProfile::ModelFor(ProfileLayout layout) const {
  return AsReuseModel(layout == ProfileLayout::Own ? own : shared);
}

reuse::ReuseModel ReuseProfile::Model() const {
  // Equal models collapse into one, so the result holds a LayoutConfig only when the layouts
  // really differ.
  if (own == shared) {
    return AsReuseModel(own);
  }
  return reuse::LayoutConfig{own, shared};
}

// The base class is initialised first, so its message is built before path and reason are moved
// from.
ReuseProfileError::ReuseProfileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

ReuseProfile ReadReuseProfile(const std::string& path) {
  std::string text;
  try {
    // A regular file only: a FIFO or a device could keep the reader waiting for ever.
    const platform::FileReader file = platform::FileReader::Open(path);
    text = file.ReadAll(kMaxReuseProfileBytes);
  } catch (const platform::FileReadError& error) {
    Fail(path, error.Reason());
  }
  return ParseReuseProfile(text, path);
}

ReuseProfile ParseReuseProfile(std::string_view document, const std::string& path) {
  Json root;
  try {
    // The callback returns true to keep each value; it serves only to watch the depth while the
    // tree is being built, so parsing stops at the first value nested too deep.
    root = Json::parse(document.begin(), document.end(), [](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxJsonDepth) {
        throw TooDeep{};
      }
      return true;
    });
  } catch (const TooDeep&) {
    Fail(path, "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  } catch (const Json::exception& error) {
    // A syntax error, and also a number too large for a double (out_of_range).
    const std::string why = error.what();
    // The library's messages start with a bracketed identifier such as
    // [json.exception.parse_error.101]; the text after it is what a reader needs.
    const std::size_t bracket = why.find("] ");
    Fail(path, "it is not JSON: " +
                   EchoedValue(bracket == std::string::npos ? why : why.substr(bracket + 2), 256));
  }
  if (!root.is_object()) {
    Fail(path, "it is not an Ardentis JSON document: its JSON is not an object");
  }
  if (!root.contains("counted")) {
    Fail(path, "it is not an Ardentis JSON document: it has no counted analysis");
  }
  const Json& counted = ObjectAt(path, root, "counted", "counted");
  const auto layouts = counted.find("layouts");
  // A null layouts member is treated like an absent one and falls back to counted.model, where
  // either kind of model is accepted.
  if (layouts == counted.end() || layouts->is_null()) {
    // A document from before layouts were told apart.
    const reuse::LayoutConfig both = ModelAt(path, counted, "model", "counted.model", false);
    return ReuseProfile{both.own, both.shared};
  }
  if (!layouts->is_object()) {
    Fail(path, "counted.layouts is not an object");
  }
  ReuseProfile profile;
  // Both layouts are required: if either entry is missing, the whole profile is refused rather
  // than half filled.
  for (const ProfileLayout layout : {ProfileLayout::Own, ProfileLayout::Shared}) {
    const std::string name(reuse::IndexLayoutName(layout));
    const std::string where = "counted.layouts." + name;
    const Json& entry = ObjectAt(path, *layouts, name.c_str(), where);
    // With single set, ModelAt returns the same model on both sides, so taking own is right for
    // the shared layout as well.
    const reuse::SingleLayoutModel model =
        ModelAt(path, entry, "model", where + ".model", true).own;
    (layout == ProfileLayout::Own ? profile.own : profile.shared) = model;
  }
  return profile;
}

}  // namespace ardentis::d3d8
