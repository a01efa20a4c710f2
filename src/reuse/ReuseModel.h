#pragma once

// The reuse models by their settings, and their setting text: "none", "fifo:16", "lru:24",
// "batch:1023,whole=4095". The variant below is the one list of kinds; everything that
// parses, writes, names or runs a model goes through it, so a model added to it is known
// everywhere at once.
//
// A kind is a settings type in the model's own header, with
//   Model       the model class, built from the settings (see ModelRun.h for what it offers)
//   kName       the name before the ':' in the setting text
//   kSyntax     the text as users write it; just kName for a kind without settings
//   Parse       reads what follows the ':' (static, returns ConfigParse)
//   Settings()  writes it back, so that Parse(Settings()) gives the same settings
//   kWholeText  (optional, true) Parse and Settings take the whole text, not what follows
//               "kName:"
//   ==          settings compare by value

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "reuse/BatchReuse.h"
#include "reuse/FifoCache.h"
#include "reuse/LayoutReuse.h"
#include "reuse/LruCache.h"
#include "reuse/NoReuse.h"

namespace ardentis::reuse {

using ReuseModel = std::variant<NoReuseConfig, FifoConfig, LruConfig, BatchConfig, LayoutConfig>;

// A kind of model, without its settings.
class ModelKind {
 public:
  template <class Config>
  static constexpr ModelKind Of() {
    return ModelKind(ReuseModel(std::in_place_type<Config>).index());
  }
  static ModelKind Of(const ReuseModel& model) { return ModelKind(model.index()); }

  std::string_view Name() const;    // "fifo"
  std::string_view Syntax() const;  // "fifo:N"

  friend bool operator==(ModelKind, ModelKind) = default;

 private:
  explicit constexpr ModelKind(std::size_t index) : index_(index) {}

  std::size_t index_;
};

struct ReuseModelParse {
  std::optional<ReuseModel> model;
  std::optional<ModelKind> kind;  // the kind named, even when its settings are wrong
  std::string error;              // what is wrong, when model is empty
};

// "KIND" or "KIND:SETTINGS", the kind's name in any letter case, or "own=MODEL;shared=MODEL".
ReuseModelParse ParseReuseModel(std::string_view text);

// The text ParseReuseModel reads back as `model`.
std::string FormatReuseModel(const ReuseModel& model);

// Every kind's syntax, for messages: "none, fifo:N, lru:N or
// batch:B[,distinct=D][,whole=W][,cache=fifo:M|lru:M|direct:M][,range[=from0]]".
std::string ReuseModelSyntaxes();

}  // namespace ardentis::reuse
