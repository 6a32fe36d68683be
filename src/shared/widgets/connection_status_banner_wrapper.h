#pragma once

#include "core/connectivity/connection_status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace zv {

class ConnectivityService;

// Wraps a page and, while the connection is not online, slides a thin amber bar in at the top edge across the
// full width: a cloud-off icon, "<message> • <hint>" in at most two lines and a small spinner. The bar never
// takes pointer input; clicks reach the page below it. It follows the connectivity service's status stream for
// as long as the wrapper lives.
class ConnectionStatusBannerWrapper : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 280;

    // Takes `child` (the page) as its own; `service` defaults to the process-wide one and must outlive the
    // wrapper.
    explicit ConnectionStatusBannerWrapper(QWidget* child, QWidget* parent = nullptr,
        ConnectivityService* service = nullptr);
    ~ConnectionStatusBannerWrapper() override;

    QWidget* child() const { return child_; }
    // The status the banner shows now.
    const ConnectionStatus& shownStatus() const { return shown_; }
    // The text on the bar: "<message> • <hint>"; empty while online.
    static QString bannerText(const ConnectionStatus& status);

    // The strip above the page (test and screenshot access); hidden while online once it has slid out.
    QWidget* bannerStrip() const;
    // The bar's box in wrapper coordinates when fully shown; empty while online.
    QRect barGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showStatus(const ConnectionStatus& status);
    void placeStrip();

    QWidget* child_ = nullptr;
    QWidget* strip_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    ConnectionStatus shown_;
    // 0: fully above the top edge, 1: fully shown.
    qreal progress_ = 0.0;
};

} // namespace zv
