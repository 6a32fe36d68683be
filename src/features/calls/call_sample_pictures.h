#pragma once

#include <QImage>
#include <QSize>

namespace zv {

// The pictures of the sample call layout, drawn by the application itself so that the sample needs no network:
// a landscape for the background, a person for the centre circle and another for the self-view box.
namespace callsample {

enum class Picture { background, person, preview };

// The picture at `size` (device-independent pixels).
QImage picture(Picture which, const QSize& size);
// `image` blurred with a Gaussian-like kernel of about `sigma` px.
QImage blurred(const QImage& image, qreal sigma);

} // namespace callsample

} // namespace zv
