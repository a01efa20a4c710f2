/*
 * Builds small hand-made reports, records and origins, turns them into JSON text with
 * ReuseJsonText, and checks that text in three ways: as raw text for member order, parsed for its
 * values, and against the JSON schema for its shape. The fixture functions hand out fresh values,
 * so a test can change its own copy. What is shared is the settings, which ReuseJsonText takes
 * from outside its arguments; tests that need known ones call RestoreDefaultSettings before making
 * any text. The last test works backwards, spoiling a valid document in one way per case and
 * expecting the schema to refuse it.
 */
#include "results/ReuseJson.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "detect/Settings.h"
#include "support/FileText.h"
#include "support/ReuseJsonSchema.h"

namespace {

using ardentis::analysis::kFifoPolicy;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::ReuseRecord;
using nlohmann::json;

// The braces zero the whole struct, and tests rely on what stays zero: vendor and device ids of 0
// and empty DriverVendor and DriverRenderer strings come out as null in the document. The names
// are copied into fixed arrays, so a longer one must still fit with its NUL.
TReportData Report() {
  TReportData report{};
  std::strcpy(report.AdapterIdentifier.Description, "Software adapter");
  std::strcpy(report.AdapterIdentifier.Driver, "ardentis_d3d8.so");
  report.AdapterIdentifier.DriverVersion.u.HighPart = (1 << 16) | 2;
  report.AdapterIdentifier.DriverVersion.u.LowPart = (3 << 16) | 4;
  // This flag decides whether the document uses the three fields below at all. With it set,
  // OptMethod 1 is expected as present true, CacheSize as size 16 and MagicNumber as strip_restart
  // 7.
  report.DriverCacheInfoValid = true;
  report.DriverCacheInfo.OptMethod = 1;
  report.DriverCacheInfo.CacheSize = 16;
  report.DriverCacheInfo.MagicNumber = 7;
  return report;
}

// A document made at a known time on a known host.
TReuseJsonOrigin Origin() {
  TReuseJsonOrigin origin;
  origin.GeneratorVersion = "1.2.3";
  // 2025-01-31T09:05:07Z
  origin.Created = std::chrono::system_clock::time_point(std::chrono::seconds(1738314307));
  // Written as the clock member: true gives "modeled", false gives "real".
  origin.ModeledClock = true;
  origin.Host.kernel = "Linux 6.1.0-18-amd64";
  origin.Host.machine = "x86_64";
  origin.Host.cpuModel = "Example CPU @ 3.00GHz";
  return origin;
}

// Fixes the origin and passes no meshes, so a document made here has an empty meshes list. Tests
// that vary either one call ReuseJsonText themselves.
std::string Text(const TReportData& report, const ReuseRecord& record) {
  return ReuseJsonText(report, record, Origin());
}

// A record whose timed and counted halves agree on a FIFO of 16. Optional members such as
// distinctProbe, batchIndices, validation and the per-layout models are left unset, and tests
// count on their coming out as null or empty.
ReuseRecord CacheRecord() {
  ReuseRecord record;
  // Rates are floats but are compared with double literals after parsing. Values such as 400.5 are
  // exact in binary, so they survive the widening; a rate like 0.1f would not equal 0.1.
  record.timed.rates = {{3, 400.5f}, {16, 400.0f}, {17, 80.0f}};
  record.timed.size = 16;
  record.timed.strategy = kFifoPolicy;
  // Filled by position: simul_lru, simul_fifo, probe. The probe's 61 lies 1 from FIFO and 39 from
  // LRU, which fits the FIFO strategy set above. The counts further down use another order.
  record.timed.strategyRates = {100.0f, 60.0f, 61.0f};
  record.timed.threshold = 3.0f;
  auto& counted = record.counted;
  counted.kind = ReuseKind::Cache;
  counted.fan = {{16, 16}, {17, 3543}};
  counted.staircase = {{3, 3}, {6, 3}};
  counted.cacheSize = 16;
  counted.policy = kFifoPolicy;
  // Filled by position: measured, fifo, lru. The measured 6672 equals the FIFO count and not the
  // LRU count of 3348, in keeping with the policy.
  counted.strategyCounts = {{6672, 6672, 3348}};
  counted.agreesWithTiming = true;
  return record;
}

// A reader of the file finds the members in the documented order and the maps in numeric
// order of their keys: fan size 3 before 16, not after it as text would sort them.
TEST(ReuseJsonTest, KeepsTheMembersAndTheNumberKeysInOrder) {
  RestoreDefaultSettings();
  // Order has to be checked on the raw text: json keeps its object members sorted by key, so
  // parsing would lose the order in which they were written.
  const std::string text = Text(Report(), CacheRecord());
  std::size_t last = 0;
  // Searches from last onwards, so a member that stands too early in the text is not found. Names
  // that occur more than once, such as "size", are thereby matched after the member before them.
  const auto at = [&text, &last](const char* member) { return text.find(member, last); };
  for (const char* member : {"\"schema_version\"", "\"generator\"", "\"created\"", "\"clock\"",
                             "\"host\"", "\"adapter\"", "\"driver_report\"", "\"settings\"",
                             "\"timed\"", "\"rates\"", "\"3\": 400.5", "\"16\": 400", "\"17\": 80",
                             "\"size\": 16", "\"counted\"", "\"fan\"", "\"kind\""}) {
    // The assertion must stop the test on a miss: npos plus 1 wraps to 0, and the following
    // searches would start again from the top.
    ASSERT_NE(at(member), std::string::npos) << member << "\n" << text;
    last = at(member) + 1;
  }
}

TEST(ReuseJsonTest, WritesEveryPartOfTheDocument) {
  RestoreDefaultSettings();
  TReportData report = Report();
  // Report leaves both ids at 0, which the document writes as null, so real numbers are needed
  // here to see them written.
  report.AdapterIdentifier.VendorId = 0x10de;
  report.AdapterIdentifier.DeviceId = 0x2684;
  const std::string text = Text(report, CacheRecord());
  EXPECT_REUSE_JSON_VALID(text);
  const json doc = json::parse(text);
  EXPECT_EQ(doc["schema_version"], kReuseJsonSchemaVersion);
  // A braced list of pairs that each begin with a string becomes a JSON object, and comparing
  // objects ignores member order. The comparison is of the whole object, so an extra member fails
  // it too.
  EXPECT_EQ(doc["generator"], json({{"name", "ardentis"}, {"version", "1.2.3"}}));
  EXPECT_EQ(doc["created"], "2025-01-31T09:05:07Z");
  EXPECT_EQ(doc["clock"], "modeled");
  EXPECT_EQ(doc["host"], json({{"kernel", "Linux 6.1.0-18-amd64"},
                               {"machine", "x86_64"},
                               {"cpu", "Example CPU @ 3.00GHz"}}));
  EXPECT_EQ(doc["adapter"], json({{"description", "Software adapter"},
                                  {"driver", "ardentis_d3d8.so"},
                                  {"driver_version", "1.2.3.4"},
                                  {"vendor_id", 0x10de},
                                  {"device_id", 0x2684},
                                  {"vendor", nullptr},
                                  {"renderer", nullptr}}));
  EXPECT_EQ(doc["driver_report"],
            json({{"supported", true}, {"present", true}, {"size", 16}, {"strip_restart", 7}}));
  // These three are default settings and come from none of the fixtures. A value left behind by an
  // earlier test would fail here, hence the restore at the start.
  EXPECT_EQ(doc["settings"]["intro"]["num_vertices"], 160);
  EXPECT_EQ(doc["settings"]["test"]["threshold"], 3.0);
  EXPECT_EQ(doc["settings"]["general"]["debug"], true);
  const json& timed = doc["timed"];
  EXPECT_EQ(timed["rates"], json({{"3", 400.5}, {"16", 400.0}, {"17", 80.0}}));
  EXPECT_EQ(timed["size"], 16);
  EXPECT_EQ(timed["strategy"], "fifo");
  EXPECT_EQ(timed["strategy_rates"],
            json({{"simul_lru", 100.0}, {"simul_fifo", 60.0}, {"probe", 61.0}}));
  const json& counted = doc["counted"];
  EXPECT_EQ(counted["available"], true);
  EXPECT_EQ(counted["fan"], json({{"16", 16}, {"17", 3543}}));
  EXPECT_EQ(counted["staircase"], json({{"3", 3}, {"6", 3}}));
  // The distinct-vertex probe runs for batches only.
  EXPECT_TRUE(counted["distinct_probe"].is_null());
  EXPECT_EQ(counted["kind"], "cache");
  EXPECT_EQ(counted["cache_size"], 16);
  EXPECT_EQ(counted["policy"], "fifo");
  // The model string joins the policy and the size, here fifo and 16.
  EXPECT_EQ(counted["model"], "fifo:16");
  EXPECT_EQ(counted["strategy_counts"], json({{"measured", 6672}, {"fifo", 6672}, {"lru", 3348}}));
  for (const char* key :
       {"batch_indices", "batch_distinct", "whole_draw_indices", "unavailable_reason"}) {
    EXPECT_TRUE(counted[key].is_null()) << key;
  }
  EXPECT_EQ(counted["agrees_with_timing"], true);
}

// An OpenGL adapter's identifier carries EGL's driver name; the document adds the strings
// the driver itself gives, so that a farm can tell two drivers of one name apart.
TEST(ReuseJsonTest, NamesTheDriverByItsOwnStrings) {
  TReportData report = Report();
  std::strcpy(report.DriverVendor, "Mesa");
  std::strcpy(report.DriverRenderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
  json doc = json::parse(Text(report, CacheRecord()));
  EXPECT_EQ(doc["adapter"]["vendor"], "Mesa");
  EXPECT_EQ(doc["adapter"]["renderer"], "llvmpipe (LLVM 15.0.6, 256 bits)");

  // A field filled to its end without a NUL is read to its size, never past it.
  std::memset(report.DriverVendor, 'v', sizeof report.DriverVendor);
  const std::string text = Text(report, CacheRecord());
  EXPECT_REUSE_JSON_VALID(text);
  doc = json::parse(text);
  EXPECT_EQ(doc["adapter"]["vendor"], std::string(sizeof report.DriverVendor, 'v'));
}

TEST(ReuseJsonTest, NullsWhatDoesNotApply) {
  TReportData report = Report();
  // CacheSize and the other fields keep their values 1, 16 and 7, so the nulls expected in
  // driver_report can only follow from this flag, not from zeros.
  report.DriverCacheInfoValid = false;
  // Not UTF-8: the bad byte is replaced, the document stays valid.
  report.AdapterIdentifier.Description[0] = '\xff';
  // A batch record, with everything that belongs to a cache left unset: no strategy, strategy
  // rates, cache size or policy. batchDistinct is unset as well, to show that one missing batch
  // member is null beside its filled neighbours.
  ReuseRecord batch;
  batch.timed.rates = {{3, 120.0f}, {4, 119.5f}};
  batch.counted.kind = ReuseKind::Batch;
  batch.counted.fan = {{3, 3333}};
  batch.counted.staircase = {{3, 3}, {6000, 18}};
  batch.counted.distinctProbe = {{10, 1036}};
  batch.counted.batchIndices = 1023;
  batch.counted.wholeDrawIndices = 4095;
  batch.counted.agreesWithTiming = true;
  TReuseJsonOrigin origin = Origin();
  origin.ModeledClock = false;
  // Empty host strings stand for unknown values and must be written as null, not as "".
  origin.Host = {};
  std::string text = ReuseJsonText(report, batch, origin);
  EXPECT_REUSE_JSON_VALID(text);
  json doc = json::parse(text);
  EXPECT_EQ(doc["clock"], "real");
  EXPECT_EQ(doc["host"], json({{"kernel", nullptr}, {"machine", nullptr}, {"cpu", nullptr}}));
  // The software adapter is no PCI device.
  EXPECT_TRUE(doc["adapter"]["vendor_id"].is_null());
  EXPECT_TRUE(doc["adapter"]["device_id"].is_null());
  // The byte 0xff took the place of the S, and U+FFFD, three bytes in UTF-8, replaces it. The
  // escape \xbd ends at the o because that is no hex digit; before a letter from a to f the
  // literal would have to be split.
  EXPECT_EQ(doc["adapter"]["description"], "\xef\xbf\xbdoftware adapter");
  EXPECT_EQ(doc["driver_report"], json({{"supported", false},
                                        {"present", nullptr},
                                        {"size", nullptr},
                                        {"strip_restart", nullptr}}));
  EXPECT_TRUE(doc["timed"]["strategy"].is_null());
  EXPECT_TRUE(doc["timed"]["strategy_rates"].is_null());
  // The timed size is a plain 0 when no cache was found, unlike the counted cache_size, which is
  // null.
  EXPECT_EQ(doc["timed"]["size"], 0);
  EXPECT_EQ(doc["counted"]["kind"], "batch");
  EXPECT_TRUE(doc["counted"]["cache_size"].is_null());
  EXPECT_TRUE(doc["counted"]["policy"].is_null());
  EXPECT_EQ(doc["counted"]["batch_indices"], 1023);
  EXPECT_TRUE(doc["counted"]["batch_distinct"].is_null());
  EXPECT_EQ(doc["counted"]["whole_draw_indices"], 4095);
  // Built from batchIndices 1023 and wholeDrawIndices 4095.
  EXPECT_EQ(doc["counted"]["model"], "batch:1023,whole=4095");
  EXPECT_EQ(doc["counted"]["distinct_probe"], json({{"10", 1036}}));

  // Nothing counted: every map of a count is null, as the members that do not apply are, not
  // an empty object.
  ReuseRecord unavailable;
  unavailable.timed.rates = {{3, 120.0f}};
  // The reason is the one counted field set. The kind "unavailable", available false and the null
  // agreement must all come out without being set here.
  unavailable.counted.unavailableReason = "this adapter does not count the vertices it shades";
  text = Text(Report(), unavailable);
  EXPECT_REUSE_JSON_VALID(text);
  doc = json::parse(text);
  for (const char* map : {"fan", "staircase", "distinct_probe"}) {
    EXPECT_TRUE(doc["counted"][map].is_null()) << map;
  }
  EXPECT_EQ(doc["counted"]["available"], false);
  EXPECT_EQ(doc["counted"]["kind"], "unavailable");
  EXPECT_TRUE(doc["counted"]["agrees_with_timing"].is_null());
  EXPECT_TRUE(doc["counted"]["model"].is_null());
  EXPECT_EQ(doc["counted"]["unavailable_reason"],
            "this adapter does not count the vertices it shades");
}

// RFC 3339 in UTC to the second, across the turns of a day, a year and a leap day.
TEST(ReuseJsonTest, WritesTheTimeOfMakingInUtc) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // The second and third cases lie 86401 seconds apart, which is the whole of 29 February 2000
  // plus one second. A calendar that took 2000 for a common year, forgetting the rule for years
  // divisible by 400, would be a day off in the third.
  const struct {
    long long secondsSinceEpoch;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00Z"},
               {951782399, "2000-02-28T23:59:59Z"},
               {951868800, "2000-03-01T00:00:00Z"},
               {1709164800, "2024-02-29T00:00:00Z"},
               {1735689599, "2024-12-31T23:59:59Z"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Rfc3339Utc(system_clock::time_point(seconds(c.secondsSinceEpoch))), c.text);
  }
  // Parts of a second are left off, not rounded up into the next second.
  EXPECT_EQ(Rfc3339Utc(system_clock::time_point(std::chrono::milliseconds(59999))),
            "1970-01-01T00:00:59Z");
}

// One validation draw as the document writes it. A 3x3 grid has 9 cells of 2 triangles, so 54
// indices, and 4x4 = 16 vertices. Shaded equals predicted, so the error is 0 and a max_error of 0
// goes with it.
json ValidationDrawJson(const char* layout) {
  return {{"mesh", "grid 3x3, rows"},
          {"layout", layout},
          {"indices", 54},
          {"shaded", 16},
          {"predicted", 16}};
}

// The profile per validation draw, with the largest error; the description says the profile
// is approximate and where it is worst.
TEST(ReuseJsonTest, WritesTheValidationDrawsAndTheLargestError) {
  RestoreDefaultSettings();
  ReuseRecord record = CacheRecord();
  auto& counted = record.counted;
  counted.own.model = ardentis::reuse::FifoConfig{16};
  counted.shared.model = ardentis::reuse::FifoConfig{16};
  using ardentis::analysis::TIndexLayout;
  // A 20x20 grid has 400 cells, so 2400 indices, and 21x21 = 441 vertices. The shared draw shades
  // each vertex once, as predicted; the own draw shades 1458.
  counted.validation = {{"grid 20x20, shuffled", TIndexLayout::Own, 2400, 1458, 441},
                        {"grid 20x20, shuffled", TIndexLayout::Shared, 2400, 441, 441}};
  // The error is relative to the shaded count: (1458 - 441) / 1458 = 0.6975, which the description
  // rounds to 69.8 %. The shared draw's error is 0, so the own draw is the worst.
  counted.maxError = 1017.0 / 1458.0;
  const std::string text = Text(Report(), record);
  EXPECT_REUSE_JSON_VALID(text);
  const json doc = json::parse(text);
  EXPECT_EQ(doc["counted"]["validation"], json::parse(R"([
              {"mesh": "grid 20x20, shuffled", "layout": "own", "indices": 2400,
               "shaded": 1458, "predicted": 441},
              {"mesh": "grid 20x20, shuffled", "layout": "shared", "indices": 2400,
               "shaded": 441, "predicted": 441}])"));
  EXPECT_DOUBLE_EQ(doc["counted"]["max_error"].get<double>(), 1017.0 / 1458.0);
  const std::string description = doc["counted"]["description"];
  // The searched text stops after the layout, so what follows it in the sentence may change
  // without failing this test.
  EXPECT_NE(description.find("The profile is approximate: off by up to 69.8 % on the validation "
                             "meshes (worst: grid 20x20, shuffled, own layout"),
            std::string::npos)
      << description;

  // Nothing validated: an empty list and no error, never 0 (which would read as exact).
  const json none = json::parse(Text(Report(), CacheRecord()));
  EXPECT_EQ(none["counted"]["validation"], json::array());
  EXPECT_TRUE(none["counted"]["max_error"].is_null());
}

// Two meshes of one file: the first counted, predicted and tuned, the second drawn on an
// adapter that does not count and with no profile to predict or tune for.
std::vector<ardentis::analysis::MeshCounts> TwoMeshes() {
  ardentis::analysis::MeshCounts counted;
  counted.file = "models/box.obj";
  counted.mesh = 1;
  counted.name = "box";
  counted.triangles = 12;
  counted.indices = 36;
  counted.distinct = 8;
  counted.own = {.shaded = 10, .predicted = 10, .tuned = 8};
  // Three different numbers, so that members written under each other's names are noticed; in the
  // own layout shaded and predicted are both 10 and would hide a swap.
  counted.shared = {.shaded = 12, .predicted = 11, .tuned = 9};
  ardentis::analysis::MeshCounts uncounted;
  uncounted.file = "models/box.obj";
  // The number skips 2, so the document must carry the mesh's own number and not its place in the
  // list. Name and both layouts stay unset.
  uncounted.mesh = 3;
  uncounted.triangles = 1;
  uncounted.indices = 3;
  uncounted.distinct = 3;
  return {counted, uncounted};
}

TEST(ReuseJsonTest, WritesTheMeshesWithTheirCountsPerLayout) {
  RestoreDefaultSettings();
  const std::vector<ardentis::analysis::MeshCounts> meshes = TwoMeshes();
  const std::string text = ReuseJsonText(Report(), CacheRecord(), Origin(), meshes);
  EXPECT_REUSE_JSON_VALID(text);
  const json doc = json::parse(text);
  // Must stop the test on a wrong size, because indexing a const json array past its end is
  // undefined.
  ASSERT_EQ(doc["meshes"].size(), 2u);
  EXPECT_EQ(doc["meshes"][0],
            json({{"file", "models/box.obj"},
                  {"mesh", 1},
                  {"name", "box"},
                  {"triangles", 12},
                  {"indices", 36},
                  {"distinct", 8},
                  {"layouts",
                   {{"own", {{"shaded", 10}, {"predicted", 10}, {"tuned", 8}}},
                    {"shared", {{"shaded", 12}, {"predicted", 11}, {"tuned", 9}}}}}}));
  // A mesh that was not counted still has both layouts with all their members, each null and not
  // 0, which would read as a count.
  const json nothing = {{"shaded", nullptr}, {"predicted", nullptr}, {"tuned", nullptr}};
  EXPECT_EQ(doc["meshes"][1]["mesh"], 3);
  EXPECT_EQ(doc["meshes"][1]["layouts"], json({{"own", nothing}, {"shared", nothing}}));
  // Without meshes the member is there, empty.
  EXPECT_EQ(json::parse(Text(Report(), CacheRecord()))["meshes"], json::array());
}

// The schema says what a reader may rely on: each change here is one that a reader would
// trip over, and the schema refuses it.
TEST(ReuseJsonTest, TheSchemaRefusesDocumentsAReaderWouldMisread) {
  RestoreDefaultSettings();
  const std::vector<ardentis::analysis::MeshCounts> meshes = TwoMeshes();
  const json valid = json::parse(ReuseJsonText(Report(), CacheRecord(), Origin(), meshes));
  const struct {
    const char* name;
    std::function<void(json&)> change;
  } cases[] = {
      {"an empty map for an experiment that did not run",
       [](json& d) { d["counted"]["distinct_probe"] = json::object(); }},
      {"no time stamp", [](json& d) { d.erase("created"); }},
      {"a local time", [](json& d) { d["created"] = "2025-01-31T10:05:07+01:00"; }},
      {"a time without its T", [](json& d) { d["created"] = "2025-01-31 09:05:07Z"; }},
      {"another clock", [](json& d) { d["clock"] = "virtual"; }},
      {"another schema version", [](json& d) { d["schema_version"] = 2; }},
      {"no generator version", [](json& d) { d["generator"].erase("version"); }},
      {"a member the schema does not know", [](json& d) { d["adapter"]["bus"] = "x"; }},
      {"an adapter without its renderer string", [](json& d) { d["adapter"].erase("renderer"); }},
      {"an empty vendor string", [](json& d) { d["adapter"]["vendor"] = ""; }},
      {"a host without its kernel", [](json& d) { d["host"].erase("kernel"); }},
      {"a cache without a size", [](json& d) { d["counted"]["cache_size"] = nullptr; }},
      {"a size where nothing was counted",
       [](json& d) {
         // Turns the kind, flag, policy, counts, agreement and reason into those of an uncounted
         // record, while cache_size keeps the 16 from CacheRecord.
         d["counted"]["kind"] = "unavailable";
         d["counted"]["available"] = false;
         d["counted"]["policy"] = nullptr;
         d["counted"]["strategy_counts"] = nullptr;
         d["counted"]["agrees_with_timing"] = nullptr;
         d["counted"]["unavailable_reason"] = "no counter";
       }},
      {"a fan size that is no number", [](json& d) { d["counted"]["fan"]["16a"] = 3; }},
      {"a driver report where the driver has none",
       [](json& d) { d["driver_report"]["supported"] = false; }},
      {"no meshes member", [](json& d) { d.erase("meshes"); }},
      {"a mesh without its shared layout",
       [](json& d) { d["meshes"][0]["layouts"].erase("shared"); }},
      {"a mesh numbered from 0", [](json& d) { d["meshes"][0]["mesh"] = 0; }},
      {"a count that is no number",
       [](json& d) { d["meshes"][0]["layouts"]["own"]["shaded"] = "10"; }},
      {"a max error without validation draws", [](json& d) { d["counted"]["max_error"] = 0; }},
      {"validation draws without a max error",
       [](json& d) { d["counted"]["validation"] = json::array({ValidationDrawJson("own")}); }},
      {"a validation draw in a layout that does not exist",
       [](json& d) {
         d["counted"]["validation"] = json::array({ValidationDrawJson("sideways")});
         // Draws without a max error are refused on their own account, as the case before shows.
         // Setting it leaves the unknown layout as the thing to refuse.
         d["counted"]["max_error"] = 0;
       }},
      {"a validation draw without its prediction",
       [](json& d) {
         json draw = ValidationDrawJson("own");
         draw.erase("predicted");
         d["counted"]["validation"] = json::array({draw});
         // Set for the same reason, so that the erased prediction is what counts.
         d["counted"]["max_error"] = 0;
       }},
  };
  // The unchanged document goes first as the control, which puts case i at index i + 1 in both the
  // documents and the checks.
  std::vector<std::string> documents{valid.dump()};
  for (const auto& c : cases) {
    // Each case changes a fresh copy, so the changes do not add up.
    json changed = valid;
    c.change(changed);
    documents.push_back(changed.dump());
  }
  const auto checks = ardentis::fakes::CheckReuseJsonSchema(documents);
  // Comes before any verdict is read: without a validator, a document that is not valid says
  // nothing about the schema.
  ARDENTIS_NEED_PACKAGE(checks[0].validatorPresent, "python3-jsonschema",
                        "the JSON Schema validator");
  // If the unchanged document were refused, every refusal below could have that same cause and
  // would prove nothing, so the test ends here.
  ASSERT_TRUE(checks[0].valid) << checks[0].messages;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(checks[i + 1].valid) << cases[i].name;
    // Refused by the schema, not by a validator that failed.
    EXPECT_EQ(checks[i + 1].messages.find("the validator failed"), std::string::npos)
        << cases[i].name << ": " << checks[i + 1].messages;
  }
}

}  // namespace
