#pragma once

#include "features/onboarding/models/onboarding_slide.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace zv::onboarding {

// The company link on the last slide's card: globe icon, web site host, open-in-new icon.
class LinkBadge : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LinkBadge(QWidget* parent = nullptr);

    void setHost(const QString& host);
    QString host() const { return text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The 280 × 240 card in the upper part of a slide: the slide's accent border and glow, its icon as a large
// faint watermark in the top right corner, and its illustration.
class VisualCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 240;
    static constexpr int kGlow = 18; // room around the card for its glow

    explicit VisualCard(QWidget* parent = nullptr);

    void setSlide(const SlideData& slide, const QString& websiteHost);
    IllustrationType illustration() const { return slide_.illustration; }

    // The texts the illustration shows, top to bottom.
    QStringList texts() const;
    // The company link; shown on the company card only when a web site is set.
    LinkBadge* linkBadge() const { return linkBadge_; }

    QSize sizeHint() const override { return QSize(kWidth + 2 * kGlow, kHeight + 2 * kGlow); }

signals:
    void linkActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF cardRect() const;
    void placeLinkBadge();
    void paintChat(QPainter& painter, const QRectF& card) const;
    void paintSecurity(QPainter& painter, const QRectF& card) const;
    void paintAi(QPainter& painter, const QRectF& card) const;
    void paintCompany(QPainter& painter, const QRectF& card) const;

    SlideData slide_;
    QPixmap appIcon_;
    LinkBadge* linkBadge_ = nullptr;
};

} // namespace zv::onboarding
