// The conversation screen's state over a recording access: what mounting, changing the room in place and
// unmounting record and mark, the hidden messages per room, shortcuts, the self-chat test, the layout order,
// the invitation's answers in both forms, and screenshots of both forms with an invitation.
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_cards/create_task_dialog.h"
#include "features/chat_room/message_actions/message_actions_controller.h"
#include "features/chat_room/attachments/attachment_menu.h"
#include "features/chat_room/attachments/screen_capture_sheet.h"
#include "features/chat_room/contact_card/send_contact_sheet.h"
#include "shared/widgets/draggable_sheet.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/shortcuts/chat_shortcut_bus.h"
#include "core/ai/smart_reply_notifier.h"
#include "features/chat_room/ai_tools/room_ai_tools.h"
#include "features/chat_room/ai_tools/smart_reply_strip.h"
#include "features/chat_room/bubbles/bubble_services.h"
#include "features/chat_room/calls/room_call_services.h"
#include "features/chat_room/bubbles/bubble_tap_handler.h"
#include "features/chat_room/chat_background.h"
#include "features/chat_room/chat_media_send_hooks.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/receipts/read_receipts_sheet.h"
#include "features/chat_room/receipts/read_receipts_source.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "features/chat_room/search/room_message_search_delegate.h"
#include "features/chat_room/room_info/room_info_sheet.h"
#include "features/chat_room/message_list/vault_filter_bar.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "features/chat_room/message_list/chat_message_view.h"
#include "shared/widgets/tooltip_delay.h"
#include "features/chat_room/pinned/pinned_messages_banner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"
#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/features/chat_room/chat_room_test_support.h"
#include "tests/features/chat_room/composer_surface/no_client_composer_access.h"
#include "tests/features/chat_room/message_actions/quiet_action_services.h"
#include "tests/features/chat_room/message_list/message_list_fakes.h"
#include "tests/support/type_text.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

const QString kRoom = u"!plans:example.org"_s;


// The direct peers' profiles as a lookup would find them: a request stores the profile the test set aside.
class FakePeerProfiles final : public DirectPeerProfileRepository
{
public:
    std::optional<DirectPeerProfile> cached(const QString& userId) const override
    {
        return stored.contains(userId) ? std::optional<DirectPeerProfile>(stored.value(userId)) : std::nullopt;
    }
    QCoro::Task<DirectPeerProfile> requestVisible(QString userId) override
    {
        requested.append(userId);
        if (found.contains(userId)) {
            stored.insert(userId, found.value(userId));
            emit changed();
        }
        co_return stored.value(userId);
    }
    void clear() override { stored.clear(); }

    QHash<QString, DirectPeerProfile> stored;
    QHash<QString, DirectPeerProfile> found;
    QStringList requested;
};
const QString kOther = u"!other:example.org"_s;

RoomInfo groupRecord(const QString& id, const QString& name)
{
    RoomInfo info;
    info.roomId = id;
    info.name = name;
    info.explicitRoomName = name;
    info.memberCount = 6;
    return info;
}

RoomInfo directRecord(const QString& id, const QString& peer, const QString& peerName)
{
    RoomInfo info;
    info.roomId = id;
    info.name = peerName;
    info.isDirect = true;
    info.directPeerUserId = peer;
    info.directPeerDisplayName = peerName;
    return info;
}

// The room info sheet's actions; nothing here is asked before a row is tapped.
class FakeRoomInfoServices final : public RoomInfoServices
{
public:
    bool roomServiceExists() const override { return true; }
    bool isPersonalRoom(const QString&) const override { return false; }
    int unreadThreadCount(const QString&) const override { return unreadThreads; }
    QCoro::Task<bool> markAsRead(QString) override { co_return true; }
    QCoro::Task<void> markAllThreadsOpened(QString) override { co_return; }
    QCoro::Task<bool> leaveRoom(QString) override { co_return true; }
    qint64 sessionGeneration() const override { return 1; }

    int unreadThreads = 0;
};

// The readers of messages as the room service would answer them.
class FakeReceipts final : public ReadReceiptsSource
{
public:
    std::shared_ptr<const void> roomHandle(const QString&) const override { return handle; }
    QList<ReadReceiptInfo> eventReadReceipts(const QString&, const QString& eventId) const override
    {
        return readers.value(eventId);
    }

    std::shared_ptr<const void> handle = std::make_shared<int>(1);
    QHash<QString, QList<ReadReceiptInfo>> readers;
};

template <class T>
QList<T*> openWidgets()
{
    QList<T*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* typed = qobject_cast<T*>(widget))
            found.append(typed);
    }
    return found;
}

// The sheet's action button labelled `label`; null when there is none.
QAbstractButton* infoAction(RoomInfoSheet* sheet, const QString& label)
{
    for (RoomInfoAction* action : sheet->actions()) {
        if (action->text() == label || action->accessibleName() == label)
            return action;
    }
    return nullptr;
}

// The room info sheets open now, over any window.
QList<RoomInfoSheet*> openInfoSheets()
{
    QList<RoomInfoSheet*> sheets;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* sheet = qobject_cast<RoomInfoSheet*>(widget))
            sheets.append(sheet);
    }
    return sheets;
}

class ChatDetail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.assign(MatrixServiceState::syncing);
        env.container->overrideWith(matrixServiceProvider,
                                    [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session; });
        env.container->overrideWith(roomInfoByIdProvider,
                                    [this](platform::state::Ref&, const QString& id) -> std::optional<RoomInfo> {
                                        return records.contains(id) ? std::optional<RoomInfo>(records.value(id))
                                                                    : std::nullopt;
                                    });
        env.container->overrideWith(directPeerProfileRepositoryProvider,
                                    [this](platform::state::Ref&) -> DirectPeerProfileRepository* { return &profiles; });
        access = std::make_shared<test::FakeChatRoomAccess>();
        list = std::make_shared<test::FakeMessageListAccess>();
    }

    static TimelineMessage message(const QString& id, const QString& body, std::optional<QString> threadRoot = {})
    {
        TimelineMessage made;
        made.eventId = id;
        made.senderId = u"@lan:example.org"_s;
        made.senderName = u"Lan"_s;
        made.body = body;
        made.timestamp = QDateTime::currentDateTime().addSecs(-60);
        made.status = MessageStatus::synced;
        made.threadRootId = std::move(threadRoot);
        return made;
    }

    ChatDetailScreen& open(const QString& roomId, bool embedded = false, ChatDetailCallbacks callbacks = {},
                           QSize size = {460, 720})
    {
        ChatDetailScreen::Dependencies dependencies{.providers = *env.container, .access = access, .listAccess = list};
        dependencies.roomInfo = roomInfo;
        dependencies.composerAccess = composerAccess;
        dependencies.mediaSend = mediaSend;
        dependencies.openMediaGallery = openMediaGallery;
        dependencies.calls = callServices;
        dependencies.openScreen = openScreen;
        dependencies.contactCards = contactCards;
        dependencies.messageActions = messageActions;
        dependencies.birthdayBanner = birthdayBanner;
        dependencies.confirmDecline = [this](QWidget*, const DeclineConfirmationTexts& texts) {
            asked.append(texts.title);
            return confirm;
        };
        screen = std::make_unique<ChatDetailScreen>(std::move(dependencies), roomId, embedded, std::move(callbacks));
        screen->resize(size);
        screen->show();
        QCoreApplication::processEvents();
        return *screen;
    }

    test::WorkspaceEnvironment env;
    test::ScriptedSession session;
    FakePeerProfiles profiles;
    QHash<QString, RoomInfo> records;
    std::shared_ptr<test::FakeChatRoomAccess> access;
    std::shared_ptr<test::FakeMessageListAccess> list;
    std::shared_ptr<FakeRoomInfoServices> roomInfo = std::make_shared<FakeRoomInfoServices>();
    // Set by the composer's tests: the screen then has its composer.
    std::shared_ptr<ComposerAccess> composerAccess;
    // Set by the media send test.
    std::shared_ptr<ChatMediaSendHooks> mediaSend;
    // Set by the contact card test.
    std::shared_ptr<ContactCardSource> contactCards;
    QStringList asked;
    bool confirm = true;
    // Set by the archive's tests: the header and the info sheet then open it.
    std::function<void(QWidget*, const QString&, int)> openMediaGallery;
    // Set by the calls' tests: the call buttons then reach it.
    std::shared_ptr<RoomCallServices> callServices;
    // Set by the wall's tests: the header's wall button and the info sheet's wall entries then open pages.
    std::function<void(QWidget*, const QString&, const QVariantMap&)> openScreen;
    // Set by the message actions' tests.
    std::shared_ptr<MessageActionServices> messageActions;
    // Set by the birthday banner's test.
    std::function<QWidget*(QWidget*, const QString&)> birthdayBanner;
    std::unique_ptr<ChatDetailScreen> screen;
};

TEST_F(ChatDetail, MountingRecordsTheRoomMarksItReadAndUnmountingForgetsIt)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    // The newest message is a thread reply; the one under it is the newest the list shows.
    TimelineState state;
    state.isLoading = false;
    state.messages = {message(u"$reply"_s, u"trong luồng"_s, u"$root"_s), message(u"$main"_s, u"họp lúc 9 giờ"_s),
                      message(u"$root"_s, u"gốc"_s)};
    list->initial.insert(kRoom, state);
    open(kRoom);
    EXPECT_EQ(access->activeRoom, std::optional<QString>(kRoom));
    EXPECT_EQ(screen->screenUserId(), u"@me:example.org"_s);
    ASSERT_NE(screen->messageList(), nullptr);

    // After the first frame: the main timeline up to the newest shown main message, then the room's marker
    // without thread replies, and the room's system notifications go.
    ASSERT_GE(list->marks.size(), 2u);
    EXPECT_TRUE(list->marks[0].options.mainTimelineOnly);
    EXPECT_EQ(list->marks[0].options.visibleEventId, std::optional<QString>(u"$main"_s));
    EXPECT_FALSE(list->marks[1].options.mainTimelineOnly);
    EXPECT_FALSE(list->marks[1].options.includeAllEvents);
    EXPECT_EQ(access->cancelled, QStringList{kRoom});

    // Another room went on screen meanwhile: this one's close leaves that record alone.
    access->activeRoom = kOther;
    screen.reset();
    EXPECT_EQ(access->activeRoom, std::optional<QString>(kOther));
    EXPECT_EQ(access->records.last(), u"clear "_s + kRoom);
    EXPECT_EQ(access->trims, 1);
}

TEST_F(ChatDetail, WithoutARoomServiceNothingIsMarked)
{
    access->serviceExists = false;
    open(kRoom);
    EXPECT_TRUE(list->marks.empty());
}

TEST_F(ChatDetail, ARoomChangeInPlaceReRecordsTheRoomAndReloadsItsHiddenMessages)
{
    list->stored.insert(ChatMessageList::hiddenMessagesKey(list->userId, kRoom), {u"$a"_s, u"$b"_s});
    list->stored.insert(ChatMessageList::hiddenMessagesKey(list->userId, kOther), {u"$c"_s});
    open(kRoom);
    EXPECT_EQ(screen->hiddenMessageIds(), (QSet<QString>{u"$a"_s, u"$b"_s}));

    screen->setRoomId(kOther);
    EXPECT_EQ(screen->roomId(), kOther);
    EXPECT_EQ(screen->messageList()->roomId(), kOther);
    EXPECT_EQ(screen->hiddenMessageIds(), (QSet<QString>{u"$c"_s}));
    EXPECT_EQ(access->activeRoom, std::optional<QString>(kOther));
    EXPECT_EQ(access->records, (QStringList{u"record "_s + kRoom, u"clear "_s + kRoom, u"record "_s + kOther}));

    // The same id changes nothing.
    screen->setRoomId(kOther);
    EXPECT_EQ(access->records.size(), 3);
}

// The room is on screen only while the screen is shown in the active window: behind another active window it is
// not; a room change in place moves the report to the new room; going away withdraws it.
TEST_F(ChatDetail, ReportsItsRoomOnScreenOnlyWhileShownInTheActiveWindow)
{
    open(kRoom);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    EXPECT_EQ(access->roomOnScreen, std::optional<QString>(kRoom));
    EXPECT_EQ(access->onScreenView, screen.get());

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(access->roomOnScreen, std::nullopt);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));

    screen->setRoomId(kOther);
    EXPECT_EQ(access->roomOnScreen, std::optional<QString>(kOther));
    screen.reset();
    EXPECT_EQ(access->roomOnScreen, std::nullopt);
    EXPECT_EQ(access->onScreenView, nullptr);
}

TEST_F(ChatDetail, AJumpRequestForThisRoomIsTakenOnce)
{
    TimelineState state;
    state.isLoading = false;
    state.messages = {message(u"$new"_s, u"mới"_s), message(u"$old"_s, u"báo cáo doanh thu"_s)};
    list->initial.insert(kRoom, state);
    auto& jumps = env.container->read(chatJumpToEventProvider);
    jumps.set(JumpToEventTarget{kOther, u"$elsewhere"_s, std::nullopt, std::nullopt});
    open(kRoom);
    // Another room's request stays for that room's screen.
    EXPECT_TRUE(jumps.value().has_value());
    jumps.set(JumpToEventTarget{kRoom, u"$old"_s, std::nullopt, u"doanh thu"_s});
    ASSERT_TRUE(test::waitUntil([&] { return !jumps.value().has_value(); }, 2s));
    EXPECT_TRUE(test::waitUntil([&] {
        return screen->messageList()->highlightedMessageId() == std::optional<QString>(u"$old"_s);
    }, 2s));
}

struct UserIdCase
{
    const char* text;
    bool valid;
};

void PrintTo(const UserIdCase& value, std::ostream* os)
{
    *os << '"' << value.text << '"';
}

class MatrixUserIds : public ::testing::TestWithParam<UserIdCase> {};

TEST_P(MatrixUserIds, NeedALocalPartAndAServer)
{
    EXPECT_EQ(ChatDetailScreen::isMatrixUserId(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Table, MatrixUserIds, ::testing::Values(
    UserIdCase{"@a:b", true}, UserIdCase{"@lan:example.org", true}, UserIdCase{"a:b", false},
    UserIdCase{"@:b", false}, UserIdCase{"@a:", false}, UserIdCase{"@ab", false}, UserIdCase{"", false}));

TEST_F(ChatDetail, TheBirthdayBannerStandsUnderThePinnedBannerOfADirectChatWithSomebodyElseOnly)
{
    QStringList peers;
    birthdayBanner = [&peers](QWidget* parent, const QString& peer) -> QWidget* {
        peers.append(peer);
        auto* banner = new QLabel(peer, parent);
        banner->setObjectName(u"test_birthday_banner"_s);
        return banner;
    };
    records.insert(kRoom, directRecord(kRoom, u" @lan:example.org "_s, u"Lan"_s));
    records.insert(kOther, groupRecord(kOther, u"Nhóm"_s));
    const QString self = u"!self:example.org"_s;
    records.insert(self, directRecord(self, u"@me:example.org"_s, u"Tôi"_s));
    access->personalRooms.insert(self);

    ChatDetailScreen& direct = open(kRoom);
    ASSERT_NE(direct.birthdayBanner(), nullptr);
    EXPECT_EQ(peers, QStringList{u"@lan:example.org"_s});
    auto* column = qobject_cast<QBoxLayout*>(direct.pinnedBanner()->parentWidget()->layout());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->indexOf(direct.birthdayBanner()), column->indexOf(direct.pinnedBanner()) + 1);

    EXPECT_EQ(open(kOther).birthdayBanner(), nullptr);
    EXPECT_EQ(open(self).birthdayBanner(), nullptr);
    EXPECT_EQ(peers, QStringList{u"@lan:example.org"_s});
}

TEST_F(ChatDetail, ADirectChatRefreshesItsPeersPresenceOnOpen)
{
    records.insert(kRoom, directRecord(kRoom, u" @lan:example.org "_s, u"Lan"_s));
    records.insert(kOther, directRecord(kOther, u"lan"_s, u"Lan"_s));
    open(kRoom);
    EXPECT_EQ(access->presenceRefreshed, QStringList{u"@lan:example.org"_s});
    open(kOther);
    EXPECT_EQ(access->presenceRefreshed, QStringList{u"@lan:example.org"_s});
}

TEST_F(ChatDetail, ADirectChatAsksForItsPeersProfileAndShowsItsName)
{
    records.insert(kRoom, directRecord(kRoom, u"@lan:example.org"_s, u"lan"_s));
    profiles.found.insert(u"@lan:example.org"_s,
                          DirectPeerProfile{u"Nguyễn Thị Lan"_s, u"mxc://example.org/lan"_s});
    open(kRoom);
    EXPECT_EQ(profiles.requested, QStringList{u"@lan:example.org"_s});
    EXPECT_EQ(screen->chatName(), u"Nguyễn Thị Lan"_s);
    EXPECT_EQ(screen->chatAvatar(), std::optional<QString>(u"mxc://example.org/lan"_s));
    EXPECT_EQ(screen->header()->titleText(), u"Nguyễn Thị Lan"_s);

    // An unavailable peer is not looked up.
    RoomInfo gone = directRecord(kOther, u"@minh:example.org"_s, u"Minh"_s);
    gone.peerAvailability = PeerAvailabilityStatus::deactivated;
    records.insert(kOther, gone);
    open(kOther);
    EXPECT_EQ(profiles.requested, QStringList{u"@lan:example.org"_s});
    EXPECT_EQ(screen->header()->subtitleText(), u"Không hoạt động"_s);
}

// The rows' services as a tap reaches them: each call is recorded.
class RecordingBubbleServices final : public BubbleServices
{
public:
    QCoro::Task<KeyRequestOutcome> requestKeyForMessage(QString roomId, QString eventId) override
    {
        keyRequests.append(roomId + u'|' + eventId);
        co_return KeyRequestOutcome::requested;
    }
    bool claimManualRoomBackupRetry(const QString&) override { return false; }
    void attemptDecryptionRetry(const QString&) override {}
    bool isEventStillUndecrypted(const QString&, const QString&) const override { return true; }
    std::optional<QString> homeserverMediaMxc(const QUrl&) const override { return std::nullopt; }
    void downloadAndSave(const QString& eventId, const QString& fileName, const std::optional<QString>&,
                         const QString& roomId, SnackBarHost* messenger) override
    {
        downloads.append(roomId + u'|' + eventId + u'|' + fileName);
        lastMessenger = messenger;
    }

    QStringList keyRequests;
    QStringList downloads;
    SnackBarHost* lastMessenger = nullptr;
};

TEST_F(ChatDetail, CreatingATaskFromAMessageOpensTheTaskDialogWithItsText)
{
    messageActions = std::make_shared<test::QuietActionServices>(u"@me:example.org"_s);
    ChatDetailScreen& chat = open(kRoom);
    ASSERT_TRUE(chat.messageActions());
    chat.messageActions()->run(MessageActionId::createTask, message(u"$m"_s, u"  Mai 9h họp rà soát  "_s));
    CreateTaskDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = chat.window()->findChild<CreateTaskDialog*>()) != nullptr; }, 2s));
    EXPECT_EQ(dialog->titleField()->text(), u"Mai 9h họp rà soát"_s);
    EXPECT_TRUE(dialog->aiFillButton());
    dialog->close();
}

// An own text that reads like a task or an appointment carries the AI task chip; another member's same text
// and an own ordinary text do not. A click on the chip opens the task dialog with the message's text.
TEST_F(ChatDetail, TheTaskChipShowsUnderOwnTaskTextsOnlyAndOpensTheTaskDialogWithTheBody)
{
    const QString body = u"Mai họp lúc 9h ở phòng 2 nhé"_s;
    TimelineMessage theirs = message(u"$theirs"_s, body);
    TimelineMessage plain = message(u"$plain"_s, u"Cảm ơn cả nhà nhiều"_s);
    TimelineMessage mine = message(u"$mine"_s, body);
    for (TimelineMessage* own : {&plain, &mine}) {
        own->senderId = u"@me:example.org"_s;
        own->senderName = u"Tôi"_s;
        own->isMe = true;
    }
    TimelineState state;
    state.isLoading = false;
    state.messages = {mine, plain, theirs};
    list->initial.insert(kRoom, state);
    ChatDetailScreen& chat = open(kRoom, false, {}, {460, 720});
    auto& view = *static_cast<ChatMessageView*>(chat.messageList()->view());
    auto& model = *static_cast<ChatMessageModel*>(view.model());
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    // The points of a row whose control names itself as the chip.
    const auto chipIn = [&](const QString& eventId) {
        const QRect row = view.rowRect(model.rowOf(eventId)).intersected(view.viewport()->rect());
        std::optional<QPoint> found;
        for (int y = row.top(); y <= row.bottom() && !found; y += 2)
            for (int x = row.left(); x <= row.right() && !found; x += 2)
                if (view.toolTipSpotAt(QPoint(x, y)).text == u"Tạo việc / Lịch hẹn (AI)"_s)
                    found = QPoint(x, y);
        return found;
    };
    ASSERT_GE(model.rowOf(u"$theirs"_s), 0);
    EXPECT_FALSE(chipIn(u"$theirs"_s)) << "another member's text never offers it";
    EXPECT_FALSE(chipIn(u"$plain"_s)) << "an own text without a task or a time";
    const std::optional<QPoint> chip = chipIn(u"$mine"_s);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chat.window()->findChild<CreateTaskDialog*>(), nullptr);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, *chip);
    CreateTaskDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = chat.window()->findChild<CreateTaskDialog*>()) != nullptr; }, 2s));
    EXPECT_EQ(dialog->titleField()->text(), body);
    EXPECT_TRUE(dialog->aiFillButton()) << "opened from a message, it offers to fill the form with AI";
    dialog->close();
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        env.setThemeMode(mode);
        QCoreApplication::processEvents();
        EXPECT_TRUE(env.screenshot(chat, u"chat-detail-task-chip-"_s + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
    }
}

TEST_F(ChatDetail, RowTapsReachTheRowsServicesForTheMessageOfThisRoom)
{
    auto services = std::make_shared<RecordingBubbleServices>();
    TimelineState state;
    state.isLoading = false;
    TimelineMessage locked = message(u"$locked"_s, QString());
    locked.type = MessageType::encrypted;
    state.messages = {locked};
    list->initial.insert(kRoom, state);
    ChatDetailScreen::Dependencies dependencies{.providers = *env.container, .access = access, .listAccess = list,
                                                .bubbleServices = services};
    screen = std::make_unique<ChatDetailScreen>(std::move(dependencies), kRoom, false);
    screen->show();
    QCoreApplication::processEvents();
    emit screen->messageList()->bubbleActionRequested(u"$locked"_s, BubbleHit{BubbleAction::keyRequest, u"$locked"_s, QRect(), QString()});
    EXPECT_TRUE(test::waitUntil([&] { return !services->keyRequests.isEmpty(); }, 2s));
    EXPECT_EQ(services->keyRequests, QStringList{kRoom + u"|$locked"_s});
    EXPECT_TRUE(screen->tapHandler()->isKeyRequestTimerActive());
    // A message the list does not show is no target.
    emit screen->messageList()->bubbleActionRequested(u"$gone"_s, BubbleHit{BubbleAction::keyRequest, u"$gone"_s, QRect(), QString()});
    QCoreApplication::processEvents();
    EXPECT_EQ(services->keyRequests.size(), 1);
}

TEST_F(ChatDetail, ShortcutsForAnotherRoomAreIgnored)
{
    int searches = 0;
    ChatDetailCallbacks callbacks;
    callbacks.onOpenSearch = [&] { ++searches; };
    open(kRoom, true, callbacks);
    const qsizetype marksAtOpen = access->marks.size();
    const std::shared_ptr<ChatShortcutBus> bus = env.container->read(chatShortcutBusProvider);
    bus->dispatch(ChatShortcutAction::markRoomRead, kOther);
    bus->dispatch(ChatShortcutAction::focusRoomSearch, kOther);
    QCoreApplication::processEvents();
    EXPECT_EQ(access->marks.size(), marksAtOpen);
    EXPECT_EQ(searches, 0);
    bus->dispatch(ChatShortcutAction::markRoomRead);
    bus->dispatch(ChatShortcutAction::focusRoomSearch, kRoom);
    QCoreApplication::processEvents();
    EXPECT_EQ(access->marks.size(), marksAtOpen + 1);
    EXPECT_EQ(access->marks.last().roomId, kRoom);
    EXPECT_EQ(searches, 1);
}

// Opening a room focuses the composer, unless another text field of the window holds the focus; the
// focusComposer shortcut for this room (or none) focuses it.
TEST_F(ChatDetail, TheComposerTakesTheFocusOnOpenButNeverFromAnotherField)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    open(kRoom);
    QApplication::setActiveWindow(screen.get());
    ASSERT_NE(screen->composerFooter(), nullptr);
    QWidget* field = screen->composerFooter()->textField();
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 2s));
    screen.reset();

    // A search field of the window has the focus when the room opens.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    column->addWidget(search);
    window.resize(460, 760);
    window.show();
    QApplication::setActiveWindow(&window);
    search->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return search->hasFocus(); }, 2s));
    ChatDetailScreen::Dependencies dependencies{.providers = *env.container, .access = access, .listAccess = list};
    dependencies.composerAccess = composerAccess;
    auto* inWindow = new ChatDetailScreen(std::move(dependencies), kRoom, true);
    column->addWidget(inWindow, 1);
    inWindow->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(search->hasFocus());
    EXPECT_FALSE(inWindow->composerFooter()->textField()->hasFocus());

    const std::shared_ptr<ChatShortcutBus> bus = env.container->read(chatShortcutBusProvider);
    bus->dispatch(ChatShortcutAction::focusComposer, kOther);
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->hasFocus());
    bus->dispatch(ChatShortcutAction::focusComposer, kRoom);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inWindow->composerFooter()->textField()->hasFocus());
}

// A row swiped past the threshold puts the composer into reply mode for its message: the reply banner shows.
TEST_F(ChatDetail, ASwipedRowIsRepliedTo)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    TimelineState state;
    state.isLoading = false;
    state.messages = {message(u"$main"_s, u"Họp lúc 9 giờ nhé"_s)};
    list->initial.insert(kRoom, state);
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    open(kRoom);
    QAbstractItemView* view = screen->messageList()->view();
    const int index = static_cast<ChatMessageModel*>(view->model())->rowOf(u"$main"_s);
    ASSERT_GE(index, 0);
    const QRect row = view->visualRect(view->model()->index(index, 0));
    QPoint at(row.left() + 80, row.bottom() - 20);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 3; ++step) {
        at += QPoint(-25, 0);
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(screen->composer()->replyTo().has_value());
    EXPECT_EQ(screen->composer()->replyTo()->eventId, u"$main"_s);
    EXPECT_TRUE(screen->composerFooter()->findChild<QWidget*>(u"composer_reply_banner"_s)->isVisible());
}

// A room change in place empties the composer and leaves reply mode; the footer follows the new room's state.
TEST_F(ChatDetail, ARoomChangeInPlaceClearsTheComposerAndItsReply)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    records.insert(kOther, directRecord(kOther, u"@lan:example.org"_s, u"Lan"_s));
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    open(kRoom);
    ChatComposer* composer = screen->composer();
    composer->controller().setText(u"nháp của phòng cũ"_s);
    composer->setReply(message(u"$main"_s, u"Họp lúc 9 giờ nhé"_s));
    QWidget* banner = screen->composerFooter()->findChild<QWidget*>(u"composer_reply_banner"_s);
    ASSERT_TRUE(banner->isVisible());

    screen->setRoomId(kOther);
    EXPECT_EQ(composer->roomId(), kOther);
    EXPECT_TRUE(screen->composerFooter()->textField()->toPlainText().isEmpty());
    EXPECT_FALSE(composer->replyTo().has_value());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(screen->composerFooter()->content(), ChatComposerFooter::Content::composer);
}

// The sending of picked files as the screen drives it: one per screen with the screen's room and composer, its
// pending list under the message list, the picture and file buttons picking, a room change followed.
class RecordingMediaSender final : public ChatMediaSender
{
public:
    explicit RecordingMediaSender(ChatMediaSendContext made) : context(std::move(made))
    {
        list = new QWidget;
        list->setObjectName(u"pending_media_list"_s);
    }
    ~RecordingMediaSender() override { delete list.data(); }
    QWidget* pendingList() const override { return list; }
    void setRoomId(const QString& roomId) override { rooms << roomId; }
    void pick(bool pictures) override { picks << pictures; }
    bool isSendingMedia() const override { return false; }
    void pickMedia(ChatMediaPick kind) override { kinds.push_back(kind); }

    ChatMediaSendContext context;
    std::vector<ChatMediaPick> kinds;
    QPointer<QWidget> list;
    QStringList rooms;
    QList<bool> picks;
};

TEST_F(ChatDetail, PicturesAndFilesArePickedThroughTheMediaSenderOfTheScreensRoom)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    RecordingMediaSender* sender = nullptr;
    mediaSend = std::make_shared<ChatMediaSendHooks>();
    mediaSend->makeSender = [&sender](ChatMediaSendContext context) -> std::unique_ptr<ChatMediaSender> {
        auto made = std::make_unique<RecordingMediaSender>(std::move(context));
        sender = made.get();
        return made;
    };
    open(kRoom, false, {}, {1000, 720});
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(screen->mediaSender(), sender);
    EXPECT_EQ(sender->context.roomId, kRoom);
    EXPECT_EQ(sender->list->parentWidget(), screen->messageArea());

    screen->composer()->controller().setText(u"  ảnh họp  "_s);
    EXPECT_EQ(sender->context.composerText(), u"  ảnh họp  "_s);
    sender->context.clearComposer();
    EXPECT_TRUE(screen->composer()->controller().text().isEmpty());

    QTest::mouseClick(screen->composerFooter()->findChild<QAbstractButton*>(u"toolbar_images"_s), Qt::LeftButton);
    QTest::mouseClick(screen->composerFooter()->findChild<QAbstractButton*>(u"toolbar_file"_s), Qt::LeftButton);
    EXPECT_EQ(sender->picks, (QList<bool>{true, false}));

    screen->setRoomId(kOther);
    EXPECT_EQ(sender->rooms, (QStringList{kOther}));
    QPointer<QWidget> list = sender->list;
    screen.reset();
    EXPECT_TRUE(list.isNull());
}

class TwoPeopleContacts final : public ContactCardSource
{
public:
    QString ownUserId() const override { return u"@me:example.org"_s; }
    QStringList roomIds() const override { return {}; }
    std::optional<std::vector<ContactMember>> participants(const QString&) const override
    {
        return std::vector<ContactMember>{{u"@lan:example.org"_s, u"Lan"_s, {}}, {u"@an:example.org"_s, u"An"_s, {}}};
    }
};

TEST_F(ChatDetail, TheMoreCaptureAndContactButtonsOpenTheirSheets)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    RecordingMediaSender* sender = nullptr;
    mediaSend = std::make_shared<ChatMediaSendHooks>();
    mediaSend->makeSender = [&sender](ChatMediaSendContext context) -> std::unique_ptr<ChatMediaSender> {
        auto made = std::make_unique<RecordingMediaSender>(std::move(context));
        sender = made.get();
        return made;
    };
    int galleryTab = -1;
    openMediaGallery = [&galleryTab](QWidget*, const QString&, int tab) { galleryTab = tab; };
    contactCards = std::make_shared<TwoPeopleContacts>();
    open(kRoom, false, {}, {1000, 720});
    ASSERT_NE(sender, nullptr);
    auto button = [this](const QString& name) {
        return screen->composerFooter()->findChild<QAbstractButton*>(name);
    };
    for (const QString& name : {u"toolbar_more"_s, u"toolbar_capture"_s, u"toolbar_contact"_s})
        EXPECT_TRUE(button(name)->isEnabled()) << name.toStdString();
    // The wide composer with its toolbar live, and the menu over the screen, in both themes.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        env.setThemeMode(mode);
        const QString theme = mode == ThemeMode::dark ? u"dark"_s : u"light"_s;
        QCoreApplication::processEvents();
        EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-attachments-toolbar-"_s + theme));
        QTest::mouseClick(button(u"toolbar_more"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-attachment-menu-"_s + theme));
        screen->findChild<AttachmentMenu*>()->sheet()->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    auto openMenuAndTap = [&](const QString& label) {
        QTest::mouseClick(button(u"toolbar_more"_s), Qt::LeftButton);
        AttachmentMenu* menu = screen->findChild<AttachmentMenu*>();
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(menu->option(label), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    openMenuAndTap(u"Chụp ảnh"_s);
    openMenuAndTap(u"Video"_s);
    openMenuAndTap(u"Tài liệu / File"_s);
    EXPECT_EQ(sender->kinds, (std::vector<ChatMediaPick>{ChatMediaPick::camera, ChatMediaPick::video,
                                 ChatMediaPick::files}));
    openMenuAndTap(u"Ảnh & File"_s);
    EXPECT_EQ(galleryTab, 0);

    QTest::mouseClick(button(u"toolbar_capture"_s), Qt::LeftButton);
    ScreenCaptureSheet* capture = screen->findChild<ScreenCaptureSheet*>();
    ASSERT_NE(capture, nullptr);
    QTest::mouseClick(capture->pickEntry(), Qt::LeftButton);
    EXPECT_EQ(sender->kinds.back(), ChatMediaPick::images);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A card goes into the composer after what is typed there.
    screen->composer()->controller().setText(u"Anh liên hệ nhé"_s);
    QTest::mouseClick(button(u"toolbar_contact"_s), Qt::LeftButton);
    SendContactSheet* contacts = screen->findChild<SendContactSheet*>();
    ASSERT_NE(contacts, nullptr);
    ASSERT_EQ(contacts->model()->rowCount(), 2);
    EXPECT_EQ(contacts->model()->entryAt(0).displayName, u"An"_s);
    contacts->choose(1, false);
    EXPECT_EQ(screen->composer()->controller().text(),
        u"Anh liên hệ nhé\n\n📇 [Danh thiếp Liên hệ]\n👤 Họ tên: Lan\n🆔 Tài khoản: @lan:example.org"_s);
}

// A send that fails shows the composer's red snack bar with its error mark over the screen; the text stays.
TEST_F(ChatDetail, AFailedSendShowsARedSnackBarWithAnErrorMark)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    open(kRoom);
    QWidget* field = screen->composerFooter()->textField();
    test::typeText(field, u"chào"_s);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return SnackBarOverlay::current(screen.get()) != nullptr; }, 5s));
    SnackBarOverlay* snack = SnackBarOverlay::current(screen.get());
    EXPECT_EQ(snack->currentStyle(), std::optional<SnackBar::Style>(SnackBar::Style::error));
    EXPECT_TRUE(snack->errorIcon()->isVisibleTo(snack));
    EXPECT_FALSE(snack->text().isEmpty());
    EXPECT_EQ(screen->composer()->controller().text(), u"chào"_s);
}

TEST_F(ChatDetail, TheSelfChatIsTheRoomServicesPersonalRoomNotAName)
{
    // A group named like a personal room stays a group.
    records.insert(kRoom, groupRecord(kRoom, u"My Cloud"_s));
    open(kRoom, true);
    EXPECT_FALSE(screen->isSelfChat());
    EXPECT_TRUE(screen->isGroup());
    EXPECT_FALSE(screen->vaultFilterBar()->isVisible());
    EXPECT_TRUE(screen->header()->offers(ChatRoomHeader::Button::socialWall));

    access->personalRooms.insert(kOther);
    records.insert(kOther, groupRecord(kOther, u"Ghi chú"_s));
    open(kOther, true, {}, {820, 520});
    EXPECT_TRUE(screen->isSelfChat());
    EXPECT_FALSE(screen->isGroup());
    EXPECT_FALSE(screen->header()->offers(ChatRoomHeader::Button::socialWall));
    EXPECT_TRUE(screen->header()->button(ChatRoomHeader::Button::socialWall)->isHidden());
    // Its category chips filter the list.
    ASSERT_TRUE(screen->vaultFilterBar()->isVisible());
    EXPECT_TRUE(screen->messageList()->isSelfChat());
    EXPECT_EQ(screen->vaultFilterBar()->chip(1)->text(), u"Ảnh"_s);
    screen->vaultFilterBar()->chip(3)->click();
    EXPECT_EQ(screen->messageList()->vaultFilter(), 3);
    EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-self-chat-filter"_s));
}

TEST_F(ChatDetail, LaysItsPiecesOutInOrderOverTheBackground)
{
    open(kRoom);
    EXPECT_EQ(screen->columnOrder(), (QStringList{u"chat_room_header"_s, u"chat_jumping_row"_s,
                                                  u"chat_invitation_slot"_s, u"vaultFilterBar"_s,
                                                  u"chat_message_area"_s,
                                                  u"chat_footer"_s}));
    EXPECT_EQ(screen->background()->geometry(), screen->rect());
    EXPECT_TRUE(screen->background()->hasLayer());
    EXPECT_EQ(screen->invitationBanner(), nullptr);
}

TEST_F(ChatDetail, TheHeaderFollowsTheFormsTargets)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    int infoToggles = 0;
    ChatDetailCallbacks callbacks;
    callbacks.onOpenRoomInfo = [&] { ++infoToggles; };
    open(kRoom, true, callbacks);
    EXPECT_TRUE(screen->header()->isEmbedded());
    EXPECT_EQ(screen->header()->titleText(), u"Kế hoạch"_s);
    EXPECT_FALSE(screen->header()->button(ChatRoomHeader::Button::pinned)->isEnabled());
    EXPECT_TRUE(screen->header()->button(ChatRoomHeader::Button::roomInfo)->isEnabled());
    // A group's title toggles the pane's room info in the workspace.
    QTest::mouseClick(screen->header()->findChild<QWidget*>(u"chat_header_title"_s), Qt::LeftButton);
    EXPECT_EQ(infoToggles, 1);
    EXPECT_TRUE(openInfoSheets().isEmpty());

    // Full screen: the title and the menu open the info sheet.
    open(kRoom);
    EXPECT_FALSE(screen->header()->isEmbedded());
    QTest::mouseClick(screen->header()->findChild<QWidget*>(u"chat_header_title"_s), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(openInfoSheets().size(), 1);
    EXPECT_TRUE(openInfoSheets().first()->isGroup());
    EXPECT_TRUE(env.screenshot(*screen->window(), u"chat-detail-info-sheet-"_s
                                                      + (WidgetTheme::isDark(screen.get()) ? u"dark"_s : u"light"_s)));
    openInfoSheets().first()->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::menu), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(openInfoSheets().size(), 1);
}

TEST_F(ChatDetail, TheRoomArchiveOpensOnTasksFromTheHeaderAndOnATabFromTheInfoSheet)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    open(kRoom, true);
    EXPECT_FALSE(screen->header()->button(ChatRoomHeader::Button::tasks)->isEnabled()) << "no archive in this build";

    QStringList opened;
    openMediaGallery = [&opened](QWidget*, const QString& roomId, int tab) {
        opened << roomId + u" tab "_s + QString::number(tab);
    };
    open(kRoom, true);
    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::tasks), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{kRoom + u" tab 4"_s});

    open(kRoom);
    screen->showChatInfo();
    QCoreApplication::processEvents();
    ASSERT_EQ(openInfoSheets().size(), 1);
    RoomInfoRow* files = openInfoSheets().first()->row(u"Tệp & Tài liệu đính kèm"_s);
    ASSERT_NE(files, nullptr);
    QTest::mouseClick(files, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 2; }, 2s));
    EXPECT_EQ(opened.last(), kRoom + u" tab 1"_s);
}

TEST_F(ChatDetail, TheThreadListOpensFromTheInfoSheetOnTheUnreadThreadsOfAGroupThatHasThem)
{
    QStringList opened;
    openScreen = [&opened](QWidget*, const QString& screenName, const QVariantMap& arguments) {
        opened.append(screenName + u' ' + arguments.value(u"roomId"_s).toString() + u' '
            + arguments.value(u"initialFilter"_s).toString());
    };
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    for (const int unread : {0, 2}) {
        roomInfo->unreadThreads = unread;
        open(kRoom);
        screen->showChatInfo();
        QCoreApplication::processEvents();
        ASSERT_EQ(openInfoSheets().size(), 1);
        RoomInfoRow* threads = openInfoSheets().first()->row(u"Luồng trò chuyện (Threads)"_s);
        ASSERT_NE(threads, nullptr);
        QTest::mouseClick(threads, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return opened.size() == (unread == 0 ? 1 : 2); }, 2s));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(opened, (QStringList{u"ThreadListScreen "_s + kRoom + u" ThreadFilter.all"_s,
                          u"ThreadListScreen "_s + kRoom + u" ThreadFilter.unread"_s}));
}

TEST_F(ChatDetail, TheSocialWallIsTheGroupsOrTheOtherPersonsAndNeverARoomId)
{
    QStringList opened;
    openScreen = [&opened](QWidget*, const QString& screenName, const QVariantMap& arguments) {
        opened.append(screenName + u' ' + arguments.value(u"groupId"_s, arguments.value(u"userId"_s)).toString());
    };
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    open(kRoom, true);
    const std::optional<ChatDetailScreen::ScreenRequest> group = screen->socialWallRequest();
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->screen, u"GroupSocialFeedScreen"_s);
    EXPECT_EQ(group->arguments.value(u"groupName"_s).toString(), u"Kế hoạch"_s);
    EXPECT_TRUE(group->arguments.value(u"openedFromChat"_s).toBool());
    GlyphButton* wall = screen->header()->button(ChatRoomHeader::Button::socialWall);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->toolTip(), u"Dadu vu & Tường nhóm"_s);
    QTest::mouseClick(wall, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{u"GroupSocialFeedScreen "_s + kRoom});

    // A direct chat opens the peer's wall; a callee that is the room itself (nobody else known) opens none.
    records.insert(kOther, directRecord(kOther, u"@lan:example.org"_s, u"Lan"_s));
    access->callees.insert(kOther, u"@lan:example.org"_s);
    open(kOther, true);
    EXPECT_EQ(screen->header()->button(ChatRoomHeader::Button::socialWall)->toolTip(), u"Xem Trang Dadu vu cá nhân"_s);
    screen->openSocialWallFromChat();
    EXPECT_EQ(opened.last(), u"SocialProfileScreen @lan:example.org"_s);
    access->callees.insert(kOther, kOther);
    EXPECT_FALSE(screen->socialWallRequest().has_value());
    screen->openSocialWallFromChat();
    EXPECT_EQ(opened.size(), 2);

    // The personal room's wall is the user's own.
    access->personalRooms.insert(kOther);
    open(kOther, false);
    EXPECT_EQ(screen->socialWallRequest()->arguments.value(u"userId"_s).toString(), access->userId);

    // Without pages to open the wall button is off.
    openScreen = {};
    open(kRoom, true);
    EXPECT_FALSE(screen->header()->button(ChatRoomHeader::Button::socialWall)->isEnabled());
}

TEST_F(ChatDetail, ThePinnedListOpensThePaneInTheWorkspaceAndThePageFullScreen)
{
    int paneToggles = 0;
    ChatDetailCallbacks callbacks;
    callbacks.onOpenPinned = [&] { ++paneToggles; };
    open(kRoom, true, callbacks);
    EXPECT_EQ(screen->pinnedBanner()->parentWidget(), screen->messageArea());
    EXPECT_FALSE(screen->pinnedBanner()->isVisible()) << "no pins, no banner";
    emit screen->pinnedBanner()->openListRequested();
    EXPECT_EQ(paneToggles, 1);
}

TEST_F(ChatDetail, TheSummaryBarAndAReplyNoticeOpenTheThreadTheReplyNoticeAtItsReply)
{
    QStringList opened;
    ChatDetailCallbacks callbacks;
    callbacks.onOpenThread = [&](const QString& root) { opened << root; };
    callbacks.onOpenThreadReply = [&](const QString& root, const QString& reply) { opened << root + u" "_s + reply; };
    open(kRoom, false, callbacks);
    emit screen->messageList()->openThreadRequested(u"$root"_s, std::nullopt);
    emit screen->messageList()->openThreadRequested(u"$root"_s, u"$reply"_s);
    EXPECT_EQ(opened, (QStringList{u"$root"_s, u"$root $reply"_s}));

    // Without a reply callback a notice still opens its thread.
    opened.clear();
    callbacks.onOpenThreadReply = {};
    open(kRoom, false, callbacks);
    emit screen->messageList()->openThreadRequested(u"$root"_s, u"$reply"_s);
    EXPECT_EQ(opened, QStringList{u"$root"_s});
}

TEST_F(ChatDetail, ReaderAvatarsOpenTheReceiptsSheetOfAMessageTheServerHolds)
{
    FakeReceipts receipts;
    receipts.readers.insert(u"$sent"_s, {ReadReceiptInfo{u"@lan:example.org"_s, u"Lan"_s, std::nullopt,
                                                         QDateTime::currentDateTime(), true}});
    TimelineState state;
    state.isLoading = false;
    TimelineMessage sending = message(u"$sending"_s, u"đang gửi"_s);
    sending.status = MessageStatus::sending;
    state.messages = {sending, message(u"$sent"_s, u"đã gửi"_s)};
    list->initial.insert(kRoom, state);
    ChatDetailScreen::Dependencies dependencies{.providers = *env.container, .access = access, .listAccess = list};
    dependencies.readReceipts = &receipts;
    screen = std::make_unique<ChatDetailScreen>(std::move(dependencies), kRoom, false);
    screen->resize(460, 720);
    screen->show();
    QCoreApplication::processEvents();
    emit screen->messageList()->readReceiptsRequested(u"$sending"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(openWidgets<ReadReceiptsSheet>().isEmpty());
    emit screen->messageList()->readReceiptsRequested(u"$sent"_s);
    QCoreApplication::processEvents();
    ASSERT_EQ(openWidgets<ReadReceiptsSheet>().size(), 1);
    EXPECT_EQ(openWidgets<ReadReceiptsSheet>().first()->titleText(), u"Xác nhận đọc (1)"_s);
}

TEST_F(ChatDetail, TheInfoSheetsSearchOpensTheRoomsSearchPageFullScreenAndThePaneInTheWorkspace)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    open(kRoom);
    screen->showChatInfo();
    QCoreApplication::processEvents();
    ASSERT_EQ(openInfoSheets().size(), 1);
    QAbstractButton* search = infoAction(openInfoSheets().first(), u"Tìm kiếm"_s);
    ASSERT_NE(search, nullptr);
    search->click();
    ASSERT_TRUE(test::waitUntil([] { return !openWidgets<RoomMessageSearchDelegate>().isEmpty(); }, 2s));
    EXPECT_EQ(openWidgets<RoomMessageSearchDelegate>().first()->roomId(), kRoom);
    openWidgets<RoomMessageSearchDelegate>().first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int searches = 0;
    ChatDetailCallbacks callbacks;
    callbacks.onOpenSearch = [&] { ++searches; };
    open(kRoom, true, callbacks, {820, 560});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screen->showChatInfo();
    QCoreApplication::processEvents();
    ASSERT_FALSE(openInfoSheets().isEmpty());
    ASSERT_NE(infoAction(openInfoSheets().last(), u"Tìm kiếm"_s), nullptr);
    infoAction(openInfoSheets().last(), u"Tìm kiếm"_s)->click();
    ASSERT_TRUE(test::waitUntil([&] { return searches == 1; }, 2s));
    EXPECT_TRUE(openWidgets<RoomMessageSearchDelegate>().isEmpty());
}

TEST_F(ChatDetail, AcceptingAnInvitationJoinsAndTheCardGoes)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    access->invites.insert(kRoom);
    open(kRoom);
    ASSERT_NE(screen->invitationBanner(), nullptr);
    EXPECT_TRUE(screen->invitationBanner()->isGroup());
    screen->invitationBanner()->acceptButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !access->joined.isEmpty(); }, 2s));
    QCoreApplication::processEvents();
    EXPECT_EQ(access->joined, QStringList{kRoom});
    EXPECT_EQ(screen->invitationBanner(), nullptr);
    ASSERT_NE(SnackBarOverlay::current(screen.get()), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen.get())->text(), u"✅ Đã tham gia nhóm!"_s);
}

TEST_F(ChatDetail, AFailedJoinKeepsTheCardAndSaysWhy)
{
    records.insert(kRoom, directRecord(kRoom, u"@lan:example.org"_s, u"Lan"_s));
    access->invites.insert(kRoom);
    access->joinFailure = u"M_FORBIDDEN"_s;
    open(kRoom);
    ASSERT_NE(screen->invitationBanner(), nullptr);
    EXPECT_FALSE(screen->invitationBanner()->isGroup());
    QCoro::waitFor(screen->acceptFriendRequest(false));
    EXPECT_NE(screen->invitationBanner(), nullptr);
    EXPECT_EQ(SnackBarOverlay::current(screen.get())->text(), u"Lỗi: M_FORBIDDEN"_s);
}

TEST_F(ChatDetail, AnInvitationTheClientNoLongerHoldsIsNotAnswered)
{
    access->invites.insert(kRoom);
    access->missingRooms.insert(kRoom);
    open(kRoom);
    QCoro::waitFor(screen->acceptFriendRequest(true));
    EXPECT_TRUE(access->joined.isEmpty());
    EXPECT_EQ(SnackBarOverlay::current(screen.get()), nullptr);
}

TEST_F(ChatDetail, DecliningAsksFirstAndInTheWorkspaceClosesTheRoom)
{
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    access->invites.insert(kRoom);
    int closes = 0;
    ChatDetailCallbacks callbacks;
    callbacks.onClose = [&] { ++closes; };
    open(kRoom, true, callbacks);

    confirm = false;
    QCoro::waitFor(screen->declineOrBlockStranger(true));
    EXPECT_EQ(asked, QStringList{u"Từ chối lời mời vào nhóm?"_s});
    EXPECT_TRUE(access->left.isEmpty());

    confirm = true;
    access->leaveSucceeds = false;
    QCoro::waitFor(screen->declineOrBlockStranger(true));
    EXPECT_EQ(access->left, QStringList{kRoom});
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(SnackBarOverlay::current(screen.get())->text(), u"Không thể từ chối lời mời. Vui lòng thử lại."_s);

    access->leaveSucceeds = true;
    QCoro::waitFor(screen->declineOrBlockStranger(true));
    EXPECT_EQ(closes, 1);
}

TEST_F(ChatDetail, ADeclineConfirmedAfterTheAccountChangedDoesNothing)
{
    records.insert(kRoom, directRecord(kRoom, u"@lan:example.org"_s, u"Lan"_s));
    access->invites.insert(kRoom);
    open(kRoom);
    auto fake = access;
    ChatDetailScreen::Dependencies dependencies{.providers = *env.container, .access = access};
    dependencies.confirmDecline = [fake](QWidget*, const DeclineConfirmationTexts&) {
        ++fake->generation; // another account signed in while the dialog was open
        return true;
    };
    screen = std::make_unique<ChatDetailScreen>(std::move(dependencies), kRoom, false);
    QCoro::waitFor(screen->declineOrBlockStranger(false));
    EXPECT_TRUE(access->left.isEmpty());
}

// Screenshots of both forms with an invitation card, in both themes, for a person to judge.
class ChatDetailLooks : public ChatDetail, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(ChatDetailLooks, BothFormsWithAnInvitation)
{
    env.setThemeMode(GetParam());
    const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    RoomInfo lan = directRecord(kRoom, u"@lan:example.org"_s, u"Nguyễn Thị Lan"_s);
    lan.isEncrypted = true;
    records.insert(kRoom, lan);
    records.insert(kOther, groupRecord(kOther, u"Phòng Kế hoạch Quý 3"_s));
    access->invites.insert(kOther);
    ChatDetailCallbacks pane;
    pane.onOpenPinned = [] {};
    pane.onOpenThreads = [] {};
    pane.onOpenSearch = [] {};
    pane.onOpenRoomInfo = [] {};
    open(kRoom, false, {}, {460, 640});
    EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-full-direct-"_s + theme));
    open(kOther, true, pane, {820, 560});
    ASSERT_NE(screen->invitationBanner(), nullptr);
    EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-embedded-invitation-"_s + theme));
    access->invites.insert(kRoom);
    open(kRoom, false, {}, {460, 640});
    EXPECT_TRUE(env.screenshot(*screen, u"chat-detail-full-invitation-"_s + theme));
}

INSTANTIATE_TEST_SUITE_P(Themes, ChatDetailLooks, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace zv

namespace zv {
namespace {

class RecordingCallServices final : public RoomCallServices
{
public:
    void startDirectCall(QWidget*, const DirectCallRequest& request) override { started.push_back(request); }
    QString meetingHost() const override { return u"meet.example.org"_s; }
    bool openInBrowser(const QUrl&) override { return true; }
    QString callerDisplayName(const QString&) const override { return {}; }
    std::vector<DirectCallRequest> started;
};

TEST_F(ChatDetail, TheHeaderCallsAndOpensTheAiToolsAndTheFooterOffersTheSuggestions)
{
    records.insert(kRoom, directRecord(kRoom, u"@lan:example.org"_s, u"Lan"_s));
    RoomInfo gone = directRecord(kOther, u"@minh:example.org"_s, u"Minh"_s);
    gone.peerAvailability = PeerAvailabilityStatus::deactivated;
    records.insert(kOther, gone);
    access->callees.insert(kRoom, u"@lan:example.org"_s);
    auto calls = std::make_shared<RecordingCallServices>();
    callServices = calls;
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    open(kRoom, true, {}, {960, 720});

    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::videoCall), Qt::LeftButton);
    ASSERT_EQ(calls->started.size(), 1u);
    EXPECT_EQ(calls->started.front().calleeUserId, u"@lan:example.org"_s);
    EXPECT_EQ(calls->started.front().peerName, u"Lan"_s);
    EXPECT_TRUE(calls->started.front().video);

    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::aiTools), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(screen->window()->findChild<QWidget*>(u"ai_tools_sheet"_s), nullptr);

    // The wide footer's AI buttons work and the suggestion strip has its place (hidden while empty).
    ChatComposerFooter* footer = screen->composerFooter();
    ASSERT_NE(footer, nullptr);
    for (const QString name : {u"toolbar_ai"_s, u"toolbar_smart_reply"_s, u"composer_ai"_s})
        EXPECT_TRUE(footer->findChild<QAbstractButton*>(name)->isEnabled()) << name.toStdString();
    auto* strip = footer->findChild<SmartReplyStrip*>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->look(), SmartReplyStrip::Look::hidden);

    open(kOther, true, {}, {960, 720});
    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::voiceCall), Qt::LeftButton);
    SnackBarOverlay* snack = SnackBarOverlay::current(screen.get());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), u"Không thể gọi cho liên hệ không hoạt động."_s);
    EXPECT_EQ(calls->started.size(), 1u);
    QTest::mouseClick(screen->header()->button(ChatRoomHeader::Button::callHistory), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(screen->window()->findChild<QWidget*>(u"room_call_history_sheet"_s), nullptr);
}

// Suggestions that arrive at once, for the light bulb's way from the toolbar to the strip.
class InstantSmartReplies final : public SmartReplyNotifier
{
public:
    using SmartReplyNotifier::SmartReplyNotifier;
    void generateSuggestions(std::vector<AiMessage> messages, bool) override
    {
        turns = messages.size();
        SmartReplyState state;
        state.suggestions = {u"Dạ vâng ạ"_s, u"Em gửi ngay"_s, u"Để em xem lại rồi báo anh"_s};
        setState(state);
    }
    std::size_t turns = 0;
};

TEST_F(ChatDetail, TheLightBulbFillsTheStripAndAChipReplacesTheComposerText)
{
    SmartReplyNotifier::setMaker([](const QString&, QObject* parent) {
        return std::make_unique<InstantSmartReplies>(parent);
    });
    records.insert(kRoom, groupRecord(kRoom, u"Kế hoạch"_s));
    TimelineState state;
    state.isLoading = false;
    state.hasMore = false;
    state.messages = {message(u"$2"_s, u"Mai họp lúc 9h nhé"_s), message(u"$1"_s, u"Anh gửi báo cáo chưa?"_s)};
    list->initial.insert(kRoom, state);
    composerAccess = std::make_shared<test::NoClientComposerAccess>();
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        env.setThemeMode(mode);
        open(kRoom, true, {}, {980, 720});
        auto* bulb = screen->composerFooter()->findChild<QAbstractButton*>(u"toolbar_smart_reply"_s);
        ASSERT_TRUE(bulb && bulb->isVisible());
        QTest::mouseClick(bulb, Qt::LeftButton);
        auto* strip = screen->composerFooter()->findChild<SmartReplyStrip*>();
        ASSERT_TRUE(test::waitUntil([&] { return strip->look() == SmartReplyStrip::Look::chips; }, 2s));
        EXPECT_EQ(static_cast<InstantSmartReplies*>(screen->aiTools()->smartReplies())->turns, 2u);
        QCoreApplication::processEvents();
        EXPECT_TRUE(env.screenshot(*screen, u"ai24-chat-detail-smart-reply-strip-"_s
                                                + (mode == ThemeMode::dark ? u"dark"_s : u"light"_s)));
        strip->chips().at(1)->click();
        EXPECT_EQ(screen->composer()->controller().value().text, u"Em gửi ngay"_s);
        EXPECT_EQ(strip->look(), SmartReplyStrip::Look::hidden);
    }
    SmartReplyNotifier::setMaker({});
}

} // namespace
} // namespace zv
