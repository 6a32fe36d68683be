// What a tap on each part of a row does: the list's and screen's callbacks, links through the URL launcher,
// downloads of the homeserver's own media only, and the manual key request with its follow-up.
#include "features/chat_room/bubbles/bubble_services.h"
#include "features/chat_room/bubbles/bubble_tap_handler.h"

#include "core/media_saver/snack_bar_host.h"
#include "core/matrix/rooms/message_bodies.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/media_api.h"

#include "tests/shared/widgets/widget_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kTapRoom = u"!room:hs.example"_s;

class RecordingSnackBarHost final : public SnackBarHost
{
public:
    void hideCurrent() override {}
    void show(const SnackBar& bar) override { shown.push_back(bar); }
    std::vector<SnackBar> shown;
};

// The room service side of the taps as a test sets it; the media link test is the media layer's own, over a
// homeserver at https://hs.example.
class RecordingBubbleServices final : public BubbleServices
{
public:
    QCoro::Task<KeyRequestOutcome> requestKeyForMessage(QString, QString eventId) override
    {
        requests << eventId;
        co_return outcomes.isEmpty() ? KeyRequestOutcome::unavailable : outcomes.takeFirst();
    }
    bool claimManualRoomBackupRetry(const QString&) override
    {
        const bool granted = !claimed;
        claimed = true;
        return granted;
    }
    void attemptDecryptionRetry(const QString& roomId) override { retries << roomId; }
    bool isEventStillUndecrypted(const QString&, const QString&) const override { return stillUndecrypted; }
    std::optional<QString> homeserverMediaMxc(const QUrl& link) const override
    {
        const auto mxc = matrix::mxcFromMediaUrl(api, link);
        return mxc ? std::optional<QString>(mxc->toString()) : std::nullopt;
    }
    void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>& mediaAddress,
                         const QString& roomId, SnackBarHost*) override
    {
        downloads.push_back({eventId, fileName, mediaAddress.value_or(QString()), roomId});
    }
    void askAiAboutFile(QWidget*, const QString& eventId, const QString& fileName, const QString& roomId,
                        const std::optional<QString>& mediaAddress) override
    {
        questions.push_back({eventId, fileName, mediaAddress.value_or(QString()), roomId});
    }

    matrix::Api api{nullptr, QUrl(u"https://hs.example"_s)};
    QList<KeyRequestOutcome> outcomes;
    QStringList requests;
    QStringList retries;
    bool claimed = false;
    bool stillUndecrypted = true;
    struct Download
    {
        QString eventId;
        QString name;
        QString address;
        QString roomId;
    };
    std::vector<Download> downloads;
    std::vector<Download> questions;
};

BubbleRow rowOf(MessageType type, const QString& body)
{
    BubbleRow row;
    row.roomId = kTapRoom;
    row.message.id = row.message.eventId = u"$e"_s;
    row.message.senderId = u"@lan:hs.example"_s;
    row.message.type = type;
    row.message.body = body;
    return row;
}

class BubbleTaps : public ::testing::Test
{
protected:
    BubbleTaps()
        : services(std::make_shared<RecordingBubbleServices>())
        , handler(services, callbacks())
    {
        handler.setMessenger(&snackBars);
    }

    BubbleTapHandler::Callbacks callbacks()
    {
        BubbleTapHandler::Callbacks c;
        c.jumpToMessage = [this](const QString& id) { calls << u"jump "_s + id; };
        c.openReadReceipts = [this](const TimelineMessage& m) { calls << u"receipts "_s + m.eventId; };
        c.toggleSelection = [this](const QString& id) { calls << u"select "_s + id; };
        c.toggleExpanded = [this](const QString& id) { calls << u"fold "_s + id; };
        c.openSenderProfile = [this](const TimelineMessage& m) { calls << u"profile "_s + m.senderId; };
        c.openThread = [this](const TimelineMessage& m) { calls << u"thread "_s + m.eventId; };
        c.retry = [this](const TimelineMessage& m) { calls << u"retry "_s + m.eventId; };
        return c;
    }

    void tap(const BubbleRow& row, BubbleAction action, const QString& payload = {})
    {
        handler.activate(row, BubbleHit{action, payload, {}, {}}, &context);
        QCoreApplication::processEvents();
    }

    test::InstalledServices installed;
    QWidget context;
    RecordingSnackBarHost snackBars;
    std::shared_ptr<RecordingBubbleServices> services;
    QStringList calls;
    BubbleTapHandler handler;
};

TEST_F(BubbleTaps, ListAndScreenActionsReachTheirCallbacks)
{
    const BubbleRow row = rowOf(MessageType::text, u"hi"_s);
    tap(row, BubbleAction::select, u"$e"_s);
    tap(row, BubbleAction::replyQuote, u"$old"_s);
    tap(row, BubbleAction::replyQuote, u""_s);
    tap(row, BubbleAction::receipts, u"$e"_s);
    tap(row, BubbleAction::foldToggle, u"$e"_s);
    tap(row, BubbleAction::senderAvatar, u"@lan:hs.example"_s);
    tap(row, BubbleAction::thread, u"$e"_s);
    tap(row, BubbleAction::retry, u"$e"_s);
    tap(row, BubbleAction::none);
    EXPECT_EQ(calls, (QStringList{u"select $e"_s, u"jump $old"_s, u"receipts $e"_s, u"fold $e"_s,
                                  u"profile @lan:hs.example"_s, u"thread $e"_s, u"retry $e"_s}));
}

TEST_F(BubbleTaps, LinksAndLocationsOpenThroughTheUrlLauncherAndPillsOpenProfiles)
{
    const BubbleRow row = rowOf(MessageType::text, u"x"_s);
    tap(row, BubbleAction::link, u"https://docs.example.org/q3"_s);
    tap(row, BubbleAction::location, u"https://maps.example/maps/search/?api=1&query=10.0,106.0"_s);
    // A location payload that is not a web address is never launched.
    tap(row, BubbleAction::location, u"javascript:alert(1)"_s);
    tap(row, BubbleAction::mentionPill, u"@minh:hs.example"_s);
    ASSERT_EQ(installed.launcher->launched.size(), 2);
    EXPECT_EQ(installed.launcher->launched.at(0), QUrl(u"https://docs.example.org/q3"_s));
    EXPECT_EQ(installed.launcher->launched.at(1).host(), u"maps.example"_s);
    ASSERT_EQ(installed.actions->profiles.size(), 1);
    EXPECT_EQ(installed.actions->profiles.at(0).first, u"@minh:hs.example"_s);
}

TEST_F(BubbleTaps, FilesDownloadAndForwardedFilesOnlyFromTheHomeserversMedia)
{
    BubbleRow file = rowOf(MessageType::file, u"Hợp đồng"_s);
    file.message.filename = u"hop_dong.pdf"_s;
    tap(file, BubbleAction::fileDownload, u"mxc://hs.example/abc"_s);

    const BubbleRow own = rowOf(MessageType::text,
        u"📎 [Tệp: ../../bao cao.pdf]\nhttps://hs.example/_matrix/media/v3/download/hs.example/xyz"_s);
    tap(own, BubbleAction::forwardedFileDownload, u"https://hs.example/_matrix/media/v3/download/hs.example/xyz"_s);
    const BubbleRow foreign = rowOf(MessageType::text, u"📎 [Tệp: a.pdf]\nhttps://evil.example/_matrix/media/v3/download/hs.example/xyz"_s);
    tap(foreign, BubbleAction::forwardedFileDownload, u"https://evil.example/_matrix/media/v3/download/hs.example/xyz"_s);
    const BubbleRow otherPath = rowOf(MessageType::text, u"📎 [Tệp: a.pdf]\nhttps://hs.example/_matrix/client/v3/account/whoami"_s);
    tap(otherPath, BubbleAction::forwardedFileDownload, u"https://hs.example/_matrix/client/v3/account/whoami"_s);

    ASSERT_EQ(services->downloads.size(), 2u);
    EXPECT_EQ(services->downloads.at(0).name, u"hop_dong.pdf"_s);
    EXPECT_EQ(services->downloads.at(0).address, u"mxc://hs.example/abc"_s);
    EXPECT_EQ(services->downloads.at(0).roomId, kTapRoom);
    // The forwarded file is fetched as mxc, under a name that cannot leave the Downloads folder.
    EXPECT_EQ(services->downloads.at(1).address, u"mxc://hs.example/xyz"_s);
    EXPECT_FALSE(services->downloads.at(1).name.contains(u'/'));
    EXPECT_TRUE(services->downloads.at(1).name.endsWith(u".pdf"_s));
}

TEST_F(BubbleTaps, AskAiStartsTheFlowForTheFileOrTheForwardedHomeserverMedia)
{
    BubbleRow file = rowOf(MessageType::file, u"Hợp đồng"_s);
    file.message.filename = u"hop_dong.pdf"_s;
    tap(file, BubbleAction::fileAskAi, u"$e"_s);
    const BubbleRow own = rowOf(MessageType::text,
        u"📎 [Tệp: ../../bao cao.pdf]\nhttps://hs.example/_matrix/media/v3/download/hs.example/xyz"_s);
    tap(own, BubbleAction::forwardedFileAskAi, u"$e"_s);
    const BubbleRow foreign = rowOf(MessageType::text, u"📎 [Tệp: a.pdf]\nhttps://evil.example/_matrix/media/v3/download/hs.example/xyz"_s);
    tap(foreign, BubbleAction::forwardedFileAskAi, u"$e"_s);

    ASSERT_EQ(services->questions.size(), 2u);
    EXPECT_EQ(services->questions.at(0).eventId, u"$e"_s);
    EXPECT_EQ(services->questions.at(0).name, u"hop_dong.pdf"_s);
    EXPECT_TRUE(services->questions.at(0).address.isEmpty());
    EXPECT_EQ(services->questions.at(0).roomId, kTapRoom);
    // A forwarded file is read from the homeserver's own media only, under a name without folders.
    EXPECT_EQ(services->questions.at(1).address, u"mxc://hs.example/xyz"_s);
    EXPECT_FALSE(services->questions.at(1).name.contains(u'/'));
    EXPECT_TRUE(services->downloads.empty());
}

TEST_F(BubbleTaps, KeyRequestTellsFirstThenWaitsAndOnlyTheFirstStartsTheFollowUp)
{
    const BubbleRow locked = rowOf(MessageType::encrypted, MessageBodies::undecryptableText());
    services->outcomes = {BubbleServices::KeyRequestOutcome::requested, BubbleServices::KeyRequestOutcome::alreadyRequested};
    handler.setKeyRequestFollowUp(std::chrono::milliseconds(200));
    tap(locked, BubbleAction::keyRequest, u"$e"_s);
    ASSERT_EQ(snackBars.shown.size(), 1u);
    EXPECT_TRUE(snackBars.shown.at(0).text.startsWith(u"🔑"_s));
    EXPECT_EQ(snackBars.shown.at(0).duration, std::chrono::milliseconds(2000));
    EXPECT_EQ(services->retries, QStringList{kTapRoom});
    EXPECT_TRUE(handler.isKeyRequestTimerActive());

    tap(locked, BubbleAction::keyRequest, u"$e"_s);
    ASSERT_EQ(snackBars.shown.size(), 2u);
    EXPECT_TRUE(snackBars.shown.at(1).text.startsWith(u"⏳"_s));
    EXPECT_EQ(services->retries.size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(snackBars.shown.size(), size_t(3), 3000);
    EXPECT_TRUE(snackBars.shown.at(2).text.startsWith(u"Chưa có thiết bị nào gửi khoá cho tin này."_s));
    EXPECT_EQ(snackBars.shown.at(2).duration, std::chrono::milliseconds(6000));
}

TEST_F(BubbleTaps, KeyRequestFollowUpStaysQuietOnceDecryptedAndUnavailableShowsNothing)
{
    const BubbleRow locked = rowOf(MessageType::encrypted, MessageBodies::undecryptableText());
    handler.setKeyRequestFollowUp(std::chrono::milliseconds(50));
    tap(locked, BubbleAction::keyRequest, u"$e"_s);
    EXPECT_TRUE(snackBars.shown.empty());
    EXPECT_FALSE(handler.isKeyRequestTimerActive());

    services->outcomes = {BubbleServices::KeyRequestOutcome::requested};
    services->stillUndecrypted = false;
    tap(locked, BubbleAction::keyRequest, u"$e"_s);
    ASSERT_EQ(snackBars.shown.size(), 1u);
    QTest::qWait(200);
    EXPECT_FALSE(handler.isKeyRequestTimerActive());
    EXPECT_EQ(snackBars.shown.size(), 1u);
}

TEST_F(BubbleTaps, FollowUpNeverFiresAfterTheScreenIsGone)
{
    auto ownHandler = std::make_unique<BubbleTapHandler>(services, BubbleTapHandler::Callbacks{});
    ownHandler->setMessenger(&snackBars);
    ownHandler->setKeyRequestFollowUp(std::chrono::milliseconds(50));
    services->outcomes = {BubbleServices::KeyRequestOutcome::requested};
    ownHandler->activate(rowOf(MessageType::encrypted, u""_s), BubbleHit{BubbleAction::keyRequest, u"$e"_s, {}, {}}, &context);
    QCoreApplication::processEvents();
    ASSERT_EQ(snackBars.shown.size(), 1u);
    ownHandler.reset();
    QTest::qWait(200);
    EXPECT_EQ(snackBars.shown.size(), 1u);
}

} // namespace
} // namespace zv
