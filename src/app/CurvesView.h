#pragma once

// The three curves under a heading that names the adapter, one chart above the other, or,
// where that leaves them too short to read, the two fan charts side by side above the
// staircase: the Curves window shows this widget, and a picture is this widget rendered off
// screen.

#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QSize>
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

  // The least size of a chart at which its title, legend, axis labels and axis titles with
  // their units are whole (the vertical axis' title runs along the plot's height), when the
  // charts stand in that many columns (in two, the last one spans both).
  QSize ChartLeastSize(int columns = 1) const;
  // Arranges the charts for an area of this size: in one column where they are not too short
  // there, else the fan charts side by side where the area is wide enough for that.
  void FitTo(const QSize& area);
  int Columns() const { return columns_; }

 protected:
  // A chart view that changed its size is painted anew: it repaints nothing on its own.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Replace(int index, QChart* chart);
  void Arrange(int columns);

  QLabel* heading_;
  QGridLayout* grid_;
  std::array<QChartView*, 3> views_{};
  int columns_ = 0;
};

// The heading's text: the adapter and the two results in plain words.
QString CurvesHeading(const TCurvesData& data);

}  // namespace ardentis::app
