#pragma once

#include <QString>
#include <QWidget>

namespace zv {

// Wrapped text limited to a number of lines; text beyond the last line is cut with an ellipsis.
class ClampedTextLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ClampedTextLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }

    // The lines drawn at `width`; the last one ends in an ellipsis when text was cut.
    QStringList visibleLines(int width) const;
    bool isClipped(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout
    {
        QStringList lines;
        bool clipped = false;
    };
    Layout layoutFor(int width) const;

    QString text_;
    int maxLines_ = 4;
};

} // namespace zv
