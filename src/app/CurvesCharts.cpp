#include "app/CurvesCharts.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ardentis::app {

namespace {

using analysis::CachePolicy;
using analysis::CountedReuse;
using analysis::ReuseKind;

constexpr const char* kFanSizeTitle = "Fan size (vertices)";
// The count axes' least extent, so that an empty plot has whole numbers on its axes.
constexpr double kFewestShadedShown = 8;
constexpr double kShortestDrawShown = 1000;
// Batch lengths the staircase shows past the first batch boundary after the whole draws.
constexpr double kStaircaseBatchesShown = 8;
constexpr const char* kNotCountedYet = "counted after the timed tests";
constexpr const char* kShadedTitle = "Shaded (vertices)";

const QColor kMeasuredColour(0x1f, 0x5f, 0xa8);
const QColor kPredictedColour(0xe0, 0x7b, 0x10);
const QColor kMarkColour(0xc0, 0x1c, 0x28);
const QColor kThresholdColour(0x5e, 0x5c, 0x64);

// A chart title with a note in brackets on a line of its own: beside the title it would run
// past the chart's width, and the chart cuts a long title short.
QString WithNote(const QString& title, const QString& note) {
  return title + "<br>(" + note.toHtmlEscaped() + ")";
}

QString PolicyName(std::optional<CachePolicy> policy) {
  return policy.has_value() ? QString::fromUtf8(policy->Name().data(),
                                                static_cast<qsizetype>(policy->Name().size()))
                                  .toUpper()
                            : QString("other");
}

QChart* NewChart(const QString& title) {
  auto* chart = new QChart();
  chart->setTitle(title);
  QFont font = chart->titleFont();
  font.setBold(true);
  font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
  chart->setTitleFont(font);
  chart->setAnimationOptions(QChart::NoAnimation);
  // Room for the plot: the charts sit one above the other in a window of modest height.
  chart->setMargins(QMargins(6, 2, 6, 2));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setBackgroundRoundness(0);
  chart->legend()->setVisible(true);
  chart->legend()->setAlignment(Qt::AlignBottom);
  return chart;
}

QPen Pen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(colour);
  pen.setWidthF(width);
  pen.setStyle(style);
  return pen;
}

QLineSeries* NewLine(QChart* chart, const char* name, const QString& legend, const QPen& pen) {
  auto* series = new QLineSeries(chart);
  series->setObjectName(name);
  series->setName(legend);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

// The axis range of a set of values: from `low` (or less) to a little above the largest, so
// no point sits on the frame; [low, fallback] when there is nothing to show.
struct Range {
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  void Add(double value) {
    if (std::isfinite(value)) {
      Min = std::min(Min, value);
      Max = std::max(Max, value);
    }
  }
  bool Empty() const { return Min > Max; }
};

QValueAxis* LinearAxis(QChart* chart, Qt::Alignment side, const QString& title, double min,
                       double max, bool integers) {
  auto* axis = new QValueAxis(chart);
  axis->setTitleText(title);
  if (max <= min) {
    max = min + 1;
  }
  axis->setRange(min, max);
  axis->applyNiceNumbers();
  axis->setLabelFormat(integers && axis->max() - axis->min() >= axis->tickCount() - 1 ? "%d"
                                                                                      : "%g");
  chart->addAxis(axis, side);
  return axis;
}

void Attach(QChart* chart, QAbstractAxis* x, QAbstractAxis* y) {
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(x);
    series->attachAxis(y);
  }
}

// Sizes and lengths found by a search spread over orders of magnitude; a logarithmic axis
// (where allowed) shows the small values and the large ones alike.
QAbstractAxis* XAxis(QChart* chart, const QString& title, const Range& values, bool logAllowed) {
  if (logAllowed && !values.Empty() && values.Min > 0 && values.Max / values.Min >= 64) {
    auto* axis = new QLogValueAxis(chart);
    axis->setTitleText(title);
    // A label at every power of the base, and no more than about ten of them.
    const double doublings = std::log2(values.Max * 1.05 / values.Min);
    const double base = doublings <= 10 ? 2 : doublings <= 20 ? 4 : 16;
    const double low = std::floor(std::log(values.Min) / std::log(base));
    const double high = std::ceil(std::log(values.Max * 1.05) / std::log(base));
    axis->setBase(base);
    axis->setLabelFormat("%d");
    axis->setRange(std::pow(base, low), std::pow(base, high));
    axis->setMinorTickCount(0);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
  }
  const double max = values.Empty() ? 64 : values.Max * 1.02 + 1;
  return LinearAxis(chart, Qt::AlignBottom, title, 0, max, true);
}

void VerticalMark(QLineSeries* series, double x, double top) {
  series->append(x, 0);
  series->append(x, top);
}

// Shaded counts by fan size into a series, widening the axes' ranges to hold them.
template <class Counts>
void AppendCounts(QLineSeries* series, const Counts& counts, Range& sizes, Range& shaded) {
  for (const auto& [size, count] : counts) {
    series->append(size, static_cast<double>(count));
    sizes.Add(size);
    shaded.Add(static_cast<double>(count));
  }
}

}  // namespace

QString DescribeClassification(const CountedReuse& counted) {
  switch (counted.kind) {
    case ReuseKind::Cache:
      return QString("%1 cache of %2 entries")
          .arg(PolicyName(counted.policy))
          .arg(counted.cacheSize);
    case ReuseKind::Batch: {
      QString text = counted.batchIndices.has_value()
                         ? QString("batches of %1 indices").arg(*counted.batchIndices)
                         : QString("batch reuse");
      if (counted.batchDistinct.has_value()) {
        text += QString(", at most %1 distinct vertices").arg(*counted.batchDistinct);
      }
      if (counted.wholeDrawIndices.has_value()) {
        text += QString(", draws of up to %1 indices reused whole").arg(*counted.wholeDrawIndices);
      }
      return text;
    }
    case ReuseKind::None:
      return "no reuse";
    case ReuseKind::Unavailable:
      break;
  }
  return "counting not available";
}

TBatchSpan BatchSpan(std::uint32_t batchIndices, std::uint32_t wholeDrawIndices) {
  if (batchIndices == 0) {
    return {};
  }
  const std::uint64_t batch = batchIndices;
  const std::uint64_t boundaries =
      std::max<std::uint64_t>(1, (wholeDrawIndices + batch - 1) / batch);
  const double from = static_cast<double>(boundaries * batch);
  return {from, from + static_cast<double>(batch)};
}

QChart* MakeRateChart(const TCurvesData& data) {
  const analysis::TimedReuse& timed = data.Record.timed;
  QString title = "Timed sweep: frame rate against fan size";
  if (timed.rates.empty()) {
    title = WithNote(title, "nothing measured yet");
  }
  QChart* chart = NewChart(title);

  QLineSeries* measured = NewLine(chart, "measured", "Measured", Pen(kMeasuredColour, 2));
  measured->setPointsVisible(true);
  measured->setMarkerSize(5);
  Range sizes;
  Range rates;
  rates.Add(0);
  for (const auto& [size, fps] : timed.rates) {
    if (!std::isfinite(fps)) {
      continue;  // a window that lasted no time has no rate to draw
    }
    measured->append(size, fps);
    sizes.Add(size);
    rates.Add(fps);
  }

  const auto chosen = timed.rates.find(timed.size);
  const bool haveChosen =
      timed.size > 0 && chosen != timed.rates.end() && std::isfinite(chosen->second);
  const bool earlyStop = timed.threshold >= 0.5;

  sizes.Add(3);
  QValueAxis* x =
      LinearAxis(chart, Qt::AlignBottom, kFanSizeTitle, 0, std::max(sizes.Max + 1, 16.0), true);
  QValueAxis* y = LinearAxis(chart, Qt::AlignLeft, "Frame rate (fps)", 0, rates.Max * 1.1, false);
  const double top = y->max();

  if (timed.size > 0) {
    QLineSeries* mark =
        NewLine(chart, "chosenSize", QString("Chosen size: %1 vertices").arg(timed.size),
                Pen(kMarkColour, 2, Qt::DashLine));
    VerticalMark(mark, timed.size, top);
  }
  if (earlyStop && haveChosen) {
    // The sweep stops once a rate falls below the chosen size's rate divided by Threshold.
    QLineSeries* level = NewLine(
        chart, "threshold",
        QString("Early-stop threshold: rate at %1 / %2").arg(timed.size).arg(timed.threshold),
        Pen(kThresholdColour, 1.5, Qt::DotLine));
    const double rate = chosen->second / timed.threshold;
    level->append(0, rate);
    level->append(x->max(), rate);
  } else if (!earlyStop) {
    chart->setTitle(WithNote(title, QString("full sweep, Threshold %1").arg(timed.threshold)));
  }
  Attach(chart, x, y);
  return chart;
}

QChart* MakeCountChart(const TCurvesData& data) {
  const CountedReuse& counted = data.Record.counted;
  QString title = "Counted: shaded vertices per 3333-triangle draw against fan size";
  if (!data.CountingDone) {
    title = WithNote(title, kNotCountedYet);
  } else if (counted.kind == ReuseKind::Unavailable) {
    title = WithNote(
        title,
        counted.unavailableReason.empty()
            ? QString("not available")
            : QString("not available: %1").arg(QString::fromStdString(counted.unavailableReason)));
  }
  QChart* chart = NewChart(title);

  QLineSeries* points = NewLine(chart, "counted", "Counted", Pen(kMeasuredColour, 2));
  points->setPointsVisible(true);
  points->setMarkerSize(5);
  Range sizes;
  Range shaded;
  shaded.Add(0);
  AppendCounts(points, counted.fan, sizes, shaded);
  if (!data.PredictedFan.empty()) {
    QLineSeries* predicted =
        NewLine(chart, "predicted", "Predicted: " + DescribeClassification(counted),
                Pen(kPredictedColour, 2, Qt::DashLine));
    AppendCounts(predicted, data.PredictedFan, sizes, shaded);
  }

  const bool cache = counted.kind == ReuseKind::Cache && counted.cacheSize > 0;
  if (cache) {
    sizes.Add(counted.cacheSize);
  }
  QAbstractAxis* x = XAxis(chart, kFanSizeTitle, sizes, true);
  QValueAxis* y = LinearAxis(chart, Qt::AlignLeft, kShadedTitle, 0,
                             std::max(shaded.Max * 1.1, kFewestShadedShown), true);
  if (cache) {
    QLineSeries* mark = NewLine(chart, "cacheSize",
                                QString("Counted cache size: %1 entries").arg(counted.cacheSize),
                                Pen(kMarkColour, 2, Qt::DashLine));
    VerticalMark(mark, counted.cacheSize, y->max());
    // A logarithmic axis has no zero: the mark starts at the axis' foot instead.
    if (qobject_cast<QLogValueAxis*>(x) != nullptr) {
      mark->replace(0, counted.cacheSize, y->min());
    }
  }
  Attach(chart, x, y);
  return chart;
}

QChart* MakeStaircaseChart(const TCurvesData& data) {
  const CountedReuse& counted = data.Record.counted;
  QString title = "Counted: repeated triangle, shaded vertices against draw length";
  if (!data.CountingDone) {
    title = WithNote(title, kNotCountedYet);
  } else if (counted.kind == ReuseKind::Unavailable) {
    title = WithNote(title, "not available");
  }
  QChart* chart = NewChart(title);

  // The counts are samples that the analysis' search drew; the staircase between them is the
  // classification's, drawn beside them.
  auto* points = new QScatterSeries(chart);
  points->setObjectName("counted");
  points->setName("Counted");
  points->setColor(kMeasuredColour);
  points->setBorderColor(kMeasuredColour);
  points->setMarkerSize(7);
  Range lengths;
  for (const auto& [length, count] : counted.staircase) {
    points->append(length, static_cast<double>(count));
    lengths.Add(length);
  }

  const bool batch = counted.kind == ReuseKind::Batch && counted.batchIndices.value_or(0) > 0;
  TBatchSpan span;
  if (batch) {
    span = BatchSpan(*counted.batchIndices, counted.wholeDrawIndices.value_or(0));
    lengths.Add(span.To);
  }
  if (counted.wholeDrawIndices.has_value()) {
    lengths.Add(*counted.wholeDrawIndices);
  }
  // Batches are read off the steps: a few batch lengths past the draws reused whole, not the
  // whole length the search reached, where a step would be a pixel wide.
  double shownMax = lengths.Empty() ? kShortestDrawShown : lengths.Max;
  if (batch) {
    const double zoom = span.To + kStaircaseBatchesShown * *counted.batchIndices;
    if (shownMax > zoom) {
      shownMax = zoom;
      title = WithNote(
          title, QString("lengths up to %1 shown; counted up to %2").arg(zoom).arg(lengths.Max));
      chart->setTitle(title);
    }
  }
  Range shaded;
  shaded.Add(0);
  for (const auto& [length, count] : counted.staircase) {
    if (length <= shownMax) {
      shaded.Add(static_cast<double>(count));
    }
  }
  if (!data.PredictedStaircase.empty()) {
    // The classification is named in the heading; the legend keeps to one line.
    QLineSeries* predicted = NewLine(chart, "predicted", "Predicted", Pen(kPredictedColour, 2));
    for (const auto& [length, count] : data.PredictedStaircase) {
      if (length <= shownMax * 1.5) {
        predicted->append(length, count);
      }
      if (length <= shownMax) {
        shaded.Add(count);
      }
    }
  }
  chart->addSeries(points);  // above the predicted line

  Range xRange;
  if (!lengths.Empty()) {
    xRange.Add(lengths.Min);
  }
  xRange.Add(shownMax);
  QAbstractAxis* x = XAxis(chart, "Draw length (indices)", xRange, !batch);
  QValueAxis* y = LinearAxis(chart, Qt::AlignLeft, kShadedTitle, 0,
                             std::max(shaded.Max * 1.15 + 3, kFewestShadedShown), true);

  if (batch) {
    // A dimension line one batch length wide, between two batch boundaries, above the steps.
    QLineSeries* mark = NewLine(chart, "batchLength",
                                QString("Batch length: %1 indices").arg(*counted.batchIndices),
                                Pen(kMarkColour, 2.5));
    const double stepTop = 3.0 * std::ceil(span.To / *counted.batchIndices + 1);
    const double level = std::min(stepTop + (y->max() - stepTop) * 0.3, y->max() * 0.97);
    const double tick = (y->max() - shaded.Max) * 0.2;
    mark->append(span.From, level - tick);
    mark->append(span.From, level + tick);
    mark->append(span.From, level);
    mark->append(span.To, level);
    mark->append(span.To, level + tick);
    mark->append(span.To, level - tick);
  }
  if (counted.wholeDrawIndices.has_value()) {
    QLineSeries* mark =
        NewLine(chart, "wholeDraw",
                QString("Draws reused whole: up to %1 indices").arg(*counted.wholeDrawIndices),
                Pen(kThresholdColour, 1.5, Qt::DashLine));
    VerticalMark(mark, *counted.wholeDrawIndices, y->max());
  }
  Attach(chart, x, y);
  return chart;
}

}  // namespace ardentis::app
