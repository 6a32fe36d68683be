#include "features/workspace_rail/rail_look.h"

#include <QLabel>

#include <cmath>
#include <QPainter>

namespace zv::rail_look {

namespace {

class Dot : public QWidget
{
public:
    Dot(QWidget* parent, double diameter, const QColor& fill, const QColor& border, double borderWidth)
        : QWidget(parent), diameter_(diameter), fill_(fill), border_(border), borderWidth_(borderWidth)
    {
        const int box = int(std::ceil(diameter + borderWidth));
        setFixedSize(box, box);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border_, borderWidth_));
        painter.setBrush(fill_);
        const double inset = (width() - diameter_) / 2;
        painter.drawEllipse(QRectF(inset, inset, diameter_, diameter_));
    }

private:
    double diameter_;
    QColor fill_;
    QColor border_;
    double borderWidth_;
};

} // namespace

QWidget* dot(QWidget* parent, double diameter, const QColor& fill, const QColor& border, double borderWidth)
{
    return new Dot(parent, diameter, fill, border, borderWidth);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace zv::rail_look
