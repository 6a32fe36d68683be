#pragma once

#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/rooms/room_info.h"
#include "core/matrix/sync_services.h"
#include "platform/state/provider_container.h"

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

// The direct-peer profile repository of the current account, followed across account switches: `onChange`
// runs when the repository is replaced and whenever it reports new profiles.
class PeerRepositoryFollower : public QObject
{
    Q_OBJECT

public:
    PeerRepositoryFollower(platform::state::ProviderContainer& providers, std::function<void()> onChange,
        QObject* parent);

    DirectPeerProfileRepository* repository() const { return repository_.data(); }
    // Whether `repository()` is still the one of the current account.
    bool isCurrent() const;

private:
    void follow();

    platform::state::ProviderContainer& providers_;
    std::function<void()> onChange_;
    QPointer<DirectPeerProfileRepository> repository_;
    QMetaObject::Connection changed_;
    platform::state::Subscription subscription_;
};

// What a direct room's row shows once the peer's profile is known.
struct DirectPeerRowLook
{
    QString title;
    std::optional<QString> avatarUrl;

    friend bool operator==(const DirectPeerRowLook&, const DirectPeerRowLook&) = default;
};

// The better title and picture of the room list's direct rooms whose own are missing: for a joined direct room
// (no space) with an active peer whose id is usable, and whose title is not an explicit name and whose peer
// name is raw, or whose picture is missing, it asks the direct-peer profile repository for the peer once the
// row has been painted, and tells the list to repaint when profiles arrive. Rows are painted, so this is one
// helper for the whole list rather than a wrapper per row: the list calls look() while painting a row.
// An account switch brings a new repository, which it follows. Main thread only.
class DirectPeerListProfile : public QObject
{
    Q_OBJECT

public:
    explicit DirectPeerListProfile(platform::state::ProviderContainer& providers, QObject* parent = nullptr);

    // The row's title and picture now; schedules the row's profile request (the latest paint's only) when the
    // row is eligible and in need of one.
    DirectPeerRowLook look(const RoomInfo& room, const RoomPresentation& presentation);

    static bool eligible(const RoomInfo& room);
    static bool needsProfile(const RoomInfo& room, const RoomPresentation& presentation);
    // The look from a profile: an explicit name stays; else the profile's usable name, else the presentation's
    // title; the room's own picture first, else the profile's.
    static DirectPeerRowLook lookFor(const RoomInfo& room, const RoomPresentation& presentation,
        const std::optional<DirectPeerProfile>& profile);

signals:
    // A profile arrived or the repository changed: repaint the rows.
    void changed();

private:
    void sendRequest(const QString& roomId, const QString& peerId, quint64 token);

    PeerRepositoryFollower* repository_;
    QHash<QString, quint64> tokens_;
    quint64 nextToken_ = 0;
};

// The chat header's one-line title: a direct chat's peer's profile name once the repository knows a usable one,
// else the fallback title (always the fallback for a group, whose peer id is none). It never asks for a profile
// itself. Plain text, cut with an ellipsis.
class DirectPeerProfileHeaderTitle : public QLabel
{
    Q_OBJECT

public:
    DirectPeerProfileHeaderTitle(platform::state::ProviderContainer& providers, std::optional<QString> peerUserId,
        QString fallbackTitle, QWidget* parent = nullptr);

    void setPeer(std::optional<QString> peerUserId, QString fallbackTitle);
    // The whole title (the label may show it cut).
    QString title() const { return title_; }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PeerRepositoryFollower* repository_;
    std::optional<QString> peerUserId_;
    QString fallbackTitle_;
    QString title_;
};

} // namespace zv
