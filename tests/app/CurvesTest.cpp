// The curves of a detection, from synthetic reuse records: the charts' series hold the
// record's values and the marks sit where the results put them; the picture, PNG or SVG,
// is drawn off screen and shows the marks at their places; the Curves window redraws once
// per change of the record, saves its picture, and goes away whole when closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QTemporaryDir>
#include <QTest>
#include <QXYSeries>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CurvesPixels.h"
#include "QtTestApplication.h"
#include "analysis/CountedAnalysis.h"
#include "analysis/ReusePrediction.h"
#include "app/CurvesCharts.h"
#include "app/CurvesPicture.h"
#include "app/CurvesPrediction.h"
#include "app/CurvesView.h"
#include "app/CurvesWindow.h"
#include "platform/win/MessageBox.h"
#include "support/FileText.h"

namespace {

using ardentis::analysis::kFifoPolicy;
using ardentis::analysis::ReuseKind;
using ardentis::analysis::ReuseRecord;
using ardentis::app::BatchSpan;
using ardentis::app::TCurvesData;
using ardentis::app::TCurvesView;
using ardentis::app::TCurvesWindow;

constexpr double kHighRate = 400;

// A FIFO cache of 16: the rate falls to a quarter past 16 and the sweep stops at 18; the
// counts rise from N shaded vertices to two per triangle past 16.
TCurvesData CacheData() {
  TCurvesData data;
  data.Adapter = "Software adapter (fifo:16)";
  ReuseRecord& record = data.Record;
  for (std::uint32_t size = 3; size <= 18; ++size) {
    record.timed.rates[size] = size <= 16 ? kHighRate : kHighRate / 4;
  }
  record.timed.size = 16;
  record.timed.strategy = kFifoPolicy;
  record.timed.strategyRates = {400, 250, 260};
  record.timed.threshold = 3.0;
  record.counted.kind = ReuseKind::Cache;
  record.counted.cacheSize = 16;
  record.counted.policy = kFifoPolicy;
  record.counted.agreesWithTiming = true;
  for (std::uint32_t size = 3; size <= 40; ++size) {
    record.counted.fan[size] = size <= 16 ? size : 6666;
    data.PredictedFan[size] = size <= 16 ? size : 6666;
  }
  // The search's samples: draw lengths doubling, every one shaded three.
  for (std::uint32_t length = 3; length <= 196608; length *= 2) {
    record.counted.staircase[length] = 3;
  }
  data.PredictedStaircase = ardentis::app::PredictedStaircase(record.counted);
  return data;
}

// Batch reuse as llvmpipe shows it: draws of up to 4095 indices reused whole, longer ones cut
// into batches of 1023 indices; the timed sweep found nothing.
TCurvesData BatchData() {
  TCurvesData data;
  data.Adapter = "llvmpipe";
  ReuseRecord& record = data.Record;
  for (std::uint32_t size = 3; size <= 63; ++size) {
    record.timed.rates[size] = 300;
  }
  record.timed.threshold = 3.0;
  record.counted.kind = ReuseKind::Batch;
  record.counted.batchIndices = 1023;
  record.counted.wholeDrawIndices = 4095;
  record.counted.fan = {{3, 3}, {64, 64}, {1024, 1024}, {4096, 3333}};
  record.counted.staircase = {{3, 3}, {4095, 3}, {4098, 15}, {5118, 18}, {6141, 21}, {7164, 24}};
  data.PredictedStaircase = ardentis::app::PredictedStaircase(record.counted);
  return data;
}

TCurvesData Data(const ReuseRecord& record, const std::string& adapter) {
  TCurvesData data;
  data.Record = record;
  data.Adapter = adapter;
  return data;
}

const QXYSeries* Series(const QChart* chart, const char* name) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->objectName() == name) {
      return qobject_cast<QXYSeries*>(series);
    }
  }
  return nullptr;
}

template <typename Map>
std::vector<QPointF> PointsOf(const Map& values) {
  std::vector<QPointF> points;
  for (const auto& [x, y] : values) {
    points.emplace_back(static_cast<double>(x), static_cast<double>(y));
  }
  return points;
}

std::vector<QPointF> PointsOf(const QXYSeries* series) {
  const QList<QPointF> points = series->points();
  return {points.begin(), points.end()};
}

// The x values a mark series spans.
std::pair<double, double> XSpan(const QXYSeries* series) {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const QPointF& point : series->points()) {
    low = std::min(low, point.x());
    high = std::max(high, point.x());
  }
  return {low, high};
}

class CurvesTest : public ::testing::Test {
 protected:
  CurvesTest() { ardentis::testing::QtApplication(); }
};

TEST_F(CurvesTest, SeriesHoldTheRecordsValues) {
  const TCurvesData data = CacheData();
  TCurvesView view;
  view.Show(data);

  const QXYSeries* measured = Series(view.RateChart(), "measured");
  ASSERT_NE(measured, nullptr);
  EXPECT_EQ(PointsOf(measured), PointsOf(data.Record.timed.rates));
  const QXYSeries* chosen = Series(view.RateChart(), "chosenSize");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(XSpan(chosen), std::make_pair(16.0, 16.0));
  EXPECT_EQ(chosen->name(), "Chosen size: 16 vertices");
  // The sweep stops once a rate falls below the chosen size's rate over Threshold.
  const QXYSeries* threshold = Series(view.RateChart(), "threshold");
  ASSERT_NE(threshold, nullptr);
  for (const QPointF& point : threshold->points()) {
    EXPECT_DOUBLE_EQ(point.y(), kHighRate / 3.0);
  }

  const QXYSeries* counted = Series(view.CountChart(), "counted");
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(PointsOf(counted), PointsOf(data.Record.counted.fan));
  const QXYSeries* predicted = Series(view.CountChart(), "predicted");
  ASSERT_NE(predicted, nullptr);
  EXPECT_EQ(PointsOf(predicted), PointsOf(data.PredictedFan));
  EXPECT_EQ(predicted->name(), "Predicted: FIFO cache of 16 entries");
  ASSERT_NE(Series(view.CountChart(), "cacheSize"), nullptr);
  EXPECT_EQ(XSpan(Series(view.CountChart(), "cacheSize")), std::make_pair(16.0, 16.0));

  const QXYSeries* stairs = Series(view.StaircaseChart(), "counted");
  ASSERT_NE(stairs, nullptr);
  EXPECT_EQ(PointsOf(stairs), PointsOf(data.Record.counted.staircase));

  for (const QChart* chart : {view.RateChart(), view.CountChart(), view.StaircaseChart()}) {
    EXPECT_TRUE(chart->legend()->isVisible());
    for (const QAbstractAxis* axis : chart->axes()) {
      EXPECT_TRUE(axis->titleText().contains('(')) << axis->titleText().toStdString();
    }
  }
  EXPECT_TRUE(view.Heading()->text().contains("Software adapter (fifo:16)"));
}

TEST_F(CurvesTest, StaircaseMarksTheBatchLengthBetweenTwoBoundaries) {
  const TCurvesData data = BatchData();
  TCurvesView view;
  view.Show(data);

  const QXYSeries* stairs = Series(view.StaircaseChart(), "counted");
  ASSERT_NE(stairs, nullptr);
  EXPECT_EQ(PointsOf(stairs), PointsOf(data.Record.counted.staircase));
  const QXYSeries* batch = Series(view.StaircaseChart(), "batchLength");
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(XSpan(batch), std::make_pair(5115.0, 6138.0));
  EXPECT_EQ(batch->name(), "Batch length: 1023 indices");
  const QXYSeries* whole = Series(view.StaircaseChart(), "wholeDraw");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(XSpan(whole), std::make_pair(4095.0, 4095.0));
  // The classification's staircase beside the samples: 3 up to 4095, then 3 a batch begun.
  const QXYSeries* steps = Series(view.StaircaseChart(), "predicted");
  ASSERT_NE(steps, nullptr);
  EXPECT_TRUE(steps->points().contains(QPointF(4098, 3)));
  EXPECT_TRUE(steps->points().contains(QPointF(4098, 15)));
  EXPECT_TRUE(steps->points().contains(QPointF(5118, 18)));

  // No cache: nothing marked on the two fan charts; the fan sizes span a logarithmic axis.
  EXPECT_EQ(Series(view.RateChart(), "chosenSize"), nullptr);
  EXPECT_EQ(Series(view.RateChart(), "threshold"), nullptr);
  EXPECT_EQ(Series(view.CountChart(), "cacheSize"), nullptr);
  EXPECT_EQ(Series(view.CountChart(), "predicted"), nullptr);
  EXPECT_TRUE(view.Heading()->text().contains("timed: no cache found"));
  EXPECT_EQ(view.CountChart()->axes(Qt::Horizontal).first()->type(),
            QAbstractAxis::AxisTypeLogValue);
}

TEST_F(CurvesTest, BatchSpanStartsAtTheFirstBoundaryPastTheWholeDraws) {
  struct Case {
    std::uint32_t batch, whole;
    double from, to;
  };
  for (const Case& c :
       {Case{1023, 4095, 5115, 6138}, Case{96, 0, 96, 192}, Case{384, 384, 384, 768},
        Case{384, 385, 768, 1152}, Case{65535, 0, 65535, 131070}, Case{0, 100, 0, 0}}) {
    const ardentis::app::TBatchSpan span = BatchSpan(c.batch, c.whole);
    EXPECT_EQ(span.From, c.from) << c.batch << "," << c.whole;
    EXPECT_EQ(span.To, c.to) << c.batch << "," << c.whole;
  }
}

TEST_F(CurvesTest, EmptyUnavailableAndUnmeasurableRecordsStillDraw) {
  TCurvesData data;
  data.Record.timed.rates = {{3, 500},
                             {4, std::numeric_limits<double>::infinity()},
                             {5, std::numeric_limits<double>::quiet_NaN()},
                             {6, 450}};
  data.Record.timed.size = 4;  // its rate is no number: marked, but no threshold drawn from it
  data.Record.timed.threshold = 3.0;
  data.Record.counted.unavailableReason = "the driver has no statistics query";
  TCurvesView view;
  view.Show(data);
  EXPECT_EQ(PointsOf(Series(view.RateChart(), "measured")),
            (std::vector<QPointF>{{3, 500}, {6, 450}}));
  EXPECT_NE(Series(view.RateChart(), "chosenSize"), nullptr);
  EXPECT_EQ(Series(view.RateChart(), "threshold"), nullptr);
  EXPECT_TRUE(view.CountChart()->title().contains("the driver has no statistics query"));
  EXPECT_TRUE(Series(view.CountChart(), "counted")->points().isEmpty());

  // A full sweep (Threshold below 0.5) has no early-stop level to draw and says so.
  data = CacheData();
  data.Record.timed.threshold = 0;
  view.Show(data);
  EXPECT_EQ(Series(view.RateChart(), "threshold"), nullptr);
  EXPECT_TRUE(view.RateChart()->title().contains("full sweep"));
  view.Show(TCurvesData{});
  EXPECT_TRUE(view.RateChart()->title().contains("nothing measured yet"));
}

// Every line of every chart title fits the chart as the Curves window first shows it: the
// chart cuts a longer title short, and its notes ("not available: ...") are what was lost.
TEST_F(CurvesTest, TitlesFitTheChartsOfTheWindowAsOpened) {
  TCurvesData unavailable = CacheData();
  unavailable.Record.counted = {};
  unavailable.Record.counted.unavailableReason =
      "this adapter does not count the vertices it shades";
  unavailable.CountingDone = true;
  TCurvesData fullSweep = CacheData();
  fullSweep.Record.timed.threshold = 0.25;
  TCurvesData longBatch = BatchData();
  longBatch.CountingDone = true;
  longBatch.Record.counted.staircase[196608] = 576;
  const struct {
    const char* name;
    TCurvesData data;
  } cases[] = {{"nothing yet", TCurvesData{}},
               {"not counted yet", fullSweep},
               {"unavailable", unavailable},
               {"batch zoomed", longBatch}};
  TCurvesWindow window;
  window.show();
  for (const auto& c : cases) {
    window.Show(c.data);
    QCoreApplication::processEvents();
    for (const QChart* chart : {window.View()->RateChart(), window.View()->CountChart(),
                                window.View()->StaircaseChart()}) {
      const QFontMetrics metrics(chart->titleFont());
      for (const QString& line : chart->title().split("<br>")) {
        EXPECT_LE(metrics.horizontalAdvance(line), chart->size().width() - 12)
            << c.name << ": " << line.toStdString();
      }
    }
  }
}

TEST_F(CurvesTest, PredictionRunsTheClassificationsModelOverEachCountedFan) {
  ardentis::analysis::CountedReuse counted;
  counted.fan = {{3, 0}, {16, 0}, {17, 0}, {100, 0}};
  counted.kind = ReuseKind::Cache;
  counted.cacheSize = 16;
  counted.policy = kFifoPolicy;
  auto predicted = ardentis::app::PredictedFanCounts(counted);
  ASSERT_EQ(predicted.size(), 4u);
  EXPECT_EQ(predicted[3], 3u);  // a fan that fits is shaded once a vertex
  EXPECT_EQ(predicted[16], 16u);
  EXPECT_GT(predicted[17], 3333u);  // one past the cache: misses every triangle
  counted.kind = ReuseKind::None;
  for (const auto& [size, shaded] : ardentis::app::PredictedFanCounts(counted)) {
    EXPECT_EQ(shaded, 9999u) << size;
  }
  counted.kind = ReuseKind::Cache;
  counted.policy = std::nullopt;
  EXPECT_TRUE(ardentis::app::PredictedFanCounts(counted).empty());
  counted.kind = ReuseKind::Unavailable;
  EXPECT_TRUE(ardentis::app::PredictedFanCounts(counted).empty());
}

// The staircase the classification predicts, read as a step function at a length, against
// the model itself run over the repeated triangle of that length.
TEST_F(CurvesTest, PredictedStaircaseFollowsTheClassificationsModel) {
  struct Case {
    const char* name;
    ReuseKind kind;
    std::uint32_t batch, distinct, whole, cache;
  };
  for (const Case& c : {Case{"batch 1023 whole 4095", ReuseKind::Batch, 1023, 0, 4095, 0},
                        Case{"batch 96", ReuseKind::Batch, 96, 0, 0, 0},
                        Case{"batch 384 distinct 64", ReuseKind::Batch, 384, 64, 0, 0},
                        Case{"fifo 16", ReuseKind::Cache, 0, 0, 0, 16},
                        Case{"none", ReuseKind::None, 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    ardentis::analysis::CountedReuse counted;
    counted.kind = c.kind;
    if (c.batch != 0) {
      counted.batchIndices = c.batch;
    }
    if (c.distinct != 0) {
      counted.batchDistinct = c.distinct;
    }
    if (c.whole != 0) {
      counted.wholeDrawIndices = c.whole;
    }
    counted.cacheSize = c.cache;
    counted.policy = c.cache != 0 ? std::optional(kFifoPolicy) : std::nullopt;
    counted.staircase = {{3, 0}, {12000, 0}};
    const auto corners = ardentis::app::PredictedStaircase(counted);
    ASSERT_FALSE(corners.empty());
    for (std::uint32_t length :
         {3u, 96u, 99u, 384u, 387u, 1023u, 1026u, 4095u, 4098u, 5115u, 5118u, 11997u, 12000u}) {
      // Along the line's segments; where a step rises at the length, its top.
      double predicted = -1;
      for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
        const auto [x0, y0] = corners[i];
        const auto [x1, y1] = corners[i + 1];
        if (x0 <= length && length <= x1) {
          predicted = x0 == x1 ? y1 : y0 + (y1 - y0) * (length - x0) / (x1 - x0);
        }
      }
      const auto model = ardentis::analysis::PredictShadedVertices(
          counted, ardentis::analysis::RepeatedTriangleStream(length));
      ASSERT_TRUE(model.has_value());
      EXPECT_EQ(predicted, static_cast<double>(*model)) << length;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The picture

using ardentis::testing::Bluish;
using ardentis::testing::ColumnShare;
using ardentis::testing::Reddish;

TEST_F(CurvesTest, PictureShowsTheCurvesAndTheMarksAtTheirPlaces) {
  for (const TCurvesData& data : {CacheData(), BatchData()}) {
    const QImage image = ardentis::app::RenderCurvesImage(data);
    ASSERT_EQ(image.size(),
              QSize(ardentis::app::kCurvesPictureWidth, ardentis::app::kCurvesPictureHeight));
    const auto view = ardentis::app::LayOutCurves(data);
    // Not blank: every chart's area has its measured points drawn in the curve's colour.
    for (int chart = 0; chart < 3; ++chart) {
      const QRect area(view->ChartView(chart)->mapTo(view.get(), QPoint(0, 0)),
                       view->ChartView(chart)->size());
      int blue = 0;
      for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
          blue += Bluish(image.pixel(x, y)) ? 1 : 0;
        }
      }
      EXPECT_GT(blue, 50) << "chart " << chart << " of " << data.Adapter;
    }
    if (data.Record.timed.size == 16) {
      EXPECT_GT(ColumnShare(image, *view, 0, 16, Reddish), 0.3);
      EXPECT_LT(ColumnShare(image, *view, 0, 10, Reddish), 0.05);
      EXPECT_GT(ColumnShare(image, *view, 1, 16, Reddish), 0.3);
      EXPECT_LT(ColumnShare(image, *view, 1, 30, Reddish), 0.05);
      EXPECT_GT(ColumnShare(image, *view, 0, 17, Bluish), 0.0);
    } else {
      // The batch length's dimension line ends on two batch boundaries, above the steps.
      EXPECT_GT(ColumnShare(image, *view, 2, 5115, Reddish), 0.0);
      EXPECT_GT(ColumnShare(image, *view, 2, 6138, Reddish), 0.0);
      EXPECT_EQ(ColumnShare(image, *view, 2, 2000, Reddish), 0.0);
      EXPECT_EQ(ColumnShare(image, *view, 0, 16, Reddish), 0.0);
    }
  }
}

TEST_F(CurvesTest, PictureFilesByExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TCurvesData data = CacheData();

  const QString png = dir.filePath("curves.PNG");
  ASSERT_EQ(ardentis::app::SaveCurvesPicture(data, png), QString());
  const QImage read(png, "PNG");
  EXPECT_EQ(read.size(),
            QSize(ardentis::app::kCurvesPictureWidth, ardentis::app::kCurvesPictureHeight));

  const QString svg = dir.filePath("curves.svg");
  ASSERT_EQ(ardentis::app::SaveCurvesPicture(data, svg), QString());
  const std::string text = ardentis::fakes::ReadFile(svg.toStdString());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("Software adapter (fifo:16)"), std::string::npos);
  EXPECT_NE(text.find("Chosen size: 16 vertices"), std::string::npos);
  EXPECT_NE(text.find("Fan size (vertices)"), std::string::npos);

  // Another extension, or a folder that is not there: an error, and nothing written or
  // lost.
  EXPECT_NE(ardentis::app::SaveCurvesPicture(data, dir.filePath("curves.jpg")), QString());
  EXPECT_FALSE(QFile::exists(dir.filePath("curves.jpg")));
  EXPECT_NE(ardentis::app::SaveCurvesPicture(data, dir.filePath("none/curves.png")), QString());
  EXPECT_FALSE(ardentis::app::PictureFormatFor("curves").has_value());
}

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(CurvesTest, WindowRedrawsOncePerMeasuredSizeNotPerFrame) {
  TCurvesWindow window;
  ReuseRecord record;
  record.timed.threshold = 3.0;
  constexpr int kFramesPerSize = 10;
  std::size_t redraws = 0;
  for (std::uint32_t size = 3; size <= 63; ++size) {
    for (int frame = 0; frame < kFramesPerSize; ++frame) {
      redraws += window.Follow(Data(record, "adapter")) ? 1 : 0;
    }
    record.timed.rates[size] = 1000.0 / size;
  }
  EXPECT_EQ(redraws, 61u);  // the empty record, then one per size but the last one
  EXPECT_EQ(window.Redraws(), redraws);
  EXPECT_EQ(PointsOf(Series(window.View()->RateChart(), "measured")).size(), 60u);

  // A result, another adapter, a Retest that clears the record: each redraws once.
  record.timed.size = 12;
  EXPECT_TRUE(window.Follow(Data(record, "adapter")));
  EXPECT_FALSE(window.Follow(Data(record, "adapter")));
  EXPECT_TRUE(window.Follow(Data(record, "other adapter")));
  EXPECT_EQ(window.windowTitle(), "Curves - other adapter");
  record = ReuseRecord{};
  EXPECT_TRUE(window.Follow(Data(record, "other adapter")));
  EXPECT_TRUE(Series(window.View()->RateChart(), "measured")->points().isEmpty());
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int Paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
    }
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(CurvesTest, RedrawIsPaintedBeforeFollowReturnsAndNeverAfter) {
  TCurvesWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(50);
  PaintCounter counter;
  for (int i = 0; i < 3; ++i) {
    window.View()->ChartView(i)->viewport()->installEventFilter(&counter);
  }
  TCurvesData data = CacheData();
  ASSERT_TRUE(window.Follow(Data(data.Record, "adapter")));
  EXPECT_GE(counter.Paints, 3);  // each chart, at once

  // Another heading (a result) repaints at once too.
  data.Record.counted.agreesWithTiming = false;
  counter.Paints = 0;
  std::string longer;
  for (int i = 0; i < 12; ++i) {
    longer += "a much longer adapter name ";
  }
  ASSERT_TRUE(window.Follow(Data(data.Record, longer)));
  EXPECT_GE(counter.Paints, 3);

  // The frames that follow: the event loop has no chart left to paint (at most the
  // heading's background).
  counter.Paints = 0;
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
    EXPECT_FALSE(window.Follow(Data(data.Record, longer)));
  }
  EXPECT_EQ(counter.Paints, 0);
}

TEST_F(CurvesTest, WindowAsksThePredictorOnceARedraw) {
  TCurvesWindow window;
  int asked = 0;
  window.SetPredictor([&](TCurvesData& data) {
    ++asked;
    for (const auto& [size, count] : data.Record.counted.fan) {
      data.PredictedFan[size] = count + 1;
    }
  });
  TCurvesData data = CacheData();
  window.Follow(Data(data.Record, "a"));
  window.Follow(Data(data.Record, "a"));
  EXPECT_EQ(asked, 1);
  // A change of the timed part alone keeps the prediction; a change of the counts asks again.
  data.Record.timed.rates[19] = 100;
  EXPECT_TRUE(window.Follow(Data(data.Record, "a")));
  EXPECT_EQ(asked, 1);
  EXPECT_NE(Series(window.View()->CountChart(), "predicted"), nullptr);
  data.Record.counted.fan[41] = 6666;
  EXPECT_TRUE(window.Follow(Data(data.Record, "a")));
  EXPECT_EQ(asked, 2);
  const QXYSeries* predicted = Series(window.View()->CountChart(), "predicted");
  ASSERT_NE(predicted, nullptr);
  EXPECT_EQ(predicted->points().first(), QPointF(3, 4));
}

TEST_F(CurvesTest, SavePictureWritesTheShownCurvesOrSaysWhyNot) {
  QTemporaryDir dir;
  ardentis::platform::RecordingMessageBoxPresenter boxes;
  const ardentis::platform::ScopedMessageBoxPresenter presenter(boxes);
  TCurvesWindow window;
  window.Follow(Data(CacheData().Record, "shown adapter"));

  QString answer = dir.filePath("saved.svg");
  window.AskPicturePath = [&](QWidget*) { return answer; };
  window.SavePictureButton->click();
  EXPECT_NE(ardentis::fakes::ReadFile(answer.toStdString()).find("shown adapter"),
            std::string::npos);
  EXPECT_TRUE(boxes.Boxes().empty());

  answer = QString();  // cancelled
  window.SavePictureButton->click();
  EXPECT_TRUE(boxes.Boxes().empty());

  answer = dir.filePath("typed");  // no extension: a PNG picture
  window.SavePictureButton->click();
  EXPECT_TRUE(QImage(dir.filePath("typed.png"), "PNG").width() > 0);
  EXPECT_TRUE(boxes.Boxes().empty());

  answer = dir.filePath("saved.bmp");
  window.SavePictureButton->click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find("saved.bmp"), std::string::npos);
  EXPECT_EQ(boxes.Boxes()[0].Flags & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(CurvesTest, ClosedWindowsAreDeletedWhole) {
  QWidget owner;
  for (int i = 0; i < 50; ++i) {
    auto* window = new TCurvesWindow(&owner);
    window->Follow(Data(CacheData().Record, "adapter"));
    window->show();
    window->CloseButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TCurvesWindow::Alive(), 0);
  }
  EXPECT_TRUE(owner.findChildren<QObject*>().isEmpty());
}

namespace {

// The Curves window beside the main window: right of it where the screen has room, else left
// of it, level with its top while that keeps it on the screen; nowhere of its own choosing
// where neither side has room.
TEST(CurvesWindowPlaceTest, BesideTheMainWindowWhereTheScreenHasRoom) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize curves(770, 980);
  const struct {
    const char* name;
    QRect screen;
    QRect main;
    std::optional<QPoint> place;
  } cases[] = {
      {"right", screen, QRect(0, 0, 660, 700), QPoint(660, 0)},
      {"right, edge to edge", screen, QRect(100, 50, 1050, 700), QPoint(1150, 50)},
      {"left, as the right has no room", screen, QRect(1000, 30, 660, 700), QPoint(230, 30)},
      {"left, edge to edge", screen, QRect(770, 0, 1100, 700), QPoint(0, 0)},
      {"neither side", screen, QRect(600, 0, 700, 700), std::nullopt},
      {"moved up to stay on the screen", screen, QRect(0, 400, 660, 600), QPoint(660, 100)},
      {"taller than the screen: at its top", QRect(0, 0, 1920, 900), QRect(0, 50, 660, 600),
       QPoint(660, 0)},
      {"a second screen and a panel", QRect(1920, 40, 1920, 1040), QRect(1920, 40, 660, 700),
       QPoint(2580, 40)},
      {"main window partly off the screen", screen, QRect(-200, 0, 660, 700), QPoint(460, 0)},
      {"a screen narrower than the window", QRect(0, 0, 640, 1080), QRect(0, 0, 300, 700),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QPoint> place = ardentis::app::CurvesWindowPlace(c.main, curves, c.screen);
    EXPECT_EQ(place, c.place);
    if (place.has_value()) {
      const QRect placed(*place, curves);
      EXPECT_FALSE(placed.intersects(c.main));
      EXPECT_TRUE(c.screen.contains(placed) || curves.height() > c.screen.height());
    }
  }
}

}  // namespace

// The window opens at a size that fits the screen: its preferred size where there is room,
// else as tall as the screen allows and wide enough for the two-column arrangement, beside
// the main window where that room holds it.
TEST(CurvesWindowSizeTest, FitsTheScreenItOpensOn) {
  const QSize frame(10, 30);
  const QSize oneColumn(520, 900);
  const QSize twoColumns(1000, 640);
  const struct {
    const char* name;
    QRect screen;
    QRect main;
    QSize size;
  } cases[] = {
      {"room for all", QRect(0, 0, 1920, 1080), QRect(0, 0, 332, 477), QSize(760, 940)},
      {"1366x768: two columns", QRect(0, 0, 1366, 768), QRect(500, 100, 332, 477),
       QSize(1000, 738)},
      {"1366x768 less a panel", QRect(0, 0, 1366, 740), QRect(0, 0, 332, 477), QSize(1000, 710)},
      {"two columns beside the main window", QRect(0, 0, 2560, 800), QRect(0, 0, 332, 477),
       QSize(1000, 770)},
      // Too small for either arrangement: one column beside the main window, which scrolls.
      {"150 % of 1366x768", QRect(0, 0, 910, 512), QRect(0, 0, 332, 477), QSize(568, 482)},
      {"tall and narrow: one column beside", QRect(0, 0, 1200, 1200), QRect(0, 0, 600, 477),
       QSize(590, 940)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size =
        ardentis::app::CurvesWindowSize(c.main, frame, c.screen, oneColumn, twoColumns);
    EXPECT_EQ(size, c.size);
    EXPECT_LE(size.width() + frame.width(), c.screen.width());
    EXPECT_LE(size.height() + frame.height(), c.screen.height());
  }
}

// Opened on a screen of 1366x768, and of 150 % of it (910x512 in the window's units), the
// window's frame fits the screen, and every chart has room for its title, its legend and
// the titles of its axes with their units: the view scrolls where the screen is too small.
TEST_F(CurvesTest, TitlesAndUnitsAreWholeOnSmallScreens) {
  TCurvesData unavailable = CacheData();
  unavailable.Record.counted = {};
  unavailable.Record.counted.unavailableReason =
      "this adapter does not count the vertices it shades";
  const struct {
    const char* name;
    QRect screen;
    int columns;
  } screens[] = {{"1366x768", QRect(0, 0, 1366, 768), 2}, {"150 %", QRect(0, 0, 910, 512), 1}};
  const QSize frame(10, 30);
  const QRect main(0, 0, 332, 477);
  for (const auto& screen : screens) {
    for (const TCurvesData& data : {CacheData(), BatchData(), unavailable, TCurvesData{}}) {
      SCOPED_TRACE(std::string(screen.name) + ", " + data.Adapter);
      TCurvesWindow window;
      window.Show(data);
      const QSize size = ardentis::app::CurvesWindowSize(main, frame, screen.screen,
                                                         window.LeastSize(1), window.LeastSize(2));
      window.resize(size);
      window.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(window.size(), size);
      EXPECT_TRUE(screen.screen.contains(QRect(QPoint(0, 0), size + frame)));
      EXPECT_EQ(window.View()->Columns(), screen.columns);
      for (int i = 0; i < 3; ++i) {
        const QChart* chart = window.View()->ChartView(i)->chart();
        const QString title = chart->title();
        const QFontMetrics titleMetrics(chart->titleFont());
        for (const QString& line : title.split("<br>")) {
          EXPECT_LE(titleMetrics.horizontalAdvance(line), chart->size().width() - 12)
              << line.toStdString();
        }
        // The legend's entries in their one row, each label whole beside its marker.
        const QFontMetrics legendMetrics(chart->legend()->font());
        int legendWidth = 0;
        for (const QLegendMarker* marker : chart->legend()->markers()) {
          legendWidth +=
              legendMetrics.horizontalAdvance(marker->label()) + 2 * legendMetrics.height();
        }
        EXPECT_LE(legendWidth, chart->size().width() - 12) << title.toStdString();
        for (const QAbstractAxis* axis : chart->axes()) {
          const int room = axis->orientation() == Qt::Vertical ? chart->plotArea().height()
                                                               : chart->plotArea().width();
          EXPECT_LE(QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText()), room)
              << title.toStdString() << ": " << axis->titleText().toStdString();
        }
      }
      // The heading's lines are whole at the window's width.
      const QLabel* heading = window.View()->Heading();
      EXPECT_LE(heading->heightForWidth(heading->width()), heading->height());
    }
  }
}

}  // namespace
