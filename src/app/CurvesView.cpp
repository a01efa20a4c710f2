#include "app/CurvesView.h"

#include <QChart>
#include <QVBoxLayout>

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
  if (data.Record.counted.agreesWithTiming.has_value()) {
    counted += *data.Record.counted.agreesWithTiming ? ", agrees with the timing"
                                                     : ", disagrees with the timing";
  }
  const QString title = QString("Vertex reuse of %1").arg(adapter);
  return QString("<b>%1</b><br>%2; %3")
      .arg(title.toHtmlEscaped(), timing.toHtmlEscaped(), counted.toHtmlEscaped());
}

TCurvesView::TCurvesView(QWidget* parent) : QWidget(parent), heading_(new QLabel(this)) {
  setObjectName("CurvesView");
  heading_->setObjectName("CurvesHeading");
  heading_->setTextFormat(Qt::RichText);
  heading_->setAlignment(Qt::AlignCenter);
  // Two lines of a fixed height, whatever they say: a new heading never moves the charts,
  // which would have them repainted later, while a timed window runs.
  heading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  heading_->setFixedHeight(2 * heading_->fontMetrics().lineSpacing() + 6);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  const char* names[] = {"RateChartView", "CountChartView", "StaircaseChartView"};
  for (std::size_t i = 0; i < views_.size(); ++i) {
    views_[i] = new QChartView(this);
    views_[i]->setObjectName(names[i]);
    views_[i]->setRenderHint(QPainter::Antialiasing);
    // The charts change only when Show rebuilds them, and the window then paints them at
    // once; nothing repaints them later on its own (while a timed window runs).
    views_[i]->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    views_[i]->setMinimumHeight(180);
    layout->addWidget(views_[i], 1);
  }
  Show(TCurvesData{});
}

void TCurvesView::Show(const TCurvesData& curves) {
  heading_->setText(CurvesHeading(curves));
  Replace(0, MakeRateChart(curves));
  Replace(1, MakeCountChart(curves));
  Replace(2, MakeStaircaseChart(curves));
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
