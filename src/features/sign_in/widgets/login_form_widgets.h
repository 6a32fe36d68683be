#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QVariantAnimation>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace zv {
class BusySpinner;
}

namespace zv::sign_in {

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
    BusySpinner* ring_ = nullptr;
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
