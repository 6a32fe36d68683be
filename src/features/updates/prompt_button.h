#pragma once

#include "features/updates/update_icons.h"

#include <QLabel>
#include <QPushButton>

#include <optional>

namespace zv {

class BusySpinner;

// A button of the update prompt: filled in the theme's primary colour or a plain text button, with an
// optional leading icon that a spinner replaces while its action runs.
class PromptButton : public QPushButton
{
    Q_OBJECT
public:
    enum class Style { filled, text };

    PromptButton(Style style, std::optional<UpdateIcons::Kind> icon, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const;
    // Disabled, with the spinner and `busyLabel` in place of the icon and the label.
    void setBusy(bool busy, const QString& busyLabel = {});
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    Style style_;
    std::optional<UpdateIcons::Kind> iconKind_;
    QLabel* icon_;
    BusySpinner* spinner_;
    QLabel* text_;
    QString label_;
    bool busy_ = false;
};

} // namespace zv
