#include "app/CurvesView.h"

#include <QAbstractAxis>
#include <QChart>
#include <QEvent>
#include <QFontMetrics>
#include <QLegend>
#include <QLegendMarker>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/CountedAnalysis.h"

namespace ardentis::app {

QString CurvesHeading(const TCurvesData& data) {
  const analysis::TimedReuse& timed = data.Record.timed;
  const QString adapter =
      data.Adapter.empty() ? QString("no adapter") : QString::fromStdString(data.Adapter);
  // Once the counting has run, the timed results are final.
  QString timing = timed.size > 0      ? QString("timed cache size %1").arg(timed.size)
                   : data.CountingDone ? QString("timed: no cache found")
                                       : QString("timed: no cache size yet");
  if (timed.strategy.has_value()) {
    timing += *timed.strategy == analysis::kFifoPolicy ? " (FIFO)" : " (LRU)";
  }
  QString counted = data.CountingDone ? "counted: " + DescribeClassification(data.Record.counted)
                                      : QString("not counted yet");
  const analysis::CountedReuse& classification = data.Record.counted;
  if (classification.agreesWithTiming.has_value()) {
    counted += *classification.agreesWithTiming ? ", agrees with the timing"
                                                : ", disagrees with the timing";
  } else if (data.CountingDone && classification.kind == analysis::ReuseKind::Cache &&
             !analysis::TimingCanMeasure(classification.cacheSize)) {
    counted += ", a size the timing cannot measure";
  }
  const QString title = QString("Vertex reuse of %1").arg(adapter);
  return QString("<b>%1</b><br>%2; %3")
      .arg(title.toHtmlEscaped(), timing.toHtmlEscaped(), counted.toHtmlEscaped());
}

TCurvesView::TCurvesView(QWidget* parent)
    : QWidget(parent), heading_(new QLabel(this)), grid_(new QGridLayout()) {
  setObjectName("CurvesView");
  heading_->setObjectName("CurvesHeading");
  heading_->setTextFormat(Qt::RichText);
  heading_->setAlignment(Qt::AlignCenter);
  heading_->setWordWrap(true);
  // Three lines of a fixed height, whatever they say (the title, the results, and a line for
  // them to wrap into): a new heading never moves the charts, which would have them repainted
  // later, while a timed window runs.
  heading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  heading_->setFixedHeight(3 * heading_->fontMetrics().lineSpacing() + 6);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addLayout(grid_, 1);
  const char* names[] = {"RateChartView", "CountChartView", "StaircaseChartView"};
  for (std::size_t i = 0; i < views_.size(); ++i) {
    views_[i] = new QChartView(this);
    views_[i]->setObjectName(names[i]);
    views_[i]->setRenderHint(QPainter::Antialiasing);
    // The charts change only when Show rebuilds them, and the window then paints them at
    // once; nothing repaints them later on its own (while a timed window runs).
    views_[i]->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    views_[i]->installEventFilter(this);
  }
  Show(TCurvesData{});
  Arrange(1);
}

QSize TCurvesView::ChartLeastSize(int columns) const {
  int width = 0;
  int height = 0;
  for (const QChartView* view : views_) {
    // In two columns the last chart spans both.
    const int span = view == views_.back() && columns >= 2 ? 2 : 1;
    const QChart* chart = view->chart();
    const QStringList lines = chart->title().split("<br>");
    const QFontMetrics titleMetrics(chart->titleFont());
    int titleWidth = 0;
    for (const QString& line : lines) {
      titleWidth = std::max(titleWidth, titleMetrics.horizontalAdvance(line));
    }
    // The title's lines, the legend's two rows, the axis' labels and title below the plot,
    // and a plot as high as the vertical axis' title is long.
    const QFontMetrics metrics(chart->legend()->font());
    int plot = 4 * metrics.lineSpacing();
    for (const QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
      plot = std::max(plot, QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText()));
    }
    // The legend's entries in one row, each whole: its marker, its label and the gaps.
    int legendWidth = 0;
    for (const QLegendMarker* marker : chart->legend()->markers()) {
      if (marker->isVisible()) {
        legendWidth += metrics.horizontalAdvance(marker->label()) + 2 * metrics.height() + 8;
      }
    }
    width = std::max(
        {width, titleWidth + 4 * metrics.averageCharWidth() + 24, (legendWidth + 24) / span});
    height = std::max(height, static_cast<int>(lines.size()) * titleMetrics.lineSpacing() +
                                  7 * metrics.lineSpacing() + plot + 24);
  }
  return QSize(width, height);
}

bool TCurvesView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (auto* view = qobject_cast<QChartView*>(watched)) {
      view->viewport()->update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TCurvesView::FitTo(const QSize& area) {
  const QSize least = ChartLeastSize(1);
  const int charts = area.height() - heading_->height() - 24;  // less the layout's margins
  const bool tallEnough = charts >= 3 * least.height();
  const bool wideEnough = area.width() >= 2 * ChartLeastSize(2).width();
  Arrange(!tallEnough && wideEnough ? 2 : 1);
}

void TCurvesView::Arrange(int columns) {
  const QSize least = ChartLeastSize(columns);
  for (QChartView* view : views_) {
    view->setMinimumSize(least);
  }
  if (columns == columns_) {
    return;
  }
  columns_ = columns;
  for (QChartView* view : views_) {
    grid_->removeWidget(view);
  }
  for (int row = 0; row < 3; ++row) {
    grid_->setRowStretch(row, 0);
  }
  if (columns == 1) {
    for (int i = 0; i < 3; ++i) {
      grid_->addWidget(views_[static_cast<std::size_t>(i)], i, 0);
      grid_->setRowStretch(i, 1);
    }
  } else {
    grid_->addWidget(views_[0], 0, 0);
    grid_->addWidget(views_[1], 0, 1);
    grid_->addWidget(views_[2], 1, 0, 1, 2);
    grid_->setRowStretch(0, 1);
    grid_->setRowStretch(1, 1);
  }
}

void TCurvesView::Show(const TCurvesData& curves) {
  heading_->setText(CurvesHeading(curves));
  Replace(0, MakeRateChart(curves));
  Replace(1, MakeCountChart(curves));
  Replace(2, MakeStaircaseChart(curves));
  // New titles may need more room.
  if (columns_ != 0) {
    const QSize least = ChartLeastSize(columns_);
    for (QChartView* view : views_) {
      view->setMinimumSize(least);
    }
  }
}

void TCurvesView::PaintNow() {
  heading_->repaint();
  for (QChartView* view : views_) {
    view->viewport()->repaint();
  }
}

void TCurvesView::Replace(int index, QChart* chart) {
  QChartView* view = views_.at(static_cast<std::size_t>(index));
  // The view gives up the chart it held without deleting it.
  QChart* old = view->chart();
  view->setChart(chart);
  delete old;
}

}  // namespace ardentis::app
