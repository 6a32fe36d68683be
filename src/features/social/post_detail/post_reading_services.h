#pragma once

#include "core/matrix/accounts/matrix_profile.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

class MatrixRoomServiceImpl;
class MatrixService;
class MatrixSocialService;
class MatrixProfileService;
class InAppNotificationService;

// A picture the user picked for a comment.
struct PickedCommentImage
{
    QString path;
    QString name;
    QByteArray bytes;
};

// What the post reading screens read of the session, the social service and the banner bus, besides the feed's
// state holder.
class PostReadingServices
{
public:
    virtual ~PostReadingServices() = default;

    // The signed-in user's id; empty without one.
    virtual QString viewerId() const = 0;
    virtual std::optional<MatrixProfile> cachedOwnProfile() const = 0;
    virtual QCoro::Task<std::optional<MatrixProfile>> fetchOwnProfile() = 0;
    // The uploaded content's "mxc://" URI; throws what the upload threw.
    virtual QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) = 0;
    virtual QString mxcToHttpUrl(const QString& mxc) const = 0;
    virtual std::vector<MatrixProfile> knownColleagues(const std::optional<QString>& prioritizeRoomId,
        const QString& query) = 0;
    virtual std::optional<QString> cachedDisplayName(const QString& userId) = 0;
    virtual std::optional<QString> cachedAvatarUrl(const QString& userId) = 0;
    virtual QString resolveUserDisplayName(const QString& userId) = 0;
    // Who reacted to the post with what, as the last feed pass saw it.
    virtual QMap<QString, QString> postReactors(const QString& postId) const = 0;
    // The member's display name and avatar (mxc) in the room; none when the client does not hold the room.
    virtual std::optional<std::pair<QString, QString>> memberOf(const QString& roomId, const QString& userId) const = 0;
    // The banner bus's post on screen.
    virtual std::optional<QString> activePostId() const = 0;
    virtual void setActivePostId(std::optional<QString> postId) = 0;
    // Asks the user for one picture; the callback gets none when the user cancelled or it could not be read.
    virtual void pickImage(std::function<void(std::optional<PickedCommentImage>)> done) = 0;
};

// The services of the application: the given session, social and room services (null: the process's own), the
// registered file picker and the process's banner bus.
class SessionPostReadingServices final : public PostReadingServices
{
public:
    struct Sources
    {
        MatrixService* matrix = nullptr;
        MatrixSocialService* social = nullptr;
        // null: the room service the session attached (none before it exists)
        std::function<MatrixRoomServiceImpl*()> rooms;
        InAppNotificationService* banners = nullptr;
    };

    SessionPostReadingServices();
    explicit SessionPostReadingServices(Sources sources);
    ~SessionPostReadingServices() override;

    QString viewerId() const override;
    std::optional<MatrixProfile> cachedOwnProfile() const override;
    QCoro::Task<std::optional<MatrixProfile>> fetchOwnProfile() override;
    QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) override;
    QString mxcToHttpUrl(const QString& mxc) const override;
    std::vector<MatrixProfile> knownColleagues(const std::optional<QString>& prioritizeRoomId,
        const QString& query) override;
    std::optional<QString> cachedDisplayName(const QString& userId) override;
    std::optional<QString> cachedAvatarUrl(const QString& userId) override;
    QString resolveUserDisplayName(const QString& userId) override;
    QMap<QString, QString> postReactors(const QString& postId) const override;
    std::optional<std::pair<QString, QString>> memberOf(const QString& roomId, const QString& userId) const override;
    std::optional<QString> activePostId() const override;
    void setActivePostId(std::optional<QString> postId) override;
    void pickImage(std::function<void(std::optional<PickedCommentImage>)> done) override;

private:
    MatrixService& matrix() const;
    MatrixSocialService& social() const;
    InAppNotificationService& banners() const;
    MatrixRoomServiceImpl* rooms() const;

    Sources sources_;
    std::shared_ptr<MatrixProfileService> profiles_;
};

} // namespace zv
