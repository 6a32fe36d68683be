#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zv::sign_on {

// A turning arc in the theme's primary colour: work is under way.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

// The error-outline icon in the failure red.
class ErrorIcon : public QWidget
{
    Q_OBJECT

public:
    ErrorIcon(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A round icon button of the app bar: one glyph of the shipped icon font, with a tooltip.
class GlyphButton : public QAbstractButton
{
    Q_OBJECT

public:
    GlyphButton(char16_t glyph, const QString& toolTip, std::function<void()> onPressed, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
};

// The failure red of the sign-on screens.
inline constexpr QRgb kFailureRed = 0xFFEF4444;

// Glyphs of the shipped icon font.
namespace glyph {
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t key = 0xe0da;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t arrowBack = 0xe5c4;
} // namespace glyph

} // namespace zv::sign_on
