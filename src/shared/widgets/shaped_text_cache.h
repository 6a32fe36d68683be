#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>

#include <map>

namespace zv {

// Texts of list rows cut to a width and laid out once: shaping a name costs more than drawing it, and a list
// repainted on every keystroke shows the same names again and again. Plain text only.
class ShapedTextCache
{
public:
    // `text` elided to `width` with `mode` in `font`, ready for QPainter::drawStaticText.
    const QStaticText& shaped(const QString& text, const QFont& font, int width,
        Qt::TextElideMode mode = Qt::ElideRight);

    // Draws `text` (as shaped()) at the left of `box`, centred vertically, with the painter's pen.
    void draw(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
        Qt::TextElideMode mode = Qt::ElideRight);

private:
    // The few thousand lines a session shows are kept; beyond that the cache starts afresh.
    static constexpr std::size_t kLimit = 4000;
    std::map<QString, QStaticText> texts_;
};

} // namespace zv
