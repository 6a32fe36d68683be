#pragma once

#include <QColor>
#include <QWidget>

namespace zv::onboarding {

// A short static text on a rounded pill: the tag above a slide title and the feature chips.
class PillLabel : public QWidget
{
    Q_OBJECT

public:
    struct Style
    {
        QColor fill;
        QColor border;
        QColor text;
        int weight = 500;
        double size = 13;
        double letterSpacing = 0;
        int paddingX = 12;
        int paddingY = 7;
    };

    PillLabel(const QString& text, const Style& style, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setStyle(const Style& style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Style style_;
};

} // namespace zv::onboarding
