/*
 * Turns a finished detection into the text of one JSON document. ReuseJsonText builds the whole
 * tree in one expression from the report data, the reuse record, the origin and the mesh counts,
 * and the helpers above it each turn one part into a json value. They share the rule that a value
 * which does not apply becomes null while its key stays, so a reader finds the same keys in every
 * document. The three-argument overload first collects the origin (version, time, clock, host) and
 * then calls the other one. The record is only read, but the settings are taken from the program
 * at the time of the call.
 */
#include "results/ReuseJson.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "analysis/CountedAnalysis.h"
#include "analysis/ReusePrediction.h"
#include "analysis/Validation.h"
#include "detect/Settings.h"
#include "platform/win/Clock.h"
#include "reuse/CanonicalModel.h"

#ifndef ARDENTIS_VERSION
// Used when the build defines no version, so that the generator entry still has a text.
#define ARDENTIS_VERSION "0"
#endif

using ardentis::analysis::CachePolicy;
using ardentis::analysis::CountedReuse;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::ReuseRecord;
using ardentis::analysis::TimedReuse;
// Members keep the order they are written in: the documented order, and number keys in
// numeric order, as a reader of the file expects them.
using json = nlohmann::ordered_json;

namespace {

// A 32-bit float as the double of its shortest decimal text, so that 0.1f reads 0.1.
double Float(float value) {
  // Infinities and NaN have no JSON number, so they skip the text conversion; the library writes
  // null for them.
  if (!std::isfinite(value)) {
    return static_cast<double>(value);  // written as null
  }
  char text[32];
  // Widening 0.1f directly would give 0.10000000149011612. The shortest text that reads back as
  // the same float is "0.1", and parsing that as a double gives the number a reader expects.
  // to_chars adds no NUL, hence the string built from text to end before strtod.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::strtod(std::string(text, end).c_str(), nullptr)
                              : static_cast<double>(value);
}

// An empty map is an experiment that did not run.
template <class Map>
json NumberKeyed(const Map& map) {
  if (map.empty()) {
    return nullptr;
  }
  // Made an object explicitly, since a default json is null. Keys are added in the map's own
  // order, which ordered_json keeps.
  json object = json::object();
  for (const auto& [key, value] : map) {
    // Rates go through Float to get their short decimal form; counts are integers and are stored
    // exactly as they are.
    if constexpr (std::is_floating_point_v<std::decay_t<decltype(value)>>) {
      object[std::to_string(key)] = Float(static_cast<float>(value));
    } else {
      object[std::to_string(key)] = value;
    }
  }
  return object;
}

// An absent optional is written as null, which keeps it apart from a value of 0 or false that was
// really measured.
template <class T>
json OrNull(const std::optional<T>& value) {
  return value.has_value() ? json(*value) : json(nullptr);
}

// A PCI id; 0 is an adapter that is no PCI device.
json IdOrNull(DWORD id) {
  return id != 0 ? json(id) : json(nullptr);
}

// A driver's own name, or null where it gave none.
template <std::size_t Size>
json TextOrNull(const char (&text)[Size]) {
  const std::string_view value = IdentifierText(text);
  return value.empty() ? json(nullptr) : json(std::string(value));
}

json Host(const ardentis::platform::HostInfo& host) {
  return {{"kernel", OrNull(host.kernel)},
          {"machine", OrNull(host.machine)},
          {"cpu", OrNull(host.cpuModel)}};
}

// "other" stands for a cache whose policy was not recognised. A caller that wants null for a
// missing policy has to test for it first, as Timed does and Counted does not.
std::string PolicyText(std::optional<CachePolicy> policy) {
  return policy.has_value() ? std::string(policy->Name()) : "other";
}

const char* KindText(ReuseKind kind) {
  switch (kind) {
    case ReuseKind::Cache:
      return "cache";
    case ReuseKind::Batch:
      return "batch";
    case ReuseKind::None:
      return "none";
    // Leaves the switch for the return below, which also gives a value outside the enumeration a
    // text.
    case ReuseKind::Unavailable:
      break;
  }
  return "unavailable";
}

json Timed(const TimedReuse& timed) {
  json strategyRates = nullptr;
  // The three rates are told apart by position alone: LRU stream, FIFO stream, probe. With another
  // number of entries the positions mean nothing, so the whole member stays null.
  if (timed.strategyRates.size() == 3) {
    strategyRates = {{"simul_lru", Float(static_cast<float>(timed.strategyRates[0]))},
                     {"simul_fifo", Float(static_cast<float>(timed.strategyRates[1]))},
                     {"probe", Float(static_cast<float>(timed.strategyRates[2]))}};
  }
  return {{"rates", NumberKeyed(timed.rates)},
          {"size", timed.size},
          {"strategy", timed.strategy.has_value() ? json(PolicyText(*timed.strategy)) : json()},
          {"strategy_rates", strategyRates},
          {"threshold", Float(static_cast<float>(timed.threshold))}};
}

// One of the two members is null and the other is set: a layout with a model has no reason, and
// one without a model gets its recorded reason, or "not counted" when that is empty.
json Layout(const ardentis::analysis::CountedLayout& layout) {
  if (layout.model.has_value()) {
    return {{"model", ardentis::reuse::FormatCanonicalReuseModel(*layout.model)},
            {"unavailable_reason", nullptr}};
  }
  return {{"model", nullptr},
          {"unavailable_reason",
           layout.unavailableReason.empty() ? "not counted" : layout.unavailableReason}};
}

// The validation draws; an empty list where none was made (max_error is then null).
json Validation(const CountedReuse& counted) {
  // Without array() a record that has no draws would be written as null instead of an empty list.
  json draws = json::array();
  for (const ardentis::analysis::ValidationDraw& draw : counted.validation) {
    draws.push_back({{"mesh", draw.mesh},
                     {"layout", ardentis::analysis::IndexLayoutName(draw.layout)},
                     {"indices", draw.indices},
                     {"shaded", draw.shaded},
                     {"predicted", draw.predicted}});
  }
  return draws;
}

// Writes every member whatever the kind is. The cache size and policy are given only for kind
// "cache"; for a batch or no reuse they are null, whatever the record's fields hold, so a reader
// can't mistake a leftover value for a result.
json Counted(const CountedReuse& counted) {
  const bool cache = counted.kind == ReuseKind::Cache;
  // The model text a program reads back (vcachesim --policy, ARDENTIS_SOFTWARE_VCACHE).
  const std::optional<ardentis::reuse::ReuseModel> model = ardentis::analysis::ModelOf(counted);
  // Stays null unless the record has the strategy counts; the three are present or absent
  // together.
  json strategyCounts = nullptr;
  if (const auto& s = counted.strategyCounts; s.has_value()) {
    strategyCounts = {{"measured", s->measured}, {"fifo", s->fifo}, {"lru", s->lru}};
  }
  return {{"available", counted.kind != ReuseKind::Unavailable},
          {"fan", NumberKeyed(counted.fan)},
          {"staircase", NumberKeyed(counted.staircase)},
          {"distinct_probe", NumberKeyed(counted.distinctProbe)},
          {"kind", KindText(counted.kind)},
          {"cache_size", cache ? json(counted.cacheSize) : json()},
          {"policy", cache ? json(PolicyText(counted.policy)) : json()},
          {"strategy_counts", strategyCounts},
          {"batch_indices", OrNull(counted.batchIndices)},
          {"batch_distinct", OrNull(counted.batchDistinct)},
          {"whole_draw_indices", OrNull(counted.wholeDrawIndices)},
          {"model", model ? json(ardentis::reuse::FormatCanonicalReuseModel(*model)) : json()},
          {"layouts", {{"own", Layout(counted.own)}, {"shared", Layout(counted.shared)}}},
          {"agrees_with_timing", OrNull(counted.agreesWithTiming)},
          {"description", ardentis::analysis::DescribeProfile(counted)},
          {"unavailable_reason",
           counted.kind == ReuseKind::Unavailable ? json(counted.unavailableReason) : json()},
          {"validation", Validation(counted)},
          {"max_error", OrNull(counted.maxError)}};
}

// Each count is optional by itself, so a mesh can have a shaded count and still show null for the
// predicted or tuned one.
json MeshLayout(const ardentis::analysis::MeshLayoutCounts& counts) {
  return {{"shaded", OrNull(counts.shaded)},
          {"predicted", OrNull(counts.predicted)},
          {"tuned", OrNull(counts.tuned)}};
}

// One object per mesh in the order given. An empty span, the default argument of ReuseJsonText,
// gives an empty list and not null.
json Meshes(std::span<const ardentis::analysis::MeshCounts> meshes) {
  json list = json::array();
  for (const ardentis::analysis::MeshCounts& mesh : meshes) {
    list.push_back(
        {{"file", mesh.file},
         {"mesh", mesh.mesh},
         {"name", mesh.name},
         {"triangles", mesh.triangles},
         {"indices", mesh.indices},
         {"distinct", mesh.distinct},
         {"layouts", {{"own", MeshLayout(mesh.own)}, {"shared", MeshLayout(mesh.shared)}}}});
  }
  return list;
}

}  // namespace

TReuseJsonOrigin CurrentReuseJsonOrigin() {
  TReuseJsonOrigin origin;
  origin.GeneratorVersion = ARDENTIS_VERSION;
  origin.Created = std::chrono::system_clock::now();
  // Tells a reader whether the rates were measured in real time; Created above comes from the
  // system clock in either case.
  origin.ModeledClock = ardentis::platform::ProcessClockIsVirtual();
  origin.Host = ardentis::platform::ProbeHost();
  return origin;
}

std::string Rfc3339Utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past where a cast would round towards zero, so times before 1970 work
  // too. Half a second before the epoch becomes second -1, its day becomes -1, and the difference
  // is 86399 seconds: 1969-12-31T23:59:59Z.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> clock(seconds - day);
  char text[32];
  // system_clock counts in UTC, so the "Z" is right without a time zone conversion. A four-digit
  // year takes 20 characters, well within the buffer.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string ReuseJsonText(const TReportData& report, const ReuseRecord& record,
                          const TReuseJsonOrigin& origin,
                          std::span<const ardentis::analysis::MeshCounts> meshes) {
  const D3DADAPTER_IDENTIFIER8& id = report.AdapterIdentifier;
  // When the driver did not answer the query, its answer holds no information. The flag therefore
  // guards present, size and strip_restart below, which become null instead of a zero that would
  // look like an answer.
  const bool supported = report.DriverCacheInfoValid;
  const D3DDEVINFO_VCACHE& info = report.DriverCacheInfo;
  // In these nested braces a list whose elements are all pairs starting with a string becomes an
  // object. An element of another form would turn its list into an array, so keep each member a
  // key and a value.
  const json document = {
      {"schema_version", kReuseJsonSchemaVersion},
      {"generator", {{"name", "ardentis"}, {"version", origin.GeneratorVersion}}},
      {"created", Rfc3339Utc(origin.Created)},
      {"clock", origin.ModeledClock ? "modeled" : "real"},
      {"host", Host(origin.Host)},
      {"adapter",
       {{"description", std::string(IdentifierText(id.Description))},
        {"driver", std::string(IdentifierText(id.Driver))},
        {"driver_version", DriverVersionText(id.DriverVersion)},
        {"vendor_id", IdOrNull(id.VendorId)},
        {"device_id", IdOrNull(id.DeviceId)},
        {"vendor", TextOrNull(report.DriverVendor)},
        {"renderer", TextOrNull(report.DriverRenderer)}}},
      {"driver_report",
       {{"supported", supported},
        {"present", supported ? json(info.OptMethod == 1) : json()},
        {"size", supported ? json(info.CacheSize) : json()},
        {"strip_restart", supported ? json(info.MagicNumber) : json()}}},
      {"settings",
       {{"intro",
         {{"num_vertices", NumVertices},
          {"start_distance", Float(StartDistance)},
          {"time", Float(IntroTime)}}},
        {"adjust", {{"every_n_frames", AdjustEveryNFrames}, {"desired_fps", Float(DesiredFPS)}}},
        {"test",
         {{"distance", Float(TestDistance)},
          {"every_n_frames", TestEveryNFrames},
          {"threshold", Float(Threshold)}}},
        {"general", {{"debug", Debug}}}}},
      {"timed", Timed(record.timed)},
      {"counted", Counted(record.counted)},
      {"meshes", Meshes(meshes)},
  };
  // Indents by two spaces and leaves non-ASCII text unescaped. The library's default error handler
  // throws on invalid UTF-8, which would lose the whole document over one bad byte in a driver's
  // name.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The time stamp is taken at this call, so two calls with the same record can differ in "created".
// Pass an origin to get repeatable text.
std::string ReuseJsonText(const TReportData& report, const ReuseRecord& record,
                          std::span<const ardentis::analysis::MeshCounts> meshes) {
  return ReuseJsonText(report, record, CurrentReuseJsonOrigin(), meshes);
}
