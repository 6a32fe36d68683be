// The poll and task payloads carried in the text of room messages, read as the timeline reads them: a poll, a
// task, and a vote or a closing that the vote book folds in. The input is one message body, read by each.
//
// Checked: a poll or task that reads is written back to a body that reads again to the same body (what the
// client sends of it is never unreadable); the card's figures of what was read stay in range; a vote book holds
// each voter at most once per option, and taking a vote back restores the book as it was.

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "text_support/fuzz_checks.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kSent = QDateTime(QDate(2026, 12, 18), QTime(9, 30), QTimeZone::utc());

// The record a body carries, after checking that what the client would send of it reads back to the same body.
template <typename Record>
std::optional<Record> readWrittenBack(const QString& body)
{
    if (!Record::mayCarryPayload(body))
        return std::nullopt;
    const auto record = Record::parseFromMessageBody(body, u"$event"_s, u"@creator:x.org"_s, u"An"_s, kSent);
    if (!record)
        return std::nullopt;
    const QString written = record->encodeToMessageBody();
    const auto again = Record::parseFromMessageBody(written, u"$event"_s, u"@creator:x.org"_s, u"An"_s, kSent);
    ZV_FUZZ_CHECK(again.has_value());
    ZV_FUZZ_CHECK(again->encodeToMessageBody() == written);
    return record;
}

void readPoll(const QString& body)
{
    const auto poll = readWrittenBack<zv::MatrixPoll>(body);
    if (!poll)
        return;
    ZV_FUZZ_CHECK(poll->totalVotes() >= 0 && poll->totalVoters() >= 0 && poll->totalVoters() <= poll->totalVotes());
    poll->isExpired(kSent);
    poll->getUserSelectedOptionIds(u"@creator:x.org"_s);
}

void readTask(const QString& body)
{
    const auto task = readWrittenBack<zv::MatrixTask>(body);
    if (!task)
        return;
    ZV_FUZZ_CHECK(task->creatorId == u"@creator:x.org"_s);
    task->isOverdue(kSent);
    task->isDueToday(kSent);
    task->deadlineFormatted(kSent);
}

// The votes under a key, options nobody chose left out (a vote taken back may leave such an option behind).
QHash<QString, QStringList> chosen(const zv::PollVoteBook& book, const QString& key)
{
    QHash<QString, QStringList> result;
    for (const auto& [option, voters] : book.votes(key).value_or(QHash<QString, QStringList>()).asKeyValueRange()) {
        if (!voters.isEmpty())
            result.insert(option, voters);
    }
    return result;
}

void checkBook(const zv::PollVoteBook& book, const QString& key)
{
    const auto votes = book.votes(key);
    if (!votes)
        return;
    for (const QStringList& voters : *votes) {
        for (const QString& voter : voters)
            ZV_FUZZ_CHECK(voters.count(voter) == 1);
    }
}

void foldVote(const QString& body)
{
    zv::PollVoteBook book;
    // An earlier vote of the same voter, so that the new one replaces something.
    book.recordPollVote(u"poll1"_s, u"$poll"_s, u"@voter:x.org"_s, u"Bình"_s, {u"a"_s, u"b"_s}, kSent.addSecs(-60));
    const auto before = book.voterRecord(u"poll1"_s, u"$poll"_s, u"@voter:x.org"_s);
    const auto votesBefore = chosen(book, u"poll1"_s);

    book.processIncomingVoteEvent(body, u"$vote"_s, u"@voter:x.org"_s, kSent,
        [](const QString&) { return u"Bình"_s; }, [](const QString&, const QString&, const QString&) { return true; });
    checkBook(book, u"poll1"_s);
    checkBook(book, u"$poll"_s);
    checkBook(book, u"$vote"_s);
    book.isClosed(u"poll1"_s, u"$poll"_s);

    book.restoreVoter(before, kSent);
    ZV_FUZZ_CHECK(chosen(book, u"poll1"_s) == votesBefore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    readPoll(body);
    readTask(body);
    foldVote(body);
    return 0;
}
