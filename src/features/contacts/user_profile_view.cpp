#include "features/contacts/user_profile_view.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/profiles/contact_card_fields.h"
#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/matrix_user_provider.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/room_service.h"
#include "core/matrix/server/matrix_admin_service.h"
#include "core/matrix/social_profile_service.h"
#include "core/matrix/sync_services.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/contact_interaction_utils.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/contact_field_rows.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSharedGroupsShown = 5;

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// The work and contact record; a failure gives an empty record.
QCoro::Task<std::map<QString, QString>> fetchRecord(MatrixAdminService* service, QString userId, QString fallback)
{
    if (!service)
        co_return std::map<QString, QString>{};
    try {
        auto fetching = service->fetchUserExtendedProfile(std::move(userId), std::move(fallback));
        std::map<QString, QString> record = co_await std::move(fetching);
        co_return record;
    } catch (const std::exception& error) {
        AppLogService::warn(u"Profile record not loaded: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
    }
    co_return std::map<QString, QString>{};
}

// The ignore list; a failure gives an empty list.
QCoro::Task<QStringList> fetchBlocked(std::shared_ptr<MatrixUserProvider> provider)
{
    if (!provider)
        co_return QStringList{};
    try {
        auto reading = provider->getBlockedUsers();
        QStringList blocked = co_await std::move(reading);
        co_return blocked;
    } catch (const std::exception& error) {
        AppLogService::warn(u"Ignore list not read: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
    }
    co_return QStringList{};
}

// Without a peer profile repository: the remembered identity, each part falling back to the host's.
DirectPeerProfile rememberedProfile(const std::optional<ViewerPeerIdentity>& remembered,
                                    const std::optional<QString>& hostName, const std::optional<QString>& hostAvatar)
{
    DirectPeerProfile peer;
    peer.displayName = remembered ? nonEmpty(remembered->displayName) : std::nullopt;
    if (!peer.displayName)
        peer.displayName = hostName;
    peer.avatarUrl = remembered ? nonEmpty(remembered->avatarUrl) : std::nullopt;
    if (!peer.avatarUrl)
        peer.avatarUrl = hostAvatar;
    return peer;
}

// The name and avatar a load settles on: the peer profile's, else the remembered identity's, else the host's.
std::pair<QString, std::optional<QString>> resolvedIdentity(const DirectPeerProfile& peer,
    const std::optional<ViewerPeerIdentity>& remembered, const std::optional<QString>& hostName,
    const std::optional<QString>& hostAvatar)
{
    QString name = peer.displayName.value_or(QString());
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        name = remembered ? remembered->displayName : hostName.value_or(QString());
    std::optional<QString> avatar = nonEmpty(peer.avatarUrl);
    if (!avatar && remembered)
        avatar = nonEmpty(remembered->avatarUrl);
    if (!avatar)
        avatar = nonEmpty(hostAvatar);
    return {name, avatar};
}

// The room service when the session has one; null otherwise.
MatrixRoomService* roomServiceOf(platform::state::ProviderContainer& providers)
{
    MatrixSessionAccess* session = providers.read(matrixServiceProvider);
    if (!session)
        return nullptr;
    return session->roomService();
}

// Unavailable when the user left or was banned from the host's room; active otherwise and without a room.
PeerAvailabilityStatus availabilityIn(MatrixRoomService* rooms, const std::optional<QString>& roomId,
                                      const QString& userId)
{
    if (!rooms || !roomId)
        return PeerAvailabilityStatus::active;
    const std::shared_ptr<matrix::Room> room = rooms->getRoomById(*roomId);
    if (!room)
        return PeerAvailabilityStatus::active;
    const std::optional<matrix::Member> member = room->member(userId);
    if (!member)
        return PeerAvailabilityStatus::active;
    const std::optional<matrix::Membership> membership = member->membership();
    if (membership == matrix::Membership::Leave || membership == matrix::Membership::Ban)
        return PeerAvailabilityStatus::unavailable;
    return PeerAvailabilityStatus::active;
}

ViewerPeerIdentityStore& identityStore(const UserProfileServices& services)
{
    if (services.identities)
        return *services.identities;
    return ViewerPeerIdentityStore::instance();
}

// One of the four actions: an icon on a tinted circle above a short label; drawn at 38 % when disabled.
class ProfileActionButton : public QAbstractButton
{
public:
    ProfileActionButton(const QString& ligature, const QString& label, const QColor& color, QWidget* parent)
        : QAbstractButton(parent), ligature_(ligature), color_(color)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFont(WidgetTheme::font(600, 12));
        setMinimumHeight(72);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {72, 72}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.38);
        const int circle = 44;
        const QRect disc((width() - circle) / 2, 2, circle, circle);
        QColor fill = color_;
        fill.setAlphaF(underMouse() && isEnabled() ? 0.22 : 0.13);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        glyphIcon(ligature_, color_, 22).paint(&painter, disc.adjusted(11, 11, -11, -11));
        painter.setPen(AppColors::textPrimary(WidgetTheme::of(this)));
        painter.setFont(font());
        painter.drawText(QRect(0, circle + 6, width(), height() - circle - 6), Qt::AlignHCenter | Qt::AlignTop,
                         text());
    }

private:
    QString ligature_;
    QColor color_;
};

QFrame* divider(const AppThemeData& theme, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(u"QFrame { background: %1; border: none; }"_s.arg(AppColors::border(theme).name()));
    return line;
}

QLabel* iconLabel(const QString& ligature, const QColor& color, QWidget* parent, int size = 20)
{
    auto* icon = new QLabel(parent);
    icon->setFixedSize(size + 4, size + 4);
    icon->setPixmap(glyphIcon(ligature, color, size).pixmap(size, size));
    return icon;
}

} // namespace

QString toString(UserProfileHost host)
{
    switch (host) {
    case UserProfileHost::embedded:
        return u"UserProfileHost.embedded"_s;
    case UserProfileHost::dialog:
        return u"UserProfileHost.dialog"_s;
    case UserProfileHost::page:
        return u"UserProfileHost.page"_s;
    }
    return {};
}

QString SharedGroup::safeTitle() const
{
    if (DisplayNameSanitizer::isRawOrInvalid(title))
        return u"Nhóm trò chuyện"_s;
    return title.trimmed();
}

std::vector<SharedGroup> sharedGroupsFor(const std::vector<SharedGroup>& groups, const QString& userId,
                                         const QString& currentUserId)
{
    std::vector<SharedGroup> shared;
    for (const SharedGroup& group : groups) {
        if (group.joinedMembers.contains(userId) && group.joinedMembers.contains(currentUserId))
            shared.push_back(group);
    }
    return shared;
}

std::vector<SharedGroup> groupRoomsOf(const std::vector<std::shared_ptr<matrix::Room>>& rooms,
                                      const QString& userId, const QString& currentUserId)
{
    std::vector<SharedGroup> groups;
    if (currentUserId.isEmpty())
        return groups;
    for (const std::shared_ptr<matrix::Room>& room : rooms) {
        if (!room || room->membership() != matrix::Membership::Join || room->isDirectChat())
            continue;
        SharedGroup group{room->id(), room->displayName(), {}};
        for (const QString& id : {currentUserId, userId}) {
            const std::optional<matrix::Member> member = room->member(id);
            if (member && member->membership() == matrix::Membership::Join)
                group.joinedMembers.insert(id);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::shared_ptr<matrix::Room> existingJoinedDirectRoom(const matrix::Client& client, const QString& userId)
{
    const std::optional<nlohmann::json> direct = client.rooms().accountData(u"m.direct"_s);
    if (!direct || !direct->is_object())
        return nullptr;
    const auto listed = direct->find(platform::json::toStdString(userId));
    if (listed == direct->end() || !listed->is_array())
        return nullptr;
    for (const nlohmann::json& id : *listed) {
        if (!id.is_string())
            continue;
        std::shared_ptr<matrix::Room> room = client.rooms().room(platform::json::toQString(id.get<std::string>()));
        if (room && room->membership() == matrix::Membership::Join && room->directUserId() == userId)
            return room;
    }
    return nullptr;
}

UserProfileView::UserProfileView(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 UserProfileServices services, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
    , services_(std::move(services))
    , arguments_(std::move(arguments))
    , alive_(std::make_shared<bool>(true))
{
    setObjectName(u"user_profile_view"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(u"profile_progress"_s);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(2);
    outer->addWidget(progress_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"profile_scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WidgetTheme::useThinScrollBar(scroll->verticalScrollBar());
    // The view paints the theme's surface under the column itself.
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    content_ = new QWidget(scroll);
    content_->setObjectName(u"profile_content"_s);
    scroll->setWidget(content_);

    const auto redraw = [this] { rebuild(); };
    providers_.listen(currentUserIdProvider, this, redraw);
    // The room list changes with every sync; the card is drawn again only when what it shows of the rooms
    // (the shared groups, the encryption row) changed, so the avatar does not flicker.
    providers_.listen(roomsProvider, this, [this] {
        if (roomsSignature() != shownRoomsSignature_)
            rebuild();
    });
    providers_.listen(directPeerProfileRevisionProvider, this, [this] {
        const int revision = providers_.read(directPeerProfileRevisionProvider);
        if (revision == shownPeerRevision_)
            return;
        shownPeerRevision_ = revision;
        profile_.reset();
        blocked_ = false;
        loading_ = true;
        rebuild();
        loadData();
    });
    shownPeerRevision_ = providers_.read(directPeerProfileRevisionProvider);
    if (!arguments_.userId.isEmpty())
        providers_.listen(userPresencePresentationProvider(arguments_.userId), this, redraw);
    rebuild();
    loadData();
}

UserProfileView::~UserProfileView()
{
    *alive_ = false;
}

void UserProfileView::setArguments(Arguments arguments)
{
    const bool newTarget = arguments.userId != arguments_.userId || arguments.roomId != arguments_.roomId;
    const bool newUser = arguments.userId != arguments_.userId;
    arguments_ = std::move(arguments);
    if (!newTarget) {
        rebuild();
        return;
    }
    // The shared groups start folded again for each person.
    if (newUser)
        expandedGroupsFor_.clear();
    if (newUser && !arguments_.userId.isEmpty())
        providers_.listen(userPresencePresentationProvider(arguments_.userId), this, [this] { rebuild(); });
    resetForNewTarget();
    loadData();
}

void UserProfileView::paintEvent(QPaintEvent*)
{
    // In the dialog its frame paints the surface, with its rounded corners.
    if (arguments_.host == UserProfileHost::dialog)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::surface(WidgetTheme::of(this)));
}

void UserProfileView::changeEvent(QEvent* event)
{
    // The parts pin their colours: new colours draw them afresh, once, after the change reached every child.
    if (event->type() == QEvent::PaletteChange && !rebuildQueued_) {
        rebuildQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            rebuildQueued_ = false;
            rebuild();
        }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void UserProfileView::resetForNewTarget()
{
    profile_.reset();
    blocked_ = false;
    loading_ = true;
    identityLoading_ = true;
    identity_.clear();
    rebuild();
}

const matrix::Client* UserProfileView::currentClient() const
{
    try {
        MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
        if (!session || !session->roomService())
            return nullptr;
        return session->currentClient();
    } catch (const std::exception&) {
        return nullptr;
    }
}

UserProfileView::LoadStamp UserProfileView::stamp() const
{
    return {generation_, arguments_.userId, providers_.read(directPeerProfileRevisionProvider),
            providers_.read(matrixPresenceRevisionProvider), currentClient()};
}

bool UserProfileView::isCurrent(const LoadStamp& stamp) const
{
    return stamp.generation == generation_ && stamp.userId == arguments_.userId
        && stamp.peerRevision == providers_.read(directPeerProfileRevisionProvider)
        && stamp.presenceRevision == providers_.read(matrixPresenceRevisionProvider)
        && stamp.client == currentClient();
}

QCoro::Task<void> UserProfileView::loadData()
{
    ++generation_;
    const LoadStamp started = stamp();
    const QString userId = arguments_.userId;
    const std::optional<QString> hostName = arguments_.displayName;
    const std::optional<QString> hostAvatar = arguments_.avatarUrl;
    const std::optional<QString> roomId = arguments_.roomId;
    ViewerPeerIdentityStore& identities = identityStore(services_);
    QPointer<UserProfileView> self(this);
    try {
        const std::optional<ViewerPeerIdentity> remembered = identities.get(userId);

        const PeerAvailabilityStatus availability = availabilityIn(roomServiceOf(providers_), roomId, userId);

        // The three requests run together; the record is waited for only after the view shows the rest.
        DirectPeerProfileRepository* repository = providers_.read(directPeerProfileRepositoryProvider);
        std::optional<QCoro::Task<DirectPeerProfile>> peerRequest;
        if (repository)
            peerRequest.emplace(repository->requestVisible(userId));
        MatrixAdminService* admin = providers_.read(matrixAdminServiceProvider);
        const QString fallbackName = hostName.value_or(QString());
        auto recordRequest = fetchRecord(admin, userId, fallbackName);
        std::shared_ptr<MatrixUserProvider> users = providers_.read(matrixUserProvider);
        auto blockedRequest = fetchBlocked(users);

        DirectPeerProfile peer = rememberedProfile(remembered, hostName, hostAvatar);
        if (peerRequest) {
            DirectPeerProfile fetched = co_await std::move(*peerRequest);
            peer = std::move(fetched);
        }
        const QStringList blocked = co_await std::move(blockedRequest);
        if (!self || !isCurrent(started))
            co_return;

        const auto [name, avatar] = resolvedIdentity(peer, remembered, hostName, hostAvatar);
        if (!DisplayNameSanitizer::isRawOrInvalid(name)) {
            identities.remember(avatar, name, userId);
            if (services_.notifyRoomListChanged)
                services_.notifyRoomListChanged();
        }
        Profile profile{userId, name, std::nullopt};
        if (avatar) {
            const QUrl url(*avatar);
            if (url.isValid())
                profile.avatar = url;
        }
        profile_ = profile;
        blocked_ = blocked.contains(userId);
        availability_ = availability;
        loading_ = false;
        rebuild();
        emit loadSettled();

        std::map<QString, QString> record = co_await std::move(recordRequest);
        if (!self || !isCurrent(started))
            co_return;
        const auto valueOf = [&record](const QString& key) {
            const auto found = record.find(key);
            return found == record.end() ? QString() : found->second.trimmed();
        };
        const QString recordName = valueOf(u"displayName"_s);
        const QString recordAvatar = valueOf(u"avatarUrl"_s);
        if (!record.empty())
            identity_ = std::move(record);
        if (profile_ && DisplayNameSanitizer::isRawOrInvalid(profile_->displayName)
            && !DisplayNameSanitizer::isRawOrInvalid(recordName)) {
            profile_->displayName = recordName;
            if (!profile_->avatar && !recordAvatar.isEmpty())
                profile_->avatar = QUrl(recordAvatar);
        }
        identityLoading_ = false;
        rebuild();
        emit loadSettled();
    } catch (const std::exception& error) {
        if (!self || !isCurrent(started))
            co_return;
        AppLogService::warn(u"Profile not loaded: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
        loading_ = false;
        identityLoading_ = false;
        rebuild();
        emit loadSettled();
    }
}

bool UserProfileView::isOwnProfile() const
{
    const std::optional<QString> own = providers_.read(currentUserIdProvider);
    return own && !own->isEmpty() && *own == arguments_.userId;
}

QString UserProfileView::shownName() const
{
    QString name = profile_ ? profile_->displayName : QString();
    if (name.isEmpty())
        name = arguments_.displayName.value_or(QString());
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        return DisplayNameSanitizer::cleanMatrixId(arguments_.userId, u"Liên hệ không xác định"_s);
    return name.trimmed();
}

std::optional<QString> UserProfileView::shownAvatarUrl() const
{
    if (profile_ && profile_->avatar)
        return profile_->avatar->toString();
    return nonEmpty(arguments_.avatarUrl);
}

PresencePresentation UserProfileView::presence() const
{
    if (availability_ != PeerAvailabilityStatus::active)
        return PresencePresentation::membershipOverride();
    if (arguments_.userId.isEmpty())
        return PresencePresentation::unknown(PresenceUnknownReason::loading);
    const auto& value = providers_.read(userPresencePresentationProvider(arguments_.userId)).value();
    if (!value.hasValue())
        return PresencePresentation::unknown(PresenceUnknownReason::loading);
    return value.value();
}

std::shared_ptr<matrix::Room> UserProfileView::encryptionRoom() const
{
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    MatrixRoomService* rooms = session ? session->roomService() : nullptr;
    if (!rooms)
        return nullptr;
    if (arguments_.roomId)
        return rooms->getRoomById(*arguments_.roomId);
    if (!session->isLoggedIn() || !session->currentClient())
        return nullptr;
    try {
        return existingJoinedDirectRoom(*session->currentClient(), arguments_.userId);
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString UserProfileView::encryptionText() const
{
    const std::shared_ptr<matrix::Room> room = encryptionRoom();
    if (!room || room->directUserId() != arguments_.userId)
        return u"Chưa rõ trạng thái mã hóa"_s;
    if (room->encryptionAlgorithm().isEmpty())
        return u"Cuộc trò chuyện chưa được mã hóa đầu cuối"_s;
    return u"Mã hóa đầu cuối E2EE"_s;
}

void UserProfileView::showSnack(const QString& text)
{
    SnackBarOverlay::show(this, text);
}

void UserProfileView::rebuild()
{
    progress_->setVisible(loading_);
    const AppThemeData theme = WidgetTheme::of(this);
    // The parts are drawn afresh on a new page; the old one may hold the sender of the click that redraws the
    // view, so it goes later, hidden. The scroll position stays.
    auto* scroll = findChild<QScrollArea*>(u"profile_scroll"_s);
    const int position = scroll->verticalScrollBar()->value();
    QWidget* old = scroll->takeWidget();
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    content_ = new QWidget(scroll);
    content_->setObjectName(u"profile_content"_s);
    shownRoomsSignature_ = roomsSignature();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(14);
    if (arguments_.showCloseButton) {
        auto* bar = new QHBoxLayout;
        bar->addStretch(1);
        auto* close = new GlyphButton(0xe5cd, u"Đóng"_s, content_, 22, 36);
        close->setObjectName(u"profile_close"_s);
        connect(close, &QAbstractButton::clicked, this, &UserProfileView::dismiss);
        bar->addWidget(close);
        column->addLayout(bar);
    }
    buildIdentity(column);
    if (!isOwnProfile())
        buildActions(column);
    buildInformation(column);
    buildSharedGroups(column);
    if (!isOwnProfile())
        buildBlockToggle(column);
    column->addStretch(1);
    scroll->setWidget(content_);
    scroll->verticalScrollBar()->setValue(position);
}

void UserProfileView::buildIdentity(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool available = availability_ == PeerAvailabilityStatus::active;
    const QString name = shownName();
    auto* avatar = new VanuAvatar(76, content_);
    avatar->setObjectName(u"profile_avatar"_s);
    avatar->setName(name);
    avatar->setAvatarUrl(shownAvatarUrl());
    avatar->setPresence(presence());
    avatar->setShowPresence(available);
    avatar->setUnavailable(!available);
    avatar->setAvailabilityStatus(availability_);
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    auto* title = WidgetTheme::plainLabel(name, 700, 18, AppColors::textPrimary(theme), content_);
    title->setObjectName(u"profile_name"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);

    if (!available) {
        const QString text = availability_ == PeerAvailabilityStatus::deactivated ? u"Tài khoản đã vô hiệu hóa"_s
                                                                                  : u"Không hoạt động"_s;
        auto* pill = WidgetTheme::plainLabel(text, 600, 12, AppColors::textSecondary(theme), content_);
        pill->setObjectName(u"profile_status_pill"_s);
        pill->setStyleSheet(u"QLabel { background: %1; border-radius: 12px; padding: 4px 12px; }"_s.arg(
            AppColors::border(theme).name()));
        column->addWidget(pill, 0, Qt::AlignHCenter);
    } else {
        auto* indicator = new PresenceIndicator(presence(), std::nullopt, content_);
        indicator->setObjectName(u"profile_presence"_s);
        column->addWidget(indicator, 0, Qt::AlignHCenter);
    }
}

void UserProfileView::buildActions(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool available = availability_ == PeerAvailabilityStatus::active;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    const QColor primary = AppColors::primaryOf(theme);
    struct Action
    {
        const char* name;
        QString ligature;
        QString label;
        bool enabled;
        std::function<void()> run;
    };
    const std::vector<Action> actions{
        {"profile_action_message", u"chat"_s, u"Nhắn tin"_s, available, [this] { openDirectChat(); }},
        {"profile_action_voice", u"call"_s, u"Gọi thoại"_s, available, [this] { startCall(false); }},
        {"profile_action_video", u"videocam"_s, u"Gọi video"_s, available, [this] { startCall(true); }},
        {"profile_action_wall", u"dynamic_feed"_s, u"Dadu vu"_s, true, [this] { openSocialWall(); }},
    };
    for (const Action& action : actions) {
        auto* button = new ProfileActionButton(action.ligature, action.label, primary, content_);
        button->setObjectName(QString::fromLatin1(action.name));
        button->setEnabled(action.enabled);
        connect(button, &QAbstractButton::clicked, this, action.run);
        row->addWidget(button, 1);
    }
    column->addLayout(row);
}

void UserProfileView::buildInformation(QVBoxLayout* column)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* card = new QWidget(content_);
    card->setObjectName(u"profile_information"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(u"QWidget#profile_information { border: 1px solid %1; border-radius: 16px; background: %2; }"_s.arg(
        AppColors::border(theme).name(), AppColors::background(theme).name()));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(8);

    const auto tile = [&](const QString& ligature, const QString& title, const QString& value,
                          const char* name, QWidget* trailing = nullptr) {
        auto* line = new QWidget(card);
        line->setObjectName(QString::fromLatin1(name));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(iconLabel(ligature, AppColors::textSecondary(theme), line), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(WidgetTheme::plainLabel(title, 500, 12, AppColors::textSecondary(theme), line));
        auto* shown = WidgetTheme::plainLabel(value, 500, 14, AppColors::textPrimary(theme), line);
        shown->setObjectName(u"profile_row_value"_s);
        shown->setWordWrap(trailing == nullptr);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(shown);
        layout->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(line);
            layout->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        rows->addWidget(line);
        rows->addWidget(divider(theme, card));
    };
    const auto section = [&](const QString& title, const QStringList& values, const char* name,
                             const std::function<QWidget*(const QString&)>& makeRow) {
        if (values.isEmpty())
            return;
        const QString heading = values.size() >= 2 ? title + u" ("_s + QString::number(values.size()) + u")"_s : title;
        auto* label = WidgetTheme::plainLabel(heading, 700, 11, AppColors::textSecondary(theme), card);
        label->setObjectName(QString::fromLatin1(name));
        rows->addWidget(label);
        for (const QString& value : values)
            rows->addWidget(makeRow(value));
        rows->addWidget(divider(theme, card));
    };

    if (identityLoading_ && identity_.empty())
        tile(u"cloud_sync"_s, u"Đang tải thông tin liên hệ..."_s, QString(), "profile_loading_note");

    nlohmann::json social = nlohmann::json::object();
    if (services_.social) {
        try {
            social = services_.social->getSocialProfileData(arguments_.userId);
        } catch (const std::exception& error) {
            AppLogService::warn(u"Social profile not read: "_s + QString::fromUtf8(error.what()), {.tag = u"CONTACTS"_s});
        }
    }
    std::function<bool(const QString&)> placeholder;
    if (services_.social)
        placeholder = [social = services_.social](const QString& bio) { return social->isPlaceholderBio(bio); };
    const ContactInteractionFields contactFormat;
    const ContactCardFields fields = contactCardFields(identity_, social, shownName(), &contactFormat,
                                                       &contactFormat, placeholder);
    if (!fields.fullName.isEmpty())
        tile(u"badge"_s, u"Họ và tên đầy đủ"_s, fields.fullName, "profile_full_name");
    if (!fields.employeeCode.isEmpty())
        tile(u"tag"_s, u"Mã nhân viên"_s, fields.employeeCode, "profile_employee_code");
    if (!fields.company.isEmpty())
        tile(u"business"_s, u"Công ty"_s, fields.company, "profile_company");
    if (!fields.department.isEmpty())
        tile(u"apartment"_s, u"Đơn vị / Phòng ban"_s, fields.department, "profile_department");
    if (!fields.jobTitle.isEmpty())
        tile(u"work"_s, u"Chức vụ / Vị trí công tác"_s, fields.jobTitle, "profile_job_title");
    if (!fields.birthday.isEmpty())
        tile(u"cake"_s, u"Ngày sinh"_s, fields.birthday, "profile_birthday");
    section(u"SỐ ĐIỆN THOẠI LIÊN HỆ"_s, fields.phones, "profile_phones",
            [card](const QString& value) { return new ContactPhoneItemWidget(value, {}, card); });
    section(u"ĐỊA CHỈ EMAIL"_s, fields.emails, "profile_emails",
            [card](const QString& value) { return new ContactEmailItemWidget(value, {}, card); });
    section(u"ĐỊA CHỈ / NƠI LÀM VIỆC"_s, fields.addresses, "profile_addresses",
            [card](const QString& value) { return new ContactAddressItemWidget(value, {}, card); });
    if (!fields.workStatus.isEmpty())
        tile(u"work_history"_s, u"Trạng thái công việc"_s, fields.workStatus, "profile_work_status");
    if (!fields.bio.isEmpty())
        tile(u"info"_s, u"Giới thiệu / Tiểu sử"_s, fields.bio, "profile_bio");
    if (!fields.website.isEmpty())
        tile(u"language"_s, u"Website / Liên kết"_s, fields.website, "profile_website");

    auto* copy = new GlyphButton(0xe14d, u"Sao chép ID"_s, nullptr, 18, 32);
    copy->setObjectName(u"profile_copy_matrix_id"_s);
    copy->setTone(GlyphButton::Tone::secondaryText);
    const QString userId = arguments_.userId;
    connect(copy, &QAbstractButton::clicked, this, [this, userId] {
        QApplication::clipboard()->setText(userId);
        showSnack(u"Đã sao chép Matrix ID"_s);
    });
    tile(u"alternate_email"_s, u"Matrix ID"_s, userId, "profile_matrix_id", copy);
    tile(u"lock"_s, u"Bảo mật cuộc trò chuyện"_s, encryptionText(), "profile_encryption");
    // The last row needs no divider under it.
    if (QLayoutItem* last = rows->takeAt(rows->count() - 1)) {
        delete last->widget();
        delete last;
    }
    column->addWidget(card);
}

std::vector<SharedGroup> UserProfileView::sharedGroups() const
{
    const std::optional<QString> own = providers_.read(currentUserIdProvider);
    if (!own || own->isEmpty())
        return {};
    std::vector<std::shared_ptr<matrix::Room>> rooms;
    try {
        rooms = providers_.read(roomsProvider);
    } catch (const std::exception&) {
        return {};
    }
    return sharedGroupsFor(groupRoomsOf(rooms, arguments_.userId, *own), arguments_.userId, *own);
}

QString UserProfileView::roomsSignature() const
{
    QString signature = encryptionText();
    for (const SharedGroup& group : sharedGroups())
        signature += u'\n' + group.roomId + u' ' + group.safeTitle();
    return signature;
}

void UserProfileView::buildSharedGroups(QVBoxLayout* column)
{
    const std::vector<SharedGroup> groups = sharedGroups();
    if (groups.empty())
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    auto* box = new QWidget(content_);
    box->setObjectName(u"profile_shared_groups"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(WidgetTheme::plainLabel(u"Nhóm chung"_s, 700, 15, AppColors::textPrimary(theme), box));
    const bool expanded = expandedGroupsFor_ == arguments_.userId;
    const std::size_t shown = expanded ? groups.size() : std::min<std::size_t>(groups.size(), kSharedGroupsShown);
    for (std::size_t index = 0; index < shown; ++index) {
        const SharedGroup& group = groups[index];
        auto* row = new QToolButton(box);
        row->setObjectName(u"shared_group_"_s + group.roomId);
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setIcon(glyphIcon(u"group"_s, AppColors::primaryOf(theme), 20));
        row->setText(group.safeTitle() + u"  ›"_s);
        row->setAutoRaise(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setStyleSheet(u"QToolButton { text-align: left; padding: 8px; color: %1; border-radius: 10px; }"_s
                               u"QToolButton:hover { background: %2; }"_s.arg(AppColors::textPrimary(theme).name(),
                                                                             AppColors::border(theme).name()));
        const QString roomId = group.roomId;
        connect(row, &QToolButton::clicked, this, [this, roomId] { openSharedGroup(roomId); });
        layout->addWidget(row);
    }
    if (!expanded && groups.size() > kSharedGroupsShown) {
        auto* all = new QToolButton(box);
        all->setObjectName(u"profile_shared_groups_all"_s);
        all->setText(u"Xem tất cả"_s);
        all->setAutoRaise(true);
        all->setCursor(Qt::PointingHandCursor);
        all->setStyleSheet(u"QToolButton { color: %1; font-weight: 600; }"_s.arg(AppColors::primaryOf(theme).name()));
        connect(all, &QToolButton::clicked, this, [this] {
            expandedGroupsFor_ = arguments_.userId;
            rebuild();
        });
        layout->addWidget(all, 0, Qt::AlignLeft);
    }
    column->addWidget(box);
}

void UserProfileView::buildBlockToggle(QVBoxLayout* column)
{
    auto* toggle = new QToolButton(content_);
    toggle->setObjectName(u"profile_block_toggle"_s);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    const QColor danger(0xDC, 0x26, 0x26);
    toggle->setIcon(glyphIcon(blocked_ ? u"lock_open"_s : u"block"_s, danger, 18));
    toggle->setText(blocked_ ? u"Bỏ chặn người dùng này"_s : u"Chặn người dùng này"_s);
    toggle->setStyleSheet(u"QToolButton { color: %1; font-weight: 600; padding: 6px 10px; }"_s.arg(danger.name()));
    connect(toggle, &QToolButton::clicked, this, [this] { toggleBlockUser(); });
    column->addWidget(toggle, 0, Qt::AlignHCenter);
}

void UserProfileView::navigate(const std::function<void()>& navigation)
{
    if (arguments_.host != UserProfileHost::embedded && closeRoute_) {
        const std::function<void()> close = closeRoute_;
        close();
    }
    navigation();
}

void UserProfileView::dismiss()
{
    if (arguments_.host != UserProfileHost::embedded && closeRoute_)
        closeRoute_();
}

QCoro::Task<void> UserProfileView::openDirectChat()
{
    if (availability_ != PeerAvailabilityStatus::active || busy_)
        co_return;
    busy_ = true;
    const QString userId = arguments_.userId;
    const quint64 generation = generation_;
    const matrix::Client* client = currentClient();
    const std::optional<QString> hostRoomId = arguments_.roomId;
    QPointer<UserProfileView> self(this);
    try {
        std::optional<QString> roomId;
        MatrixRoomService* rooms = roomServiceOf(providers_);
        if (hostRoomId && rooms && services_.isDirectChatRoom) {
            const std::shared_ptr<matrix::Room> room = rooms->getRoomById(*hostRoomId);
            if (room && services_.isDirectChatRoom(*room) && room->directUserId() == userId)
                roomId = room->id();
        }
        if (!roomId && services_.directRoom) {
            auto opening = services_.directRoom(userId);
            std::optional<QString> opened = co_await std::move(opening);
            roomId = std::move(opened);
        }
        if (!self)
            co_return;
        if (generation != generation_ || userId != arguments_.userId || client != currentClient()) {
            busy_ = false;
            co_return;
        }
        if (roomId && !roomId->isEmpty()) {
            const QString id = *roomId;
            try {
                providers_.read(webSelectedRoomProvider).set(id);
                providers_.read(webActiveSectionProvider).set(WebNavSection::allChats);
            } catch (const std::exception& error) {
                AppLogService::debug(u"Shell selection not set: "_s + QString::fromUtf8(error.what()), u"CONTACTS"_s);
            }
            QPointer<platform::router::Router> router = router_;
            navigate([router, id] {
                if (router)
                    router->push(u"/chats/"_s + QString::fromUtf8(QUrl::toPercentEncoding(id)));
            });
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        showSnack(u"Lỗi mở cuộc trò chuyện: "_s + QString::fromUtf8(error.what()));
    }
    if (self)
        busy_ = false;
}

QCoro::Task<void> UserProfileView::startCall(bool video)
{
    if (busy_ || availability_ != PeerAvailabilityStatus::active)
        co_return;
    busy_ = true;
    const QString userId = arguments_.userId;
    const quint64 generation = generation_;
    const matrix::Client* client = currentClient();
    QPointer<UserProfileView> self(this);
    try {
        std::optional<QString> roomId;
        if (services_.directRoom) {
            auto opening = services_.directRoom(userId);
            std::optional<QString> opened = co_await std::move(opening);
            roomId = std::move(opened);
        }
        if (!self)
            co_return;
        if (generation != generation_ || userId != arguments_.userId || client != currentClient()) {
            busy_ = false;
            co_return;
        }
        if (roomId && !roomId->isEmpty() && services_.openCall) {
            const ProfileCallRequest request{*roomId, userId, shownName(), shownAvatarUrl(), video};
            // The window is taken before the dialog or page goes, so the call screen opens where the profile was.
            QPointer<QWidget> where = window();
            const auto open = services_.openCall;
            navigate([where, open, request] {
                if (where)
                    open(where, request);
            });
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        showSnack(u"Lỗi khởi tạo cuộc gọi: "_s + QString::fromUtf8(error.what()));
    }
    if (self)
        busy_ = false;
}

void UserProfileView::openSocialWall()
{
    if (busy_ || !services_.openSocialWall)
        return;
    QPointer<QWidget> where = window();
    const auto open = services_.openSocialWall;
    const QString userId = arguments_.userId;
    navigate([where, open, userId] {
        if (where)
            open(where, userId);
    });
}

void UserProfileView::openSharedGroup(const QString& roomId)
{
    const QString id = roomId.trimmed();
    if (id.isEmpty())
        return;
    try {
        providers_.read(webSelectedRoomProvider).set(id);
        providers_.read(webActiveSectionProvider).set(WebNavSection::allChats);
    } catch (const std::exception& error) {
        AppLogService::debug(u"Shell selection not set: "_s + QString::fromUtf8(error.what()), u"CONTACTS"_s);
    }
    QPointer<platform::router::Router> router = router_;
    navigate([router, id] {
        if (router)
            router->push(u"/chats/"_s + QString::fromUtf8(QUrl::toPercentEncoding(id)));
    });
}

QCoro::Task<void> UserProfileView::toggleBlockUser()
{
    const QString userId = arguments_.userId;
    const bool wasBlocked = blocked_;
    QPointer<UserProfileView> self(this);
    try {
        std::shared_ptr<MatrixUserProvider> users = providers_.read(matrixUserProvider);
        if (!users)
            throw std::runtime_error("Matrix client not initialized");
        if (wasBlocked) {
            auto unblocking = users->unblockUser(userId);
            co_await std::move(unblocking);
        } else {
            auto blocking = users->blockUser(userId);
            co_await std::move(blocking);
        }
        if (!self)
            co_return;
        if (userId == arguments_.userId)
            blocked_ = !wasBlocked;
        rebuild();
        if (wasBlocked)
            showSnack(u"Đã bỏ chặn người dùng"_s);
        else
            showSnack(u"Đã chặn người dùng"_s);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        showSnack(u"Lỗi: "_s + QString::fromUtf8(error.what()));
    }
    if (self)
        emit blockToggled();
}

} // namespace zv
