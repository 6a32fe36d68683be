#include "features/room_info/direct_peer_views.h"

#include "core/matrix/providers/member_providers.h"
#include "core/utils/display_name_sanitizer.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

DirectPeerProfileRepository* readRepository(platform::state::ProviderContainer& providers)
{
    try {
        return providers.read(directPeerProfileRepositoryProvider);
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Peer profiles: "_s + QString::fromUtf8(error.what());
        return nullptr;
    }
}

std::optional<platform::state::Subscription> listenRepository(platform::state::ProviderContainer& providers,
    std::function<void()> onChange)
{
    try {
        return providers.listen(directPeerProfileRepositoryProvider, std::move(onChange));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Peer profiles: "_s + QString::fromUtf8(error.what());
        return std::nullopt;
    }
}

bool blank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

PeerRepositoryFollower::PeerRepositoryFollower(platform::state::ProviderContainer& providers,
    std::function<void()> onChange, QObject* parent)
    : QObject(parent), providers_(providers), onChange_(std::move(onChange))
{
    if (auto subscription = listenRepository(providers_, [this] {
            follow();
            onChange_();
        }))
        subscription_ = std::move(*subscription);
    follow();
}

void PeerRepositoryFollower::follow()
{
    DirectPeerProfileRepository* repository = readRepository(providers_);
    if (repository == repository_.data() && changed_)
        return;
    disconnect(changed_);
    repository_ = repository;
    if (repository)
        changed_ = connect(repository, &DirectPeerProfileRepository::changed, this, [this] { onChange_(); });
}

bool PeerRepositoryFollower::isCurrent() const
{
    return repository_ && repository_.data() == readRepository(providers_);
}

DirectPeerListProfile::DirectPeerListProfile(platform::state::ProviderContainer& providers, QObject* parent)
    : QObject(parent), repository_(new PeerRepositoryFollower(providers, [this] { Q_EMIT changed(); }, this))
{
}

bool DirectPeerListProfile::eligible(const RoomInfo& room)
{
    const QString peer = room.directPeerUserId.value_or(QString()).trimmed();
    return room.isDirect && !room.isSpace && room.membership == matrix::Membership::Join
           && room.peerAvailability == PeerAvailabilityStatus::active && peer.startsWith(u'@') && peer.size() > 1;
}

bool DirectPeerListProfile::needsProfile(const RoomInfo& room, const RoomPresentation& presentation)
{
    const bool titleMissing = presentation.titleSource != RoomTitleSource::explicitName
                              && DisplayNameSanitizer::isRawOrInvalid(room.directPeerDisplayName);
    return titleMissing || blank(room.avatarUrl);
}

DirectPeerRowLook DirectPeerListProfile::lookFor(const RoomInfo& room, const RoomPresentation& presentation,
    const std::optional<DirectPeerProfile>& profile)
{
    DirectPeerRowLook look;
    look.title = presentation.titleSource == RoomTitleSource::explicitName
                     ? presentation.title
                     : directPeerProfileDisplayName(profile, presentation.title);
    if (!blank(room.avatarUrl))
        look.avatarUrl = room.avatarUrl;
    else if (profile && !blank(profile->avatarUrl))
        look.avatarUrl = profile->avatarUrl;
    return look;
}

DirectPeerRowLook DirectPeerListProfile::look(const RoomInfo& room, const RoomPresentation& presentation)
{
    const bool isEligible = eligible(room);
    const QString peer = room.directPeerUserId.value_or(QString()).trimmed();
    DirectPeerProfileRepository* repository = repository_->repository();
    std::optional<DirectPeerProfile> profile;
    if (isEligible && repository)
        profile = repository->cached(peer);
    if (isEligible && repository && needsProfile(room, presentation)) {
        const quint64 token = ++nextToken_;
        tokens_.insert(room.roomId, token);
        // After the frame: a later paint of the row replaces this request.
        QTimer::singleShot(0, this, [this, roomId = room.roomId, peer, token] { sendRequest(roomId, peer, token); });
    }
    return lookFor(room, presentation, profile);
}

void DirectPeerListProfile::sendRequest(const QString& roomId, const QString& peerId, quint64 token)
{
    if (tokens_.value(roomId) != token)
        return;
    tokens_.remove(roomId);
    // The repository of another account is not asked about this one's peers.
    if (repository_->isCurrent())
        repository_->repository()->requestVisible(peerId);
}

DirectPeerProfileHeaderTitle::DirectPeerProfileHeaderTitle(platform::state::ProviderContainer& providers,
    std::optional<QString> peerUserId, QString fallbackTitle, QWidget* parent)
    : QLabel(parent)
    , repository_(new PeerRepositoryFollower(providers, [this] { refresh(); }, this))
    , peerUserId_(std::move(peerUserId))
    , fallbackTitle_(std::move(fallbackTitle))
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(1);
    refresh();
}

void DirectPeerProfileHeaderTitle::setPeer(std::optional<QString> peerUserId, QString fallbackTitle)
{
    peerUserId_ = std::move(peerUserId);
    fallbackTitle_ = std::move(fallbackTitle);
    refresh();
}

void DirectPeerProfileHeaderTitle::refresh()
{
    std::optional<DirectPeerProfile> profile;
    if (peerUserId_ && repository_->repository())
        profile = repository_->repository()->cached(*peerUserId_);
    title_ = directPeerProfileDisplayName(profile, fallbackTitle_);
    // Tool tips guess rich text: the peer's name goes in escaped.
    setToolTip(u"<qt>"_s + title_.toHtmlEscaped() + u"</qt>"_s);
    setText(title_);
}

QSize DirectPeerProfileHeaderTitle::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(u"…"_s) + 2, QLabel::minimumSizeHint().height()};
}

void DirectPeerProfileHeaderTitle::paintEvent(QPaintEvent*)
{
    // One line, cut with an ellipsis to the width the header gives.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    painter.drawText(box, static_cast<int>(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(title_, Qt::ElideRight, box.width()));
}

} // namespace zv
