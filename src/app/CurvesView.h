#pragma once

// The three curves under a heading that names the adapter, one chart above the other: the
// Curves window shows this widget, and a picture is this widget rendered off screen.

#include <QChartView>
#include <QLabel>
#include <QWidget>
#include <array>

#include "app/CurvesCharts.h"

namespace ardentis::app {

class TCurvesView : public QWidget {
  Q_OBJECT
 public:
  explicit TCurvesView(QWidget* parent = nullptr);

  // Rebuilds the heading and the three charts from the data.
  void Show(const TCurvesData& curves);
  // Paints the heading and the charts now, not on the event loop's next turn.
  void PaintNow();

  QLabel* Heading() const { return heading_; }
  QChart* RateChart() const { return views_[0]->chart(); }
  QChart* CountChart() const { return views_[1]->chart(); }
  QChart* StaircaseChart() const { return views_[2]->chart(); }
  QChartView* ChartView(int index) const { return views_.at(static_cast<std::size_t>(index)); }

 private:
  void Replace(int index, QChart* chart);

  QLabel* heading_;
  std::array<QChartView*, 3> views_{};
};

// The heading's text: the adapter and the two results in plain words.
QString CurvesHeading(const TCurvesData& data);

}  // namespace ardentis::app
