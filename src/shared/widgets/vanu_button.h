#pragma once

#include <QAbstractButton>
#include <QIcon>

#include <functional>

namespace zv {

enum class VanuButtonVariant { primary, secondary, text, outline };

// Where the icon sits; the button always draws it before its label.
enum class IconPosition { leading };

// The shared button: 56 high, as wide as its parent gives it, with pill-shaped ends. Without an action it is
// disabled.
class VanuButton : public QAbstractButton
{
    Q_OBJECT

public:
    VanuButton(const QString& label, std::function<void()> onPressed,
               VanuButtonVariant variant = VanuButtonVariant::primary, const QIcon& icon = QIcon(),
               IconPosition iconPosition = IconPosition::leading, QWidget* parent = nullptr);

    VanuButtonVariant variant() const { return variant_; }
    void setOnPressed(std::function<void()> onPressed);

    // The fill and content colours the button draws with in its current state.
    QColor backgroundColor() const;
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    std::function<void()> onPressed_;
    VanuButtonVariant variant_;
};

} // namespace zv
