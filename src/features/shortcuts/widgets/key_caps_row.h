#pragma once

#include <QStringList>
#include <QWidget>

namespace zv::shortcuts {

// The key caps of one shortcut, one small rounded cap per key with its text in a bold monospace face, aligned
// to the end of the row and wrapping onto further lines when they do not fit. Light caps with dark text in a
// light theme, dark caps with light text in a dark theme.
class KeyCapsRow : public QWidget
{
    Q_OBJECT

public:
    explicit KeyCapsRow(const QStringList& caps, QWidget* parent = nullptr);

    const QStringList& caps() const { return caps_; }
    // Each cap's box, laid out for the current width.
    QList<QRectF> capRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont capFont(const QString& cap) const;
    QSizeF capSize(const QString& cap) const;
    QList<QRectF> layoutFor(qreal width) const;

    QStringList caps_;
};

} // namespace zv::shortcuts
