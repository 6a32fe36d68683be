#pragma once

#include <QAbstractButton>
#include <QColor>

class QToolButton;

namespace zv {

// The colours every call screen shares: the dark page, the hang-up red, the highlight blue and the call green.
namespace callcolor {
inline const QColor page{0x0B, 0x12, 0x1A};
inline const QColor hangUp{0xEF, 0x44, 0x44};
inline const QColor blue{0x21, 0x96, 0xF3};
inline const QColor green{0x4C, 0xAF, 0x50};
} // namespace callcolor

// Gives a full-screen call screen its dark page, whatever the theme.
void useDarkCallPage(QWidget* screen);

// A flat white icon button of a call screen's top row (back, options, minimise, add person).
QToolButton* callBarButton(char16_t glyph, const QString& objectName, const QString& toolTip, int iconSize,
                           QWidget* parent);

// A round call control: a disc of `diameter` px filled with one colour, a glyph of the icon font centred in it,
// and an optional caption beneath. The call screens change the glyph, colours and caption as their flags flip.
class CallButton : public QAbstractButton
{
    Q_OBJECT

public:
    CallButton(char16_t glyph, int diameter, int glyphSize, QWidget* parent = nullptr);

    void setGlyph(char16_t glyph);
    void setColors(const QColor& fill, const QColor& glyph);
    // The caption under the disc; empty for none.
    void setCaption(const QString& caption);
    // The caption's colour; white by default (the call screens are dark).
    void setCaptionColor(const QColor& color);

    char16_t glyph() const { return glyph_; }
    QColor fill() const { return fill_; }
    QColor glyphColor() const { return glyphColor_; }
    QString caption() const { return caption_; }
    int diameter() const { return diameter_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    int diameter_;
    int glyphSize_;
    QColor fill_{255, 255, 255, 61};
    QColor glyphColor_{Qt::white};
    QColor captionColor_{Qt::white};
    QString caption_;
};

} // namespace zv
