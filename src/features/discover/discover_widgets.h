#pragma once

#include "features/discover/mini_app.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace zv::discover {

// A label of the icon font: `ligature` names the glyph ("search", "cake").
QLabel* glyphLabel(const QString& ligature, int pixelSize, const QColor& color, QWidget* parent);
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A borderless text button drawn in `color`.
QAbstractButton* textButton(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// Text on at most `maxLines` lines, the last one cut with an ellipsis.
class ClampedLabel : public QWidget
{
    Q_OBJECT

public:
    ClampedLabel(const QString& text, const QFont& font, const QColor& color, int maxLines, QWidget* parent);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString text_;
    QColor color_;
    int maxLines_;
};

// One utility tile: the icon in a 52 × 52 tinted rounded square and the label below on one line.
class MiniAppTile : public QAbstractButton
{
    Q_OBJECT

public:
    MiniAppTile(const MiniApp& app, QWidget* parent);

    const MiniApp& app() const { return app_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MiniApp app_;
};

} // namespace zv::discover
