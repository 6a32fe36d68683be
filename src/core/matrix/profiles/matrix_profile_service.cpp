#include "core/matrix/profiles/matrix_profile_service.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/media/media_mime_resolver.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/utils/vietnamese_text.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QDebug>
#include <QPointer>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void console(const QString& line)
{
    qInfo().noquote() << line;
}

bool isValidName(const std::optional<QString>& name)
{
    return !DisplayNameSanitizer::isRawOrInvalid(name);
}

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Results in the order they were first added; an id already present is never replaced.
class OrderedProfiles
{
public:
    bool contains(const QString& userId) const { return ids_.contains(userId); }
    void add(MatrixProfile profile)
    {
        if (contains(profile.userId))
            return;
        ids_.insert(profile.userId);
        profiles_.append(std::move(profile));
    }
    QList<MatrixProfile> take() { return std::move(profiles_); }

private:
    QSet<QString> ids_;
    QList<MatrixProfile> profiles_;
};

} // namespace

MatrixProfileService::MatrixProfileService(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
}

MatrixProfileService::~MatrixProfileService() = default;

QString MatrixProfileService::localPart(const QString& userId)
{
    QString local = userId.section(u':', 0, 0);
    local.remove(u'@');
    return local;
}

matrix::Client* MatrixProfileService::signedInClient() const
{
    matrix::Client* client = dependencies_.session ? dependencies_.session->currentClient() : nullptr;
    return client && client->isLogged() ? client : nullptr;
}

matrix::Client& MatrixProfileService::requireSignedIn() const
{
    matrix::Client* client = signedInClient();
    if (!client || client->userId().isEmpty())
        throw MatrixServiceError(u"Not logged in"_s);
    return *client;
}

ViewerPeerIdentityStore& MatrixProfileService::identities() const
{
    return dependencies_.identities ? *dependencies_.identities : ViewerPeerIdentityStore::instance();
}

// -- media addresses --

const matrix::Api* MatrixProfileService::addressApi() const
{
    if (matrix::Client* client = signedInClient(); client && client->homeserver().isValid()
        && !client->homeserver().host().isEmpty())
        return client->sharedApi().get();
    if (!dependencies_.defaultHomeserverUrl.isValid() || dependencies_.defaultHomeserverUrl.host().isEmpty())
        return nullptr;
    if (!defaultApi_)
        defaultApi_ = std::make_unique<matrix::Api>(nullptr, dependencies_.defaultHomeserverUrl);
    return defaultApi_.get();
}

QString MatrixProfileService::mxcToHttpUrl(const std::optional<QString>& mxc) const
{
    if (!mxc)
        return {};
    if (!mxc->startsWith(u"mxc://"_s))
        return *mxc;
    // Only a well-formed identifier becomes an address: no path tricks reach the homeserver.
    const auto parsed = matrix::MxcUri::parse(*mxc);
    const matrix::Api* api = addressApi();
    if (!parsed || !api)
        return {};
    const bool authenticated = api->hasAccessToken() && api->serverVersions()
        && api->serverVersions()->supportsAuthenticatedMedia();
    return matrix::mediaDownloadUrl(*api, *parsed, authenticated).toString(QUrl::FullyEncoded);
}

std::optional<QString> MatrixProfileService::mxcToNullableHttpUrl(const std::optional<QString>& mxc) const
{
    return nonEmpty(mxcToHttpUrl(mxc));
}

QCoro::Task<void> MatrixProfileService::learnVersions(std::shared_ptr<matrix::Api> api)
{
    if (!api || api->serverVersions())
        co_return;
    try {
        auto asking = matrix::getVersions(*api);
        co_await std::move(asking);
    } catch (const std::exception& error) {
        console(u"⚠️ [Profile] Không đọc được phiên bản máy chủ: "_s + QString::fromUtf8(error.what()));
    }
}

// -- own profile --

std::optional<MatrixProfile> MatrixProfileService::cachedCurrentUserProfile() const
{
    matrix::Client* client = signedInClient();
    if (!client || !cachedProfile_ || cachedProfile_->userId != client->userId())
        return std::nullopt;
    return cachedProfile_;
}

QCoro::Task<std::optional<MatrixProfile>> MatrixProfileService::getCurrentUserProfile()
{
    matrix::Client* start = signedInClient();
    if (!start || start->userId().isEmpty())
        co_return std::nullopt;
    const QPointer<matrix::Client> client(start);
    const QString me = start->userId();
    const auto identity = identities().get(me);
    const std::shared_ptr<matrix::Api> api = start->sharedApi();

    std::optional<QString> name;
    std::optional<QString> avatar;
    try {
        auto versions = learnVersions(api);
        co_await std::move(versions);
        auto asking = matrix::getProfile(*api, me);
        const matrix::Profile profile = co_await std::move(asking);
        const QString trimmed = profile.displayName.trimmed();
        if (isValidName(trimmed))
            name = trimmed;
        if (const auto mxc = nonEmpty(profile.avatarUrl))
            avatar = mxcToHttpUrl(mxc);
    } catch (const std::exception& error) {
        console(u"⚠️ [Profile] Không tải được hồ sơ của tôi: "_s + QString::fromUtf8(error.what()));
    }
    // The account changed while the server answered: this profile belongs to nobody now.
    if (!client || client.data() != signedInClient() || client->userId() != me)
        co_return std::nullopt;

    for (const auto& room : client->rooms().rooms()) {
        if (name && avatar)
            break;
        const auto member = room->member(me);
        if (!member || member->isBare())
            continue;
        if (!name && isValidName(member->rawDisplayName().trimmed()))
            name = member->rawDisplayName().trimmed();
        if (!avatar) {
            if (const auto mxc = nonEmpty(member->avatarUrl()))
                avatar = mxcToHttpUrl(mxc);
        }
    }

    const std::optional<MatrixProfile> cached = cachedCurrentUserProfile();
    if (!name)
        name = identity ? std::optional<QString>(identity->displayName) : std::nullopt;
    if (!name && cached)
        name = cached->displayName;
    if (!name)
        name = DisplayNameSanitizer::cleanMatrixId(me, localPart(me));
    if (!avatar && identity)
        avatar = identity->avatarUrl;
    if (!avatar && cached)
        avatar = cached->avatarUrl;

    if (isValidName(name))
        identities().remember(avatar, name, me);
    MatrixProfile profile{me, name, avatar, PeerAvailabilityStatus::active};
    cachedProfile_ = profile;
    co_return profile; // a copy: returning the member itself would move it out under GCC 12

}

QCoro::Task<std::optional<matrix::Profile>> MatrixProfileService::getCurrentProfile()
{
    matrix::Client* client = signedInClient();
    if (!client || client->userId().isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<matrix::Api> api = client->sharedApi();
    const QString me = client->userId();
    try {
        auto asking = matrix::getProfile(*api, me);
        matrix::Profile profile = co_await std::move(asking);
        co_return profile;
    } catch (const std::exception& error) {
        console(u"⚠️ [Profile] Không tải được hồ sơ gốc: "_s + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

// -- any user's profile --

QCoro::Task<MatrixProfile> MatrixProfileService::getUserProfile(QString userId)
{
    const QString fallbackName = DisplayNameSanitizer::cleanMatrixId(userId, localPart(userId));
    const auto identity = identities().get(userId);
    const auto rememberedProfile = [&](PeerAvailabilityStatus availability) {
        return MatrixProfile{userId, identity ? identity->displayName : fallbackName,
            identity ? identity->avatarUrl : std::nullopt, availability};
    };

    matrix::Client* start = signedInClient();
    if (!start || userId.isEmpty())
        co_return rememberedProfile(identity ? PeerAvailabilityStatus::unavailable : PeerAvailabilityStatus::active);
    const QPointer<matrix::Client> client(start);
    const std::shared_ptr<matrix::Api> api = start->sharedApi();

    std::optional<QString> name;
    QString avatar;
    try {
        auto versions = learnVersions(api);
        co_await std::move(versions);
        auto asking = matrix::getProfile(*api, userId);
        const matrix::Profile profile = co_await std::move(asking);
        name = profile.displayName;
        avatar = profile.avatarUrl;
        if (!client || client.data() != signedInClient())
            throw std::runtime_error("the session changed while the profile was read");
        if (!isValidName(name) || avatar.trimmed().isEmpty()) {
            for (const auto& room : client->rooms().rooms()) {
                const auto member = room->member(userId);
                if (!member || member->isBare())
                    continue;
                if (!isValidName(name) && isValidName(member->rawDisplayName()))
                    name = member->rawDisplayName();
                if (avatar.trimmed().isEmpty() && !member->avatarUrl().trimmed().isEmpty())
                    avatar = member->avatarUrl();
                if (isValidName(name) && !avatar.trimmed().isEmpty())
                    break;
            }
        }
    } catch (const std::exception& error) {
        console(u"⚠️ [Profile] Không tải được hồ sơ %1: %2"_s.arg(userId, QString::fromUtf8(error.what())));
        co_return rememberedProfile(PeerAvailabilityStatus::unavailable);
    }

    const bool valid = isValidName(name);
    const QString shownName = valid ? name->trimmed() : (identity ? identity->displayName : fallbackName);
    const std::optional<QString> shownAvatar = !avatar.trimmed().isEmpty()
        ? std::optional<QString>(mxcToHttpUrl(avatar.trimmed()))
        : (identity ? identity->avatarUrl : std::nullopt);
    if (valid || !avatar.trimmed().isEmpty())
        identities().remember(shownAvatar, shownName, userId);
    const bool active = valid || !identity;
    co_return MatrixProfile{userId, shownName, shownAvatar,
        active ? PeerAvailabilityStatus::active : PeerAvailabilityStatus::unavailable};
}

// -- changes of the own profile --

QCoro::Task<void> MatrixProfileService::updateDisplayName(QString name)
{
    matrix::Client& client = requireSignedIn();
    const QString me = client.userId();
    const std::shared_ptr<matrix::Api> api = client.sharedApi();
    auto setting = matrix::setDisplayName(*api, me, name);
    co_await std::move(setting);
    const std::optional<MatrixProfile> cached = cachedProfile_ && cachedProfile_->userId == me ? cachedProfile_
                                                                                                : std::nullopt;
    const std::optional<QString> avatar = cached ? cached->avatarUrl : std::nullopt;
    cachedProfile_ = MatrixProfile{me, name, avatar, PeerAvailabilityStatus::active};
    identities().remember(avatar, name, me);
}

QCoro::Task<void> MatrixProfileService::updateAvatar(QByteArray bytes, QString fileName)
{
    matrix::Client& client = requireSignedIn();
    const QString me = client.userId();
    const std::shared_ptr<matrix::Api> api = client.sharedApi();
    auto uploading = upload(client, std::move(bytes), fileName);
    const QString mxc = co_await std::move(uploading);
    auto setting = matrix::setAvatarUrl(*api, me, mxc);
    co_await std::move(setting);
    auto versions = learnVersions(api);
    co_await std::move(versions);
    const QString address = mxcToHttpUrl(mxc);
    const std::optional<MatrixProfile> cached = cachedProfile_ && cachedProfile_->userId == me ? cachedProfile_
                                                                                                : std::nullopt;
    std::optional<QString> name = cached ? cached->displayName : std::nullopt;
    if (!name) {
        if (const auto identity = identities().get(me))
            name = identity->displayName;
    }
    cachedProfile_ = MatrixProfile{me, name, address, PeerAvailabilityStatus::active};
    if (isValidName(name))
        identities().remember(address, name, me);
}

QCoro::Task<QString> MatrixProfileService::uploadFile(QByteArray bytes, QString fileName)
{
    matrix::Client& client = requireSignedIn();
    auto uploading = upload(client, std::move(bytes), fileName);
    co_return co_await std::move(uploading);
}

QCoro::Task<QString> MatrixProfileService::upload(matrix::Client& client, QByteArray bytes, QString fileName)
{
    const std::shared_ptr<matrix::Api> api = client.sharedApi();
    const QByteArray contentType = MediaMimeResolver::resolve(fileName).toUtf8();
    auto uploading = matrix::uploadMedia(*api, std::move(bytes), contentType, fileName);
    const matrix::MxcUri mxc = co_await std::move(uploading);
    co_return mxc.toString();
}

// -- user search --

QCoro::Task<QList<MatrixProfile>> MatrixProfileService::searchUsers(QString query)
{
    query = query.trimmed();
    if (query.isEmpty())
        co_return QList<MatrixProfile>();
    matrix::Client& start = requireSignedIn();
    const QPointer<matrix::Client> client(&start);
    const QString me = start.userId();
    const std::shared_ptr<matrix::Api> api = start.sharedApi();
    ViewerPeerIdentityStore& remembered = identities();
    OrderedProfiles found;

    // The exact id: listed even when the server does not know the user.
    if (query.startsWith(u'@') && query.contains(u':') && query != me) {
        try {
            auto asking = matrix::getProfile(*api, query);
            const matrix::Profile profile = co_await std::move(asking);
            const QString name = profile.displayName.isEmpty() ? localPart(query) : profile.displayName;
            found.add(MatrixProfile{query, name, nonEmpty(profile.avatarUrl), PeerAvailabilityStatus::active});
        } catch (...) {
            found.add(MatrixProfile{query, localPart(query), std::nullopt, PeerAvailabilityStatus::active});
        }
    }

    // The server's user directory, in the server's order.
    try {
        auto searching = matrix::searchUserDirectory(*api, query);
        const matrix::UserDirectoryResult directory = co_await std::move(searching);
        for (const auto& entry : directory.results) {
            if (entry.userId == me || found.contains(entry.userId))
                continue;
            const auto identity = remembered.get(entry.userId);
            QString name;
            if (isValidName(entry.displayName))
                name = entry.displayName;
            else if (identity)
                name = identity->displayName;
            else if (isValidName(localPart(entry.userId)))
                name = localPart(entry.userId);
            else
                name = DisplayNameSanitizer::defaultUserName();
            std::optional<QString> avatar = nonEmpty(entry.avatarUrl);
            if (!avatar && identity)
                avatar = identity->avatarUrl;
            found.add(MatrixProfile{entry.userId, name, avatar, PeerAvailabilityStatus::active});
        }
    } catch (const std::exception& error) {
        console(u"⚠️ [Search] Tìm trong danh bạ máy chủ thất bại: "_s + QString::fromUtf8(error.what()));
    }
    if (!client || client.data() != signedInClient())
        co_return found.take();

    // Members of the rooms the client holds.
    try {
        QString needle = query;
        needle.remove(u'@');
        needle = needle.trimmed();
        const QString lowerNeedle = needle.toLower();
        const QString foldedNeedle = VietnameseText::fold(needle);
        const QString lowerQuery = query.toLower();
        const QString foldedQuery = VietnameseText::fold(query);
        for (const auto& room : client->rooms().rooms()) {
            for (const matrix::Member& member : room->participants()) {
                const QString id = member.userId().isEmpty() ? u"@unknown:unknown"_s : member.userId();
                if (id == me || found.contains(id))
                    continue;
                const auto identity = remembered.get(id);
                QString name;
                if (isValidName(member.displayName()))
                    name = member.displayName();
                else if (identity)
                    name = identity->displayName;
                else if (isValidName(localPart(id)))
                    name = localPart(id);
                else
                    name = DisplayNameSanitizer::defaultUserName();
                if (!needle.isEmpty()) {
                    const bool matches = id.toLower().contains(lowerNeedle)
                        || VietnameseText::fold(id).contains(foldedNeedle) || name.toLower().contains(lowerQuery)
                        || VietnameseText::fold(name).contains(foldedQuery);
                    if (!matches)
                        continue;
                }
                std::optional<QString> avatar = nonEmpty(member.avatarUrl());
                if (!avatar && identity)
                    avatar = identity->avatarUrl;
                found.add(MatrixProfile{id, name, avatar, PeerAvailabilityStatus::active});
            }
        }
    } catch (const std::exception& error) {
        console(u"⚠️ [Search] Tìm trong thành viên phòng thất bại: "_s + QString::fromUtf8(error.what()));
    }

    // A bare name may be a user of this server.
    const bool hasBlank = std::any_of(query.begin(), query.end(), [](QChar c) { return c.isSpace(); });
    if (!query.contains(u':') && !hasBlank) {
        QString bare = query;
        bare.remove(u'@');
        // The server part of the signed-in user's id names this server's users; the homeserver's host is
        // often another name (a delegated server), so it only stands in when the id has no server part.
        QString host = me.section(u':', 1);
        if (host.isEmpty())
            host = client->homeserver().host();
        if (host.isEmpty())
            host = dependencies_.defaultHomeserverUrl.host();
        const QString guess = u"@"_s + bare + u':' + host;
        if (guess != me && !found.contains(guess)) {
            try {
                auto asking = matrix::getProfile(*api, guess);
                const matrix::Profile profile = co_await std::move(asking);
                const QString name = profile.displayName.isEmpty() ? bare : profile.displayName;
                found.add(MatrixProfile{guess, name, nonEmpty(profile.avatarUrl), PeerAvailabilityStatus::active});
            } catch (...) {
                // No such user: nothing to add.
            }
        }
    }
    co_return found.take();
}

} // namespace zv
