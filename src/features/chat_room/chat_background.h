#pragma once

#include "core/theme/appearance_settings.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace zv {

// The chat background's layer at `size` logical pixels, or none when there is nothing to draw. With a custom
// picture (stored base64 that decodes to bytes): the base fill of the brightness, the picture scaled to cover
// at its opacity held within 0.05-1.0 (nothing when the bytes are not a picture), and a Gaussian blur of the
// stored sigma over everything when it is above 0. Otherwise the current preset's fill for the brightness,
// none when the preset has neither a gradient nor a colour for it.
std::optional<QImage> renderChatBackground(const QSize& size, qreal devicePixelRatio,
                                           const AppearanceSettings& settings, bool dark);

// The layer behind the whole conversation screen: the user's wallpaper.
class ChatBackground : public QWidget
{
    Q_OBJECT

public:
    explicit ChatBackground(QWidget* parent = nullptr);

    void setAppearance(const AppearanceSettings& settings, bool dark);
    // Whether a layer is drawn (false leaves the screen's own colour showing).
    bool hasLayer() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    AppearanceSettings settings_;
    bool dark_ = false;
    std::optional<QImage> layer_;
};

} // namespace zv
