/*
 * Checks the JSON text made from a driver report and a reuse record, and the function that writes
 * such a text to a file. Report and CacheRecord build a complete example; the tests use it as it
 * is or take parts away to see which members turn into null. Order is checked on the raw text,
 * values on the parsed document, because parsing sorts the members. ReuseJsonText also writes the
 * settings from globals, so the tests that look at them restore the defaults first.
 */
#include "detect/ReuseJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "detect/Settings.h"
#include "support/FileText.h"

namespace {

using ardentis::analysis::kFifoPolicy;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::ReuseRecord;
using nlohmann::json;

TReportData Report() {
  TReportData report{};
  std::strcpy(report.AdapterIdentifier.Description, "Software adapter");
  std::strcpy(report.AdapterIdentifier.Driver, "ardentis_d3d8.so");
  // The halves carry 1 and 2, then 3 and 4, two 16-bit parts each, and come out as 1.2.3.4.
  report.AdapterIdentifier.DriverVersion.u.HighPart = (1 << 16) | 2;
  report.AdapterIdentifier.DriverVersion.u.LowPart = (3 << 16) | 4;
  report.DriverCacheInfoValid = true;
  report.DriverCacheInfo.OptMethod = 1;
  report.DriverCacheInfo.CacheSize = 16;
  report.DriverCacheInfo.MagicNumber = 7;
  return report;
}

// A measured cache of 16 entries with FIFO replacement: the fan count jumps from 16 to 3543 when
// the fan grows from 16 to 17, and the timed rate falls from 400 to 80 at the same step.
ReuseRecord CacheRecord() {
  ReuseRecord record;
  record.timed.rates = {{3, 400.5f}, {16, 400.0f}, {17, 80.0f}};
  record.timed.size = 16;
  record.timed.strategy = kFifoPolicy;
  // The positions have a meaning: simulated LRU, simulated FIFO, then the probe. The probe's 61
  // lies next to the FIFO rate of 60, which fits the strategy above.
  record.timed.strategyRates = {100.0f, 60.0f, 61.0f};
  record.timed.threshold = 3.0f;
  auto& counted = record.counted;
  counted.kind = ReuseKind::Cache;
  counted.fan = {{16, 16}, {17, 3543}};
  counted.staircase = {{3, 3}, {6, 3}};
  counted.cacheSize = 16;
  counted.policy = kFifoPolicy;
  // The order here is measured, FIFO, LRU, unlike the timed rates. The measured count equals the
  // FIFO one.
  counted.strategyCounts = {{6672, 6672, 3348}};
  counted.agreesWithTiming = true;
  return record;
}

// A reader of the file finds the members in the documented order and the maps in numeric
// order of their keys: fan size 3 before 16, not after it as text would sort them.
TEST(ReuseJsonTest, KeepsTheMembersAndTheNumberKeysInOrder) {
  RestoreDefaultSettings();
  const std::string text = ReuseJsonText(Report(), CacheRecord());
  std::size_t last = 0;
  // Searches from the last match on, so a member that stands too early is not found. This also
  // keeps the size of the driver report from passing for the timed size, which has the same text.
  const auto at = [&text, &last](const char* member) { return text.find(member, last); };
  for (const char* member : {"\"adapter\"", "\"driver_report\"", "\"settings\"", "\"timed\"",
                             "\"rates\"", "\"3\": 400.5", "\"16\": 400", "\"17\": 80",
                             "\"size\": 16", "\"counted\"", "\"fan\"", "\"kind\""}) {
    ASSERT_NE(at(member), std::string::npos) << member << "\n" << text;
    // One past the start of the match, so the same occurrence cannot be found twice.
    last = at(member) + 1;
  }
}

TEST(ReuseJsonTest, WritesEveryPartOfTheDocument) {
  RestoreDefaultSettings();
  const json doc = json::parse(ReuseJsonText(Report(), CacheRecord()));
  // Comparing whole objects also fails on an extra member, while the order of members does not
  // count here.
  EXPECT_EQ(doc["adapter"], json({{"description", "Software adapter"},
                                  {"driver", "ardentis_d3d8.so"},
                                  {"driver_version", "1.2.3.4"}}));
  EXPECT_EQ(doc["driver_report"],
            json({{"supported", true}, {"present", true}, {"size", 16}, {"strip_restart", 7}}));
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
  EXPECT_EQ(counted["kind"], "cache");
  EXPECT_EQ(counted["cache_size"], 16);
  EXPECT_EQ(counted["policy"], "fifo");
  EXPECT_EQ(counted["strategy_counts"], json({{"measured", 6672}, {"fifo", 6672}, {"lru", 3348}}));
  for (const char* key :
       {"batch_indices", "batch_distinct", "whole_draw_indices", "unavailable_reason"}) {
    // The document is read through a const reference, which cannot add a missing member, so these
    // keys have to be present with the value null and not left out.
    EXPECT_TRUE(counted[key].is_null()) << key;
  }
  EXPECT_EQ(counted["agrees_with_timing"], true);
}

TEST(ReuseJsonTest, NullsWhatDoesNotApply) {
  TReportData report = Report();
  // The size 16 and restart value 7 remain in the report, but without a valid query they must come
  // out as null.
  report.DriverCacheInfoValid = false;
  // Not UTF-8: the bad byte is replaced, the document stays valid.
  report.AdapterIdentifier.Description[0] = '\xff';
  ReuseRecord batch;
  batch.counted.kind = ReuseKind::Batch;
  batch.counted.batchIndices = 1023;
  batch.counted.wholeDrawIndices = 4095;
  batch.counted.agreesWithTiming = true;
  json doc = json::parse(ReuseJsonText(report, batch));
  // The bad byte took the place of the S; it becomes the three UTF-8 bytes of the replacement
  // character U+FFFD.
  EXPECT_EQ(doc["adapter"]["description"], "\xef\xbf\xbdoftware adapter");
  EXPECT_EQ(doc["driver_report"], json({{"supported", false},
                                        {"present", nullptr},
                                        {"size", nullptr},
                                        {"strip_restart", nullptr}}));
  EXPECT_TRUE(doc["timed"]["strategy"].is_null());
  EXPECT_TRUE(doc["timed"]["strategy_rates"].is_null());
  // The timed size is a plain number: a record without a timed result shows 0 here, while its
  // strategy is null.
  EXPECT_EQ(doc["timed"]["size"], 0);
  EXPECT_EQ(doc["counted"]["kind"], "batch");
  EXPECT_TRUE(doc["counted"]["cache_size"].is_null());
  EXPECT_TRUE(doc["counted"]["policy"].is_null());
  EXPECT_EQ(doc["counted"]["batch_indices"], 1023);
  EXPECT_TRUE(doc["counted"]["batch_distinct"].is_null());
  EXPECT_EQ(doc["counted"]["whole_draw_indices"], 4095);

  ReuseRecord unavailable;
  // Just the reason is set; the kind keeps its default, which is written as unavailable.
  unavailable.counted.unavailableReason = "this adapter does not count the vertices it shades";
  doc = json::parse(ReuseJsonText(Report(), unavailable));
  EXPECT_EQ(doc["counted"]["available"], false);
  EXPECT_EQ(doc["counted"]["kind"], "unavailable");
  EXPECT_TRUE(doc["counted"]["agrees_with_timing"].is_null());
  EXPECT_EQ(doc["counted"]["unavailable_reason"],
            "this adapter does not count the vertices it shades");
}

TEST(ReuseJsonTest, ReplacesTheFileWholeOrLeavesItAlone) {
  const std::filesystem::path dir = testing::TempDir() + "reuse_json_test";
  // The directory has a fixed name, so whatever an interrupted run left there is cleared first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "reuse.json";
  std::string error;
  ASSERT_TRUE(WriteTextFileReplacing(file, "first\n", error)) << error;
  ASSERT_TRUE(WriteTextFileReplacing(file, "second\n", error)) << error;
  EXPECT_EQ(ardentis::fakes::ReadFile(file), "second\n");
  // The text goes to a file with this suffix beside the target first; after success it must be
  // gone.
  EXPECT_FALSE(std::filesystem::exists(dir / "reuse.json.partial"));
  // A directory in the way: nothing is written, and the message names the file.
  EXPECT_FALSE(WriteTextFileReplacing(dir / "missing" / "reuse.json", "x", error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  // The file named is the one asked for, not the temporary file written beside it.
  EXPECT_EQ(error.rfind("cannot create " + (dir / "missing" / "reuse.json").string(), 0), 0u)
      << error;
  EXPECT_EQ(error.find(".partial"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
