#pragma once

// The three curves as one picture, drawn off screen (no display needed): PNG or SVG, chosen
// by the file name's extension.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "app/CurvesCharts.h"

namespace ardentis::app {

inline constexpr int kCurvesPictureWidth = 1000;
inline constexpr int kCurvesPictureHeight = 1300;

enum class TPictureFormat { Png, Svg };

// The format for a file name: .png or .svg in any case; none for anything else.
std::optional<TPictureFormat> PictureFormatFor(const QString& path);

class TCurvesView;

// The curves laid out at the picture's size, off screen: what a picture is rendered from.
std::unique_ptr<TCurvesView> LayOutCurves(const TCurvesData& data);

// The picture as an image of kCurvesPictureWidth × kCurvesPictureHeight pixels.
QImage RenderCurvesImage(const TCurvesData& data);

// The picture's bytes in the format; empty when it could not be drawn.
QByteArray CurvesPictureBytes(const TCurvesData& data, TPictureFormat format);

// Writes the picture to path as every output file is written (platform::WriteOutputFile).
// Empty on success, else why it could not be written.
QString SaveCurvesPicture(const TCurvesData& data, const QString& path);

}  // namespace ardentis::app
