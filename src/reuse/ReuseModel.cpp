/*
 * Turns setting text into a model and back. The name, syntax and parser tables are expanded from
 * the alternatives of ReuseModel in their order, so one index, the variant's own, selects the
 * matching entry in each of them. ParseReuseModel looks for a layout first, then finds the kind by
 * its name and hands the rest of the text to that kind's parser.
 */
#include "reuse/ReuseModel.h"

#include <array>
#include <utility>

namespace ardentis::reuse {

namespace {

constexpr std::size_t kKinds = std::variant_size_v<ReuseModel>;

template <std::size_t... I>
constexpr std::array<std::string_view, kKinds> Names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, ReuseModel>::kName...};
}
template <std::size_t... I>
constexpr std::array<std::string_view, kKinds> Syntaxes(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, ReuseModel>::kSyntax...};
}

constexpr std::array<std::string_view, kKinds> kNames = Names(std::make_index_sequence<kKinds>{});
constexpr std::array<std::string_view, kKinds> kSyntaxes =
    Syntaxes(std::make_index_sequence<kKinds>{});

// The settings of kind `Config` from what followed its name.
template <class Config>
ReuseModelParse ParseAs(std::string_view settings, bool hasColon) {
  ReuseModelParse parse;
  // Set before the settings are read, so that a caller still learns the kind when they turn out to
  // be wrong.
  parse.kind = ModelKind::Of<Config>();
  // A syntax equal to the name marks a kind without settings. The test is on the colon and not on
  // the settings, so "none:" is refused although nothing follows it.
  if (Config::kSyntax == Config::kName && hasColon) {
    parse.error = std::string(Config::kName) + " takes no settings";
    return parse;
  }
  ConfigParse<Config> config = Config::Parse(settings);
  if (config.config) {
    parse.model = std::move(*config.config);
  } else {
    parse.error = std::move(config.error);
  }
  return parse;
}

using KindParser = ReuseModelParse (*)(std::string_view settings, bool hasColon);

template <std::size_t... I>
constexpr std::array<KindParser, kKinds> Parsers(std::index_sequence<I...>) {
  return {&ParseAs<std::variant_alternative_t<I, ReuseModel>>...};
}

constexpr std::array<KindParser, kKinds> kParsers = Parsers(std::make_index_sequence<kKinds>{});

}  // namespace

std::string_view ModelKind::Name() const {
  return kNames[index_];
}

std::string_view ModelKind::Syntax() const {
  return kSyntaxes[index_];
}

ReuseModelParse ParseReuseModel(std::string_view text) {
  // Must come before the split at the colon, since the models inside a layout may hold colons too:
  // "own=lru:24;shared=none" would otherwise give the name "own=lru".
  if (LayoutConfig::Names(text)) {
    ReuseModelParse parse;
    parse.kind = ModelKind::Of<LayoutConfig>();
    ConfigParse<LayoutConfig> layouts = LayoutConfig::Parse(text);
    if (layouts.config) {
      parse.model = std::move(*layouts.config);
    } else {
      parse.error = std::move(layouts.error);
    }
    return parse;
  }
  const std::size_t colon = text.find(':');
  const bool hasColon = colon != std::string_view::npos;
  // Without a colon, substr gets npos as its length and takes the whole text as the name.
  const std::string name = Lowercase(text.substr(0, colon));
  const std::string_view settings = hasColon ? text.substr(colon + 1) : std::string_view();
  for (std::size_t i = 0; i < kKinds; ++i) {
    if (name == kNames[i]) {
      return kParsers[i](settings, hasColon);
    }
  }
  ReuseModelParse parse;
  parse.error = "expected " + ReuseModelSyntaxes();
  return parse;
}

std::string FormatReuseModel(const ReuseModel& model) {
  return std::visit(
      [](const auto& config) {
        // Such a kind writes its own names into Settings, so a "kName:" in front would make text
        // that does not read back.
        if constexpr (requires { std::decay_t<decltype(config)>::kWholeText; }) {
          return config.Settings();
        }
        const std::string settings = config.Settings();
        std::string text(config.kName);
        // Empty settings leave out the colon too, giving "none", because ParseAs would refuse
        // "none:".
        return settings.empty() ? text : text + ":" + settings;
      },
      model);
}

std::string ReuseModelSyntaxes() {
  std::string text;
  for (std::size_t i = 0; i < kKinds; ++i) {
    // With five kinds, index 0 gets no separator, 1 to 3 get a comma and 4 gets " or ".
    text += i == 0 ? "" : i + 1 == kKinds ? " or " : ", ";
    text += kSyntaxes[i];
  }
  return text;
}

}  // namespace ardentis::reuse
