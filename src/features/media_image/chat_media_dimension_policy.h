#pragma once

#include <QSizeF>

#include <optional>

namespace zv {

// The box of a picture in a message, from the width and height the message carries, before any byte is known;
// the box does not change when the picture arrives. Pure.
class ChatMediaDimensionPolicy
{
public:
    ChatMediaDimensionPolicy() = delete;

    // The widest and the tallest a picture's box is in a conversation.
    static constexpr double kMaxWidth = 280;
    static constexpr double kMaxHeight = 340;

    // The picture's box in logical pixels: wide pictures are 280 wide, tall ones 340 high.
    static QSizeF resolve(std::optional<qint64> width, std::optional<qint64> height);
    // The aspect ratio resolve uses: the one a pending upload of that size takes (width / height within
    // 0.001..10; 1.33 when either is missing or below 1).
    static double safeRatioOf(std::optional<qint64> width, std::optional<qint64> height);

    // resolve's box fitted, ratio kept, under an optional maximum width and then an optional maximum height.
    static QSizeF displaySize(std::optional<qint64> width, std::optional<qint64> height,
                              std::optional<double> maxWidth, std::optional<double> maxHeight);

    // The width a picture drawn `displayWidth` wide is decoded at: 2.5 times it, halves away from zero, within
    // 360..1080 pixels.
    static int decodeWidth(double displayWidth);
};

} // namespace zv
