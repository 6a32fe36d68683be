#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace zv {

class TypingIndicator;

// The line above the composer that tells who else is typing: a 32 px row under a thin top border with the
// animated dots and the text, in italic semi-bold 12 px on one line, cut with an ellipsis. It is a live region
// for assistive technology: its accessible name is the text, and each new text is announced.
class TypingIndicatorRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kDotsGap = 9;

    explicit TypingIndicatorRow(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as drawn in the current width (elided).
    QString shownText() const;
    // The blue of the dots and the text; a lighter blue on a dark theme.
    static QColor accentColor(bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    QRect textRect() const;

    QString text_;
    bool dark_ = false;
    TypingIndicator* dots_ = nullptr;
};

} // namespace zv
