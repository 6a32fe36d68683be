#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <optional>

class QToolButton;

namespace zv {

// An icon of one glyph of the shipped icon font, by code point, in one colour (drawn at twice the size for
// sharp high-density screens).
QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize = 22);
// The same for a glyph named by its ligature ("arrow_back").
QIcon glyphIcon(const QString& ligature, const QColor& color, int pixelSize = 24);

// A flat tool button showing a ligature glyph (24 px unless given) in `color`, with a tooltip that is also its
// accessible name.
QToolButton* glyphToolButton(const QString& ligature, const QColor& color, const QString& toolTip, QWidget* parent,
                             int pixelSize = 24);

// A flat round icon button drawn from one glyph: a light round fill of the primary colour under the pointer or
// keyboard focus, faded when disabled. The glyph's colour follows the theme (see Tone) unless one is given.
class GlyphButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Tone {
        text,          // the theme's text colour
        primaryText,   // the fixed primary text colour of the brightness
        secondaryText, // the secondary text colour
    };

    // `box` is the button's side; pixelSize + 18 without one.
    GlyphButton(char16_t glyph, const QString& toolTip, QWidget* parent = nullptr, int pixelSize = 22, int box = 0);

    void setGlyph(char16_t glyph);
    char16_t glyph() const { return glyph_; }
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return color_; }
    void setTone(Tone tone);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    char16_t glyph_;
    int pixelSize_;
    int box_;
    bool keyboardFocus_ = false;
    Tone tone_ = Tone::text;
    std::optional<QColor> color_;
};

// The error-outline mark of failures, drawn in one colour.
class ErrorIcon : public QWidget
{
    Q_OBJECT

public:
    ErrorIcon(int size, const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace zv
