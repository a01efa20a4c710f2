#pragma once

// The three curves of a detection, as Qt Charts: the timed sweep (frames per second against
// fan size, the chosen size and the early-stop threshold marked), the counted fan sweep
// (shaded vertices per draw against fan size, beside what the classification predicts) and
// the repeated-triangle staircase (shaded vertices against draw length, the batch length
// marked). Each chart is built whole from the data; the window and the picture show the same.
//
// The series carry object names, so that a reader (a test) finds them:
//   rate chart:      "measured", "chosenSize", "threshold"
//   count chart:     "counted", "predicted", "cacheSize"
//   staircase chart: "counted", "predicted", "batchLength", "wholeDraw"

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/ReuseRecord.h"

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace ardentis::app {

// What the curves show.
struct TCurvesData {
  analysis::ReuseRecord Record;
  std::string Adapter;  // the adapter's name, for the titles
  // The counted analysis has run for this detection; until then Record.counted is empty and
  // the counted plots say that they wait for it.
  bool CountingDone = true;
  // Fan size → shaded vertices per 3333-triangle draw, as the classification's model counts
  // the same fan; empty where there is no classification to run.
  std::map<std::uint32_t, std::uint64_t> PredictedFan;
  // The repeated triangle's shaded count against draw length as the classification has it:
  // the corners of a line (a staircase for batches), from the shortest draw counted to the
  // longest; empty where there is no classification.
  std::vector<std::pair<double, double>> PredictedStaircase;
};

QChart* MakeRateChart(const TCurvesData& data);
QChart* MakeCountChart(const TCurvesData& data);
QChart* MakeStaircaseChart(const TCurvesData& data);

// The classification in a few words, for a legend entry or a heading: "FIFO cache of 16
// entries", "batches of 96 indices", "no reuse", "counting not available".
QString DescribeClassification(const analysis::CountedReuse& counted);

// Where the batch-length marker of the staircase lies: the first batch boundary (a multiple
// of the batch length) at or past the longest draw reused whole, and one batch length on.
struct TBatchSpan {
  double From = 0;
  double To = 0;
};
TBatchSpan BatchSpan(std::uint32_t batchIndices, std::uint32_t wholeDrawIndices);

}  // namespace ardentis::app
