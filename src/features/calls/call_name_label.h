#pragma once

#include <QWidget>

namespace zv {

// A name drawn centred in large bold white type, at most `maxLines` lines, the last cut with an ellipsis.
// The text is drawn as plain text, never as markup.
class CallNameLabel : public QWidget
{
    Q_OBJECT

public:
    CallNameLabel(const QString& text, int pixelSize, int maxLines = 2, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    int pixelSize_;
    int maxLines_;
};

} // namespace zv
