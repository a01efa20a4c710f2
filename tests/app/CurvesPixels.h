#pragma once

// Reading a rendered curves picture: the colours of the curves and of the marks, and how much
// of a chart's plot height a colour covers around a value's column.

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPointF>

#include "app/CurvesView.h"

namespace ardentis::testing {

// The marks' red and the measured curves' blue.
inline bool Reddish(QRgb pixel) {
  return qRed(pixel) > 150 && qGreen(pixel) < 110 && qBlue(pixel) < 110;
}
inline bool Bluish(QRgb pixel) {
  return qBlue(pixel) > 120 && qRed(pixel) < 110;
}

// Where a chart value lies in the picture.
inline QPoint PicturePoint(const ardentis::app::TCurvesView& view, int chartIndex, QPointF value) {
  QChartView* chartView = view.ChartView(chartIndex);
  QChart* chart = chartView->chart();
  const QPointF inChart = chart->mapToPosition(value, chart->series().first());
  const QPoint inViewport = chartView->mapFromScene(chart->mapToScene(inChart));
  return chartView->viewport()->mapTo(&view, inViewport);
}

// The share of the plot area's rows that have a pixel of the kind within two columns of x.
template <typename Kind>
inline double ColumnShare(const QImage& image, const ardentis::app::TCurvesView& view,
                          int chartIndex, double x, Kind kind) {
  QChart* chart = view.ChartView(chartIndex)->chart();
  const QRectF plot = chart->plotArea();
  const QPointF top = chart->mapToValue(plot.topLeft());
  const QPointF bottom = chart->mapToValue(plot.bottomLeft());
  const int column = PicturePoint(view, chartIndex, QPointF(x, top.y())).x();
  const int first = PicturePoint(view, chartIndex, QPointF(x, top.y())).y();
  const int last = PicturePoint(view, chartIndex, QPointF(x, bottom.y())).y();
  int hits = 0;
  for (int y = first; y <= last; ++y) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (kind(image.pixel(column + dx, y))) {
        ++hits;
        break;
      }
    }
  }
  return last > first ? static_cast<double>(hits) / (last - first + 1) : 0.0;
}

}  // namespace ardentis::testing
