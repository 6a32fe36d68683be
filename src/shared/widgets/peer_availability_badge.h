#pragma once

#include "core/matrix/accounts/peer_availability_status.h"

#include <QString>
#include <QWidget>

namespace zv {

// The pill after a peer's name in room tiles and the conversation header: nothing for an active account,
// "Không hoạt động" or "Tài khoản đã vô hiệu hóa" in red otherwise.
class PeerAvailabilityBadge : public QWidget
{
    Q_OBJECT

public:
    explicit PeerAvailabilityBadge(PeerAvailabilityStatus status, QWidget* parent = nullptr);

    void setStatus(PeerAvailabilityStatus status);
    PeerAvailabilityStatus status() const { return status_; }
    // The badge's text; empty for an active account.
    QString text() const;

    static QString textFor(PeerAvailabilityStatus status);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QFont labelFont() const;

    PeerAvailabilityStatus status_;
};

} // namespace zv
