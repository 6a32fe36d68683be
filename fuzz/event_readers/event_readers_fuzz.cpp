// One event, or a page of them (an array, newest first), read the way the timeline and the room state read
// events written by others: every Event accessor, the member and power-level readers, the reply-fallback strippers,
// the redaction of the event under old and new room versions, and the page's aggregations (reactions, edits,
// threads).
//
// Invariants: a redacted object reads as redacted and redacting it again with the same redaction changes
// nothing; an aggregation's reaction counts match its senders.

#include "event_page.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/html_to_text.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/redaction.h"
#include "platform/matrix/timeline/aggregations.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const QString kOwnUserId = QStringLiteral("@me:x");

void readEvent(const matrix::Event& event)
{
    (void)event.roomId();
    (void)event.id();
    (void)event.isLocalEcho();
    (void)event.type();
    (void)event.sender();
    (void)event.originServerTs();
    (void)event.stateKey();
    (void)event.transactionId();
    (void)event.prevContent();
    (void)event.replacesState();
    (void)event.threadSummary();
    (void)event.isRedacted();
    (void)event.redactedBecause();
    (void)event.redacts();
    (void)event.relationType();
    (void)event.relationTarget();
    (void)event.annotationKey();
    (void)event.inReplyTo();
    (void)event.threadRoot();
    (void)event.isFallingBack();
    (void)event.msgtype();
    (void)matrix::content::stripPlainReplyFallback(event.body());
    const auto formatted = zv::platform::json::readString(event.content(), "formatted_body");
    (void)matrix::content::stripHtmlReplyFallback(formatted);
    (void)matrix::htmlToPlainText(formatted);
    (void)event.plainTextBody();

    if (event.type() == u"m.room.member") {
        const auto member = matrix::Member::fromEvent(event);
        (void)member.displayName();
        (void)member.isParticipant();
        (void)matrix::Member::formatLocalpart(event.stateKey().value_or(QString()));
    }
    if (event.type() == u"m.room.power_levels") {
        for (const auto* version : {"1", "11", "12"}) {
            const matrix::PowerLevels levels(event, QString::fromLatin1(version), {event.sender()});
            (void)levels.userLevel(kOwnUserId);
            (void)levels.userLevel(event.sender());
            (void)levels.eventLevel(QStringLiteral("m.room.message"), false);
            (void)levels.eventLevel(QStringLiteral("m.room.name"), true);
            (void)levels.canChangeLevelOf(event.sender(), kOwnUserId, 50);
            (void)levels.canBan(kOwnUserId);
            (void)levels.canRedact(kOwnUserId);
        }
    }
}

// Redacts the event as a redaction in a room of each version would, checking the result.
void redact(const nlohmann::json& event)
{
    const nlohmann::json redaction = {{"event_id", "$redaction"},
                                      {"type", "m.room.redaction"},
                                      {"sender", "@mod:x"},
                                      {"origin_server_ts", 1},
                                      {"redacts", "$target"},
                                      {"content", {{"redacts", "$target"}, {"reason", "r"}}}};
    for (const auto* version : {"1", "3", "11"}) {
        const auto roomVersion = QString::fromLatin1(version);
        const auto once = matrix::redactEvent(event, redaction, roomVersion);
        if (!event.is_object())
            continue;
        const matrix::Event redacted(once);
        readEvent(redacted);
        if (!redacted.isRedacted() || matrix::redactEvent(once, redaction, roomVersion) != once)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<matrix::Event> page;
    const bool parsed = forEachEventOf(data, size, [&page](const nlohmann::json& value) {
        matrix::Event event(value, matrix::Event::Status::Synced, QStringLiteral("!r:x"));
        readEvent(event);
        redact(value);
        const auto latest = event.threadSummary();
        if (latest && latest->latestEvent.is_object())
            readEvent(matrix::Event(latest->latestEvent));
        page.push_back(std::move(event));
    });
    if (!parsed)
        return 0;

    const auto aggregations = matrix::Aggregations::build(page, kOwnUserId);
    for (const auto& event : page) {
        const auto* aggregation = aggregations.of(event.id());
        if (!aggregation)
            continue;
        for (const auto& group : aggregation->reactions) {
            if (group.count != group.senders.size())
                std::abort();
        }
        (void)aggregation->ownReactionKeys();
        if (aggregation->latestEdit)
            readEvent(*aggregation->latestEdit);
        if (aggregation->latestThreadReply)
            readEvent(*aggregation->latestThreadReply);
    }
    return 0;
}
