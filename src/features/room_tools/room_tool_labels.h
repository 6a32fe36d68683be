#pragma once

#include "shared/widgets/account_form.h"

#include <QFrame>
#include <QMouseEvent>

#include <functional>

namespace zv {

// A themed label that never interprets its text as rich text (names and bodies come from other users).
inline QLabel* plainLabel(const QString& text, int weight, double size, ThemedLabel::Role role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, weight, size, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A card that reports a click anywhere on it that its buttons did not take.
class TappableCard : public QFrame
{
public:
    TappableCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Taking the press makes the release come here.
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onTap_;
};

// The primary colour washed out, as a style-sheet colour: the fill behind primary-coloured icons.
inline QString primaryWash(const QColor& primary)
{
    return QStringLiteral("rgba(%1, %2, %3, 0.14)").arg(primary.red()).arg(primary.green()).arg(primary.blue());
}

} // namespace zv
