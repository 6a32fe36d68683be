#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace zv::sign_in {

// A small spinning ring, drawn while something runs.
class ProgressRing : public QWidget
{
    Q_OBJECT

public:
    ProgressRing(int diameter, QWidget* parent = nullptr);
    // The ring's colour; the theme's primary colour while none is set.
    void setColor(const QColor& color) { color_ = color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
    QColor color_;
};

// A round button showing one glyph of the icon font, with a tooltip.
class GlyphButton : public QAbstractButton
{
    Q_OBJECT

public:
    GlyphButton(char16_t glyph, int size, QWidget* parent = nullptr);
    void setGlyph(char16_t glyph);
    char16_t glyph() const { return glyph_; }
    // The glyph's colour; the secondary text colour while none is set.
    void setColor(const QColor& color) { color_ = color; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    int size_;
    QColor color_;
};

// The bar of the two modes, login and register: the segment of the current mode is filled with the primary
// colour and white text; the fill slides in 200 ms.
class AuthToggle : public QWidget
{
    Q_OBJECT

public:
    explicit AuthToggle(QWidget* parent = nullptr);

    void setLabels(const QString& login, const QString& registerText);
    void setLoginMode(bool loginMode);
    bool loginMode() const { return loginMode_; }
    QRect segmentRect(bool login) const;
    QSize sizeHint() const override;

signals:
    void modeChosen(bool loginMode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString login_;
    QString register_;
    bool loginMode_ = true;
    double fill_ = 0; // 0 on the login segment, 1 on the register segment
    QVariantAnimation slide_;
};

// An input of the form: a rounded box with a leading icon, the line edit and an optional trailing widget,
// and the validator's message under it.
class LoginTextField : public QWidget
{
    Q_OBJECT

public:
    LoginTextField(char16_t leadingGlyph, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    void setHint(const QString& hint) { edit_->setPlaceholderText(hint); }
    // Takes ownership of the widget shown at the end of the box.
    void addTrailing(QWidget* widget);
    void setError(const QString& error);
    QString error() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    char16_t glyph_;
    QWidget* box_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* error_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

// The main button: full width, 56 high, pill-shaped in the primary colour, the label in white bold 18 px
// followed by a forward arrow; while loading it is disabled and shows a small white ring instead.
class LoginButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LoginButton(QWidget* parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool loading_ = false;
    ProgressRing* ring_ = nullptr;
};

// A text with an optional leading or trailing glyph that acts like a link: the advanced toggle, the
// forgot-password link, the help-centre button and the underlined policy links.
class TextLink : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Tone { primary, secondary };

    TextLink(QWidget* parent = nullptr);
    void setLeadingGlyph(char16_t glyph) { leading_ = glyph; updateGeometry(); }
    void setTrailingGlyph(char16_t glyph) { trailing_ = glyph; update(); }
    void setUnderlined(bool underlined) { underlined_ = underlined; update(); }
    void setTone(Tone tone) { tone_ = tone; update(); }
    void setPixelSize(int size) { pixelSize_ = size; updateGeometry(); }
    void setWeight(int weight) { weight_ = weight; updateGeometry(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    char16_t leading_ = 0;
    char16_t trailing_ = 0;
    bool underlined_ = false;
    Tone tone_ = Tone::primary;
    int pixelSize_ = 14;
    int weight_ = 500;
};

} // namespace zv::sign_in
