#pragma once

#include "features/settings/widgets/appearance_view.h"

#include <QImage>
#include <QWidget>

namespace zv::settings {

// The live preview at the top of the appearance page: a short sample conversation drawn on the current chat
// background with the chosen font, text size, bubble radius and accent. It changes with every setting.
class LivePreviewCard : public QWidget
{
    Q_OBJECT

public:
    explicit LivePreviewCard(QWidget* parent = nullptr);

    void refresh(const AppearanceView& view);

    // What the card shows, for the page's tests.
    QString caption() const;
    QColor outgoingFill() const;
    QColor outgoingText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout
    {
        QRectF card;
        QRectF header;
        QRectF incoming;
        QRectF outgoing;
        double height = 0;
    };
    Layout layoutFor(double width) const;
    const QImage& customPicture();

    AppearanceView view_;
    QString pictureKey_;
    QImage picture_;
    QImage background_;
    QString backgroundKey_;
};

} // namespace zv::settings
