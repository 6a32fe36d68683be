#include "features/chat_room/typing/composer_typing.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "features/chat_room/typing/typing_policy.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

// The typing state of one room under one Matrix session.
struct ComposerTyping::Owner
{
    Owner(ComposerSessionStamp session, QString roomId, quint64 generation, RoomServiceClock& clock)
        : session(session), roomId(std::move(roomId)), generation(generation), clock(clock)
    {}

    // The session (its generation and client) the owner was made under.
    ComposerSessionStamp session;
    QString roomId;
    // The screen's owner generation when the owner was made.
    quint64 generation = 0;
    RoomServiceClock& clock;
    bool retired = false;
    // The typing state the server last accepted for the user.
    bool isTyping = false;
    bool inFlight = false;
    // The wish to send once the running request ends; a later wish replaces an earlier one.
    std::optional<bool> queued;
    std::optional<QDateTime> lastStartAt;
    std::optional<QDateTime> lastKeystrokeAt;
    // The composer text the last change notification carried.
    QString lastText;
};

namespace {

bool ownsSession(const ComposerAccess& access, const ComposerSessionStamp& session)
{
    return session.client != nullptr && access.session() == session;
}

bool isJoined(const ComposerAccess& access, const QString& roomId)
{
    return access.membership(roomId) == u"join"_s;
}

} // namespace

ComposerTyping::ComposerTyping(ComposerAccess& access, RoomServiceClock& clock,
    std::function<ChatPreferences()> preferences, std::function<bool()> isMounted, std::function<QString()> roomId,
    QObject* parent)
    : QObject(parent)
    , access_(access)
    , clock_(clock)
    , preferences_(std::move(preferences))
    , isMounted_(std::move(isMounted))
    , roomId_(std::move(roomId))
    , screenSession_(access.session())
{
    connect(&access_, &ComposerAccess::synced, this, &ComposerTyping::refreshTypingUsers);
    refreshTypingUsers();
}

ComposerTyping::~ComposerTyping()
{
    retire();
}

std::shared_ptr<ComposerTyping::Owner> ComposerTyping::currentOwner()
{
    if (owner_ && !ownsSession(access_, owner_->session))
        retire();
    // A screen opened without a client or under another session never sends typing notices.
    if (!ownsSession(access_, screenSession_))
        return nullptr;
    if (owner_)
        return owner_;
    const QString roomId = roomId_();
    if (!isJoined(access_, roomId) || access_.isPersonalRoom(roomId))
        return nullptr;
    owner_ = std::make_shared<Owner>(access_.session(), roomId, ownerGeneration_, clock_);
    return owner_;
}

void ComposerTyping::retire()
{
    idleTimer_.reset();
    const std::shared_ptr<Owner> owner = std::exchange(owner_, nullptr);
    ++ownerGeneration_;
    if (!owner)
        return;
    owner->retired = true;
    if (ownsSession(access_, owner->session) && (owner->isTyping || owner->inFlight))
        sendTyping(false, owner);
}

void ComposerTyping::stopAfterEcho()
{
    idleTimer_.reset();
    if (owner_)
        owner_->lastText.clear();
    sendTyping(false);
}

void ComposerTyping::onTextChanged(const QString& text, bool editing)
{
    const std::shared_ptr<Owner> owner = currentOwner();
    if (!owner || text == owner->lastText)
        return;
    owner->lastText = text;
    if (editing)
        return;
    const QDateTime now = clock_.now();
    owner->lastKeystrokeAt = now;
    const bool sendNotices = preferences_().sendTypingNotifications;
    const TypingAction action = TypingPolicy::nextAction(owner->isTyping || owner->inFlight, owner->lastStartAt,
        now, sendNotices ? text : QString());
    if (!sendNotices) {
        // Turning the setting off ends a running notice at the next keystroke.
        idleTimer_.reset();
        if (action == TypingAction::Stop)
            sendTyping(false, owner);
        return;
    }
    const bool hasText = !text.trimmed().isEmpty();
    if (owner->inFlight)
        sendTyping(hasText, owner);
    else if (action == TypingAction::Start || action == TypingAction::Refresh)
        sendTyping(true, owner);
    else if (action == TypingAction::Stop)
        sendTyping(false, owner);

    idleTimer_.reset();
    if ((owner->isTyping || owner->inFlight) && hasText) {
        idleTimer_ = clock_.startTimer(TypingPolicy::kIdleStopAfter,
            [this, weak = std::weak_ptr<Owner>(owner), now] { onIdle(weak, now); });
    }
}

void ComposerTyping::onIdle(const std::weak_ptr<Owner>& weak, const QDateTime& keystrokeAt)
{
    const std::shared_ptr<Owner> owner = weak.lock();
    if (!owner || !isMounted_() || owner != owner_ || !ownsSession(access_, owner->session))
        return;
    const bool typing = owner->isTyping || owner->inFlight || owner->queued == true;
    const QDateTime due = keystrokeAt.addMSecs(TypingPolicy::kIdleStopAfter.count());
    if (TypingPolicy::shouldStopAfterIdle(typing, owner->lastKeystrokeAt, due))
        sendTyping(false, owner);
}

bool ComposerTyping::mayStart(const Owner& owner) const
{
    return isMounted_() && !owner.retired && owner_.get() == &owner && owner.generation == ownerGeneration_
        && owner.roomId == roomId_();
}

void ComposerTyping::sendTyping(bool typing, std::shared_ptr<Owner> owner)
{
    if (!owner)
        owner = currentOwner();
    if (!owner || !ownsSession(access_, owner->session))
        return;
    if (!isJoined(access_, owner->roomId) || (typing && !mayStart(*owner)))
        return;
    if (owner->inFlight) {
        owner->queued = typing;
        return;
    }
    // A stop the server does not need is never sent.
    if (!typing && !owner->isTyping)
        return;
    owner->inFlight = true;
    runQuietly(runRequests(this, &access_, std::move(owner), typing));
}

QCoro::Task<void> ComposerTyping::runRequests(QPointer<ComposerTyping> self, QPointer<ComposerAccess> access,
    std::shared_ptr<Owner> owner, bool typing)
{
    // Starts need the screen as it was; a stop only needs the session and the membership.
    const auto allowed = [&](bool value) {
        if (!access || !ownsSession(*access, owner->session) || !isJoined(*access, owner->roomId))
            return false;
        return !value || (self && self->mayStart(*owner));
    };
    bool value = typing;
    try {
        while (allowed(value)) {
            bool accepted = false;
            try {
                auto request = access->sendTyping(owner->roomId, value);
                accepted = co_await std::move(request);
            } catch (...) {
                // The access reports failures as false; anything else thrown counts the same.
                accepted = false;
            }
            if (accepted) {
                if (!access || !ownsSession(*access, owner->session))
                    break;
                owner->isTyping = value;
                if (value)
                    owner->lastStartAt = owner->clock.now();
                else
                    owner->lastStartAt.reset();
            }
            const std::optional<bool> next = std::exchange(owner->queued, std::nullopt);
            if (!next || *next == value)
                break;
            value = *next;
        }
    } catch (...) {
        owner->queued.reset();
        owner->inFlight = false;
        throw;
    }
    owner->queued.reset();
    owner->inFlight = false;
}

void ComposerTyping::refreshTypingUsers()
{
    if (!isMounted_())
        return;
    const QString roomId = roomId_();
    if (!access_.membership(roomId))
        return;
    std::vector<ComposerTypist> users = access_.typingUsers(roomId);
    bool same = roomId == typingUsersRoom_ && users.size() == typingUsers_.size();
    for (auto it = typingUsers_.begin(); same && it != typingUsers_.end(); ++it) {
        same = std::any_of(users.begin(), users.end(),
            [&](const ComposerTypist& user) { return user.userId == it->userId; });
    }
    if (same)
        return;
    typingUsers_ = std::move(users);
    typingUsersRoom_ = roomId;
    emit typingTextChanged();
}

std::optional<QString> ComposerTyping::typingText() const
{
    if (!preferences_().showTypingNotifications || typingUsersRoom_ != roomId_())
        return std::nullopt;
    QStringList names;
    for (const ComposerTypist& user : typingUsers_)
        names.append(user.displayName);
    return TypingPolicy::formatNames(names);
}

} // namespace zv
