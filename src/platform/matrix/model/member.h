#pragma once

#include "platform/matrix/model/event.h"
#include "platform/matrix/store/store_types.h"

#include <QString>

#include <optional>
#include <string_view>

namespace matrix {

// A user as a member of one room, read from the user's m.room.member state event. A bare member (isBare())
// stands for a user the room holds no member state for: only the id is known.
class Member
{
public:
    // A bare member of that id.
    explicit Member(QString userId);
    // The member of an m.room.member state event (its state_key is the user id).
    static Member fromEvent(const Event& event);

    const QString& userId() const { return userId_; }
    bool isBare() const { return event_.isNull(); }
    // Nothing for a bare member or an unknown membership value.
    std::optional<Membership> membership() const { return membership_; }
    // Joined, invited or knocking.
    bool isParticipant() const;

    // content.displayname; for a member whose event dropped it (leave, ban, kick) the one of the previous
    // content. Empty when neither has one.
    const QString& rawDisplayName() const { return rawDisplayName_; }
    // The name to show: the raw display name trimmed when not empty, else the id's localpart with every "_" made
    // a space and each word starting in upper case ("@john_doe:x" gives "John Doe"), else the id.
    QString displayName() const;
    // displayName() of a member of that id and raw display name.
    static QString displayNameOf(const QString& userId, const QString& rawDisplayName);
    // content.avatar_url with the same previous-content fallback; empty when none.
    const QString& avatarUrl() const { return avatarUrl_; }
    // The member event; a null event for a bare member.
    const Event& event() const { return event_; }

    // What a reader of many members' texts needs of a participant: the user id, the raw display name and the
    // avatar URL, as fromEvent reads them.
    struct ParticipantText
    {
        QString userId;
        QString rawDisplayName;
        QString avatarUrl;
    };
    // A member event's JSON text read without parsing it. `sure` is false where the text cannot be read so
    // (malformed where read, escaped keys, a repeated member): the caller then parses it. `participant` is
    // nothing for a membership other than join, invite or knock, or for a text naming no user.
    struct ParticipantTextReading
    {
        bool sure = false;
        std::optional<ParticipantText> participant;
    };
    static ParticipantTextReading participantOfText(std::string_view text);

    // The localpart of a user id made readable as displayName() does; empty for an id without one.
    static QString formatLocalpart(const QString& userId);

private:
    QString userId_;
    std::optional<Membership> membership_;
    QString rawDisplayName_;
    QString avatarUrl_;
    Event event_;
};

} // namespace matrix
