#include "app/CurvesPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QSvgGenerator>
#include <string>
#include <string_view>

#include "app/CurvesView.h"
#include "platform/win/OutputFile.h"

namespace ardentis::app {

namespace {

// Paints the curves of data onto a device of the picture's size.
void PaintCurves(const TCurvesData& data, QPaintDevice& device) {
  const std::unique_ptr<TCurvesView> view = LayOutCurves(data);
  QPainter painter(&device);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  view->render(&painter);
}

}  // namespace

std::unique_ptr<TCurvesView> LayOutCurves(const TCurvesData& data) {
  auto view = std::make_unique<TCurvesView>();
  // Laid out as if shown, but never on a screen.
  view->setAttribute(Qt::WA_DontShowOnScreen);
  // At a set size; a window without a screen has no size limits to take from the layout.
  view->layout()->setSizeConstraint(QLayout::SetNoConstraint);
  view->resize(kCurvesPictureWidth, kCurvesPictureHeight);
  view->setAutoFillBackground(true);
  QPalette colours = view->palette();
  colours.setColor(QPalette::Window, Qt::white);
  view->setPalette(colours);
  view->Show(data);
  view->show();
  return view;
}

std::optional<TPictureFormat> PictureFormatFor(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "png") {
    return TPictureFormat::Png;
  }
  if (suffix == "svg") {
    return TPictureFormat::Svg;
  }
  return std::nullopt;
}

QImage RenderCurvesImage(const TCurvesData& data) {
  QImage image(kCurvesPictureWidth, kCurvesPictureHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  PaintCurves(data, image);
  return image;
}

QByteArray CurvesPictureBytes(const TCurvesData& data, TPictureFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (format == TPictureFormat::Png) {
    if (!RenderCurvesImage(data).save(&buffer, "PNG")) {
      return {};
    }
    return bytes;
  }
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(kCurvesPictureWidth, kCurvesPictureHeight));
  svg.setViewBox(QRect(0, 0, kCurvesPictureWidth, kCurvesPictureHeight));
  svg.setTitle(QString("Vertex reuse of %1").arg(QString::fromStdString(data.Adapter)));
  svg.setDescription("Ardentis: the timed sweep, the counted fan sweep and the staircase");
  PaintCurves(data, svg);
  return bytes;
}

QString SaveCurvesPicture(const TCurvesData& data, const QString& path) {
  const std::optional<TPictureFormat> format = PictureFormatFor(path);
  if (!format.has_value()) {
    return QString("%1: a picture is a .png or an .svg file").arg(path);
  }
  const QByteArray bytes = CurvesPictureBytes(data, *format);
  if (bytes.isEmpty()) {
    return QString("%1: the picture could not be drawn").arg(path);
  }
  // Written whole as every output file is: an earlier picture stays as it was on a failure.
  const std::string error = platform::WriteOutputFile(
      QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()));
  return QString::fromLocal8Bit(error.c_str());
}

}  // namespace ardentis::app
