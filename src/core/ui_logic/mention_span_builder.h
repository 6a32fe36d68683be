#pragma once

#include "core/matrix/room_participants_source.h"
#include "core/ui_logic/message_span.h"
#include "core/ui_logic/participant_lookup_index.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

enum class MentionMatchType { email, matrixUser, url, mention };

// One element found in plain message text. Offsets are UTF-16 units, `end` exclusive.
struct MentionMatch
{
    int start = 0;
    int end = 0;
    MentionMatchType type = MentionMatchType::url;
    QString userId;
    QString displayName;
    QString avatarUrl;
    QString linkTarget;
    bool isGroup = false;

    friend bool operator==(const MentionMatch&, const MentionMatch&) = default;
};

// Turns plain message text into spans in which room members (by Matrix id, user permalink, "@name" or a bare
// display name), group mentions ("@all", "@here", ...), web links and e-mail addresses become pills and links.
// One builder serves one body of one room.
class MentionSpanBuilder
{
public:
    MentionSpanBuilder(QString roomId, const RoomParticipants& participants);

    // The elements of `text` in text order, overlaps removed (earlier passes win).
    QList<MentionMatch> findMatches(const QString& text) const;

    // Plain runs carry only `textColor`; links and e-mail addresses are in `linkColor`, weight 500, underlined.
    MessageSpans buildSpans(const QColor& textColor, const QColor& linkColor, const QString& text) const;

    // A pill: the label without leading "@" and trimmed; "all" for an empty group label, "Thành viên" for an
    // empty person label.
    static MessageSpan pillSpan(const QString& avatarUrl, bool isGroup, const QString& label, const QString& userId);

    // The member an id or name designates; none for ids shorter than two characters or made of digits only.
    std::optional<RoomParticipant> findMember(const QString& id) const;

    // The member's display name, or the id's cleaned local part when there is no usable name.
    static QString resolveMemberName(const std::optional<RoomParticipant>& member, const QString& id);

    const QString& roomId() const { return roomId_; }

private:
    void findEmails(const QString& text, QList<MentionMatch>& found) const;
    void findUserPermalinks(const QString& text, QList<MentionMatch>& found) const;
    void findMatrixIds(const QString& text, QList<MentionMatch>& found) const;
    void findWebLinks(const QString& text, QList<MentionMatch>& found) const;
    void findNamedMentions(const QString& text, QList<MentionMatch>& found) const;
    void findBareDisplayNames(const QString& text, QList<MentionMatch>& found) const;
    MentionMatch memberMatch(int start, int end, MentionMatchType type, const RoomParticipant& member,
                             const QString& candidate) const;

    QString roomId_;
    QList<RoomParticipant> participants_;
    std::shared_ptr<const ParticipantLookupIndex> index_;
};

} // namespace zv
