// The message menus and their actions over a recording room service: the context menu's debounce and placement
// over the window, the options dialog, reactions, pin and star, recall, hide, report, share, link and the
// follow-ups; screenshots of every menu and dialog in both themes.
#include "features/chat_room/followups/followup_dialogs.h"
#include "features/chat_room/message_actions/message_action_services.h"
#include "features/chat_room/message_actions/message_actions_controller.h"
#include "features/chat_room/message_actions/message_context_menu.h"
#include "features/chat_room/message_actions/message_options_dialog.h"
#include "features/chat_room/reactions/reaction_users_sheet.h"
#include "shared/widgets/draggable_sheet.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

const QString kRoom = u"!room:vanu.example"_s;

// A room service the test scripts: every call is recorded; failures are thrown on request.
class FakeActionServices : public MessageActionServices
{
public:
    bool roomServiceExists() const override { return exists; }
    QString signedInUserId() const override { return userId; }
    quint64 sessionGeneration() const override { return generation; }
    bool canRedactOthers(const QString&) const override { return canRedact; }
    bool isMessagePinned(const QString&, const QString& eventId) const override { return pinned.contains(eventId); }
    bool isMessageStarred(const QString& eventId) const override { return starred.contains(eventId); }
    bool isPersonalRoom(const QString& roomId) const override { return roomId == personalRoom; }

    QCoro::Task<void> sendReaction(QString eventId, QString key, QString roomId) override
    {
        calls << u"react "_s + eventId + u' ' + key + u' ' + roomId;
        maybeThrow();
        co_return;
    }
    QCoro::Task<bool> togglePin(QString, QString eventId) override
    {
        maybeThrow();
        if (!pinned.remove(eventId))
            pinned.insert(eventId);
        co_return pinned.contains(eventId);
    }
    QCoro::Task<bool> toggleStar(QString, TimelineMessage message) override
    {
        calls << u"star "_s + message.eventId;
        maybeThrow();
        if (!starred.remove(message.eventId))
            starred.insert(message.eventId);
        co_return starred.contains(message.eventId);
    }
    QCoro::Task<bool> deleteMessage(QString eventId, QString roomId, QString reason) override
    {
        calls << u"delete "_s + eventId + u' ' + roomId + u' ' + reason;
        maybeThrow();
        co_return eventId != u"$missing"_s;
    }
    QCoro::Task<void> reportEvent(QString roomId, QString eventId, QString reason) override
    {
        calls << u"report "_s + roomId + u' ' + eventId + u' ' + reason;
        maybeThrow();
        co_return;
    }
    QCoro::Task<QString> saveToPersonalVault(QString, TimelineMessage message) override
    {
        calls << u"cloud "_s + message.eventId;
        maybeThrow();
        co_return personalRoom;
    }
    QCoro::Task<std::optional<MessageReminderOutcome>> addReminder(TimelineMessage, QDateTime when, QString) override
    {
        maybeThrow();
        if (!reminderKept)
            co_return std::nullopt;
        co_return MessageReminderOutcome{when, reminderOnAccount};
    }
    std::vector<RoomInfo> forwardTargets() const override { return rooms; }
    QCoro::Task<QString> forwardMessage(QString source, QString target, TimelineMessage message) override
    {
        calls << u"forward "_s + source + u" -> "_s + target + u' ' + message.eventId;
        maybeThrow();
        co_return u"$forwarded"_s;
    }
    QStringList preferenceStringList(const QString& key) const override { return prefs.value(key); }
    bool setPreferenceStringList(const QString& key, const QStringList& value) override
    {
        prefs[key] = value;
        ++writes;
        return true;
    }
    QCoro::Task<QStringList> quickTemplates() override { co_return templates; }
    QCoro::Task<void> addQuickTemplate(QString text) override
    {
        maybeThrow();
        templates.prepend(text);
        co_return;
    }

    void maybeThrow()
    {
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
    }

    bool exists = true;
    QString userId = u"@u:s"_s;
    quint64 generation = 1;
    bool canRedact = false;
    QSet<QString> pinned;
    QSet<QString> starred;
    QString personalRoom = u"!cloud:s"_s;
    bool reminderKept = true;
    bool reminderOnAccount = true;
    std::vector<RoomInfo> rooms;
    QHash<QString, QStringList> prefs;
    int writes = 0;
    QStringList templates;
    QString failWith;
    QStringList calls;
};

TimelineMessage text(const QString& id, bool mine = false, const QString& body = u"Chiều nay họp lúc 3 giờ nhé"_s)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = mine ? u"@u:s"_s : u"@lan:s"_s;
    m.senderName = mine ? u"Tôi"_s : u"Lan"_s;
    m.body = body;
    m.isMe = mine;
    m.timestamp = QDateTime(QDate(2026, 12, 17), QTime(9, 0));
    return m;
}

class MessageActionsTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    void SetUp() override
    {
        env_.setThemeMode(GetParam());
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 760);
        screen_ = new QWidget(window_.get());
        screen_->setGeometry(window_->rect());
        window_->show();
        services_ = std::make_shared<FakeActionServices>();
        MessageActionHooks hooks;
        hooks.setReply = [this](const TimelineMessage& m) { hookCalls_ << u"reply "_s + m.eventId; };
        hooks.setEdit = [this](const TimelineMessage& m) { hookCalls_ << u"edit "_s + m.eventId; };
        hooks.showReadReceipts = [this](const TimelineMessage& m) { hookCalls_ << u"receipts "_s + m.eventId; };
        hooks.hideMessage = [this](const QString& id) { hookCalls_ << u"hide "_s + id; };
        hooks.copyToClipboard = [this](const TimelineMessage& m) { hookCalls_ << u"copy "_s + m.eventId; };
        hooks.download = [this](const TimelineMessage&, const QString& name) { hookCalls_ << u"download "_s + name; };
        hooks.openPersonalRoom = [this](const QString& id) { hookCalls_ << u"open "_s + id; };
        hooks.now = [this] { return now_; };
        controller_ = new MessageActionsController(screen_, services_, [this] { return room_; }, std::move(hooks));
        QObject::connect(controller_, &MessageActionsController::feedback,
            [this](const QString& text) { feedback_ << text; });
    }

    void TearDown() override
    {
        window_.reset();
        QCoreApplication::processEvents();
    }

    QString stateName() const { return GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s; }
    void shot(const QString& name) { EXPECT_TRUE(env_.screenshot(*window_, u"chat_room_"_s + name + u'_' + stateName())); }
    // The one of its kind that is shown (a closed one lingers until its deferred deletion).
    template <typename T> T* open() const
    {
        for (T* widget : window_->findChildren<T*>())
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    // Waits for the controller's coroutines to report.
    bool waitForFeedback(int count) { return waitUntil([&] { return feedback_.size() >= count; }, 2s); }

    WorkspaceEnvironment env_;
    std::unique_ptr<QWidget> window_;
    QWidget* screen_ = nullptr;
    std::shared_ptr<FakeActionServices> services_;
    MessageActionsController* controller_ = nullptr;
    QString room_ = kRoom;
    QDateTime now_ = QDateTime(QDate(2026, 12, 17), QTime(16, 59));
    QStringList hookCalls_;
    QStringList feedback_;
};

TEST_P(MessageActionsTest, ContextMenuOpensOnceWithin400MsAndRunsAnEntryAfterClosing)
{
    const TimelineMessage m = text(u"$t"_s, true);
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(300, 120)));
    auto* menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), u"message_context_menu"_s);
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(300, 120));
    EXPECT_EQ(menu->barrier()->accessibleName(), u"Đóng thao tác tin nhắn"_s);
    QTest::qWait(150);
    shot(u"context_menu_own"_s);
    // A second opening 399 ms later does nothing; the menu is closed by a click beside it first.
    QTest::mouseClick(menu->barrier(), Qt::LeftButton, {}, QPoint(20, 700));
    EXPECT_TRUE(waitUntil([&] { return !open<MessageContextMenu>(); }, 1s));
    now_ = now_.addMSecs(399);
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(300, 120)));
    EXPECT_FALSE(open<MessageContextMenu>());
    now_ = now_.addMSecs(1);
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(300, 700)));
    menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    // Near the bottom it opens upwards.
    EXPECT_LT(menu->geometry().bottom(), 700);
    const MessageContextMenu::Item* edit = menu->itemOf(MessageActionId::edit);
    ASSERT_TRUE(edit);
    QTest::mouseClick(menu, Qt::LeftButton, {}, edit->rect.center().toPoint());
    EXPECT_EQ(hookCalls_, QStringList{u"edit $t"_s});
    EXPECT_TRUE(waitUntil([&] { return !open<MessageContextMenu>(); }, 1s));
}

TEST_P(MessageActionsTest, ContextMenuOfAnotherMembersImageWithRedactionRights)
{
    services_->canRedact = true;
    services_->pinned.insert(u"$img"_s);
    services_->starred.insert(u"$img"_s);
    TimelineMessage m = text(u"$img"_s);
    m.type = MessageType::image;
    m.body = u"anh.jpg"_s;
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(700, 300)));
    auto* menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemOf(MessageActionId::recall)->entry.label, u"Thu hồi (Admin)"_s);
    EXPECT_TRUE(menu->itemOf(MessageActionId::report));
    EXPECT_TRUE(menu->itemOf(MessageActionId::download));
    EXPECT_EQ(menu->itemOf(MessageActionId::pin)->entry.label, u"Bỏ ghim tin nhắn"_s);
    EXPECT_TRUE(menu->itemOf(MessageActionId::star)->entry.active);
    // Views of later parts of the screen are not wired here: their entries stay disabled.
    EXPECT_FALSE(menu->itemOf(MessageActionId::aiExplain)->entry.enabled);
    QTest::qWait(150);
    shot(u"context_menu_admin_image"_s);
    menu->activate(*menu->itemOf(MessageActionId::download));
    ASSERT_EQ(hookCalls_.size(), 1);
    EXPECT_TRUE(hookCalls_.first().startsWith(u"download image_"_s));
    EXPECT_TRUE(hookCalls_.first().endsWith(u".jpg"_s));
}

TEST_P(MessageActionsTest, ContextMenuReactsFromItsRowAndOpensTheQuickPopupFromItsPlus)
{
    const TimelineMessage m = text(u"$t"_s);
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(100, 100)));
    auto* menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    menu->activate(*menu->itemOf(MessageActionId::react, u"🔥"_s));
    EXPECT_TRUE(waitUntil([&] { return !services_->calls.isEmpty(); }, 1s));
    EXPECT_EQ(services_->calls, QStringList{u"react $t 🔥 "_s + kRoom});
    now_ = now_.addSecs(1);
    controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(100, 100)));
    menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    menu->activate(*menu->itemOf(MessageActionId::moreReactions));
    EXPECT_TRUE(waitUntil([&] {
        QWidget* popup = window_->findChild<QWidget*>(u"quick_reaction_popup"_s);
        return popup && popup->isVisible();
    }, 1s));
    shot(u"quick_reaction_popup"_s);
}

TEST_P(MessageActionsTest, OptionsDialogReadsPinAndStarAndReactsBeforeClosing)
{
    services_->pinned.insert(u"$t"_s);
    const TimelineMessage m = text(u"$t"_s);
    controller_->showMessageOptions(m);
    auto* dialog = open<MessageOptionsDialog>();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    shot(u"message_options"_s);
    ASSERT_TRUE(dialog->gridItem(MessageActionId::pin));
    EXPECT_EQ(dialog->gridItem(MessageActionId::pin)->entry().label, u"Bỏ ghim"_s);
    EXPECT_EQ(dialog->gridItem(MessageActionId::recall), nullptr);
    EXPECT_TRUE(dialog->gridItem(MessageActionId::report));
    EXPECT_TRUE(dialog->gridItem(MessageActionId::selectText));
    dialog->tapEmoji(u"😆"_s);
    EXPECT_TRUE(waitUntil([&] { return !services_->calls.isEmpty() && !open<MessageOptionsDialog>(); }, 1s));
    EXPECT_EQ(services_->calls.first(), u"react $t 😆 "_s + kRoom);
}

TEST_P(MessageActionsTest, ReactionsOfPendingUploadsAndFailuresAreReported)
{
    TimelineMessage pending = text(u"vanu.pending.42_0"_s, true);
    controller_->addReaction(pending, u"👍"_s);
    EXPECT_EQ(feedback_, QStringList{u"Tệp đang gửi, hãy đợi gửi xong"_s});
    EXPECT_TRUE(services_->calls.isEmpty());
    services_->failWith = u"M_FORBIDDEN"_s;
    controller_->addReaction(text(u"$t"_s), u"👍"_s);
    ASSERT_TRUE(waitForFeedback(2));
    EXPECT_EQ(feedback_.last(), u"Không thả được cảm xúc"_s);
}

TEST_P(MessageActionsTest, PinAndStarShowWhatHappened)
{
    const TimelineMessage m = text(u"$t"_s);
    controller_->togglePin(m);
    ASSERT_TRUE(waitForFeedback(1));
    controller_->togglePin(m);
    ASSERT_TRUE(waitForFeedback(2));
    controller_->toggleStar(m, false);
    ASSERT_TRUE(waitForFeedback(3));
    controller_->toggleStar(m, true);
    ASSERT_TRUE(waitForFeedback(4));
    services_->failWith = u"M_FORBIDDEN"_s;
    controller_->togglePin(m);
    ASSERT_TRUE(waitForFeedback(5));
    // Without a room service nothing can be pinned: the failure, never a success.
    services_->failWith.clear();
    services_->exists = false;
    controller_->togglePin(m);
    controller_->toggleStar(m, true);
    ASSERT_TRUE(waitForFeedback(7));
    EXPECT_EQ(feedback_, (QStringList{u"📌 Đã ghim tin nhắn"_s, u"📌 Đã bỏ ghim tin nhắn"_s,
        u"⭐ Đã đánh dấu sao tin nhắn"_s, u"☆ Đã bỏ đánh dấu sao tin nhắn"_s,
        u"Không thể ghim tin nhắn. Vui lòng thử lại."_s, u"Không thể ghim tin nhắn. Vui lòng thử lại."_s,
        u"Không đánh dấu sao được tin nhắn"_s}));
}

TEST_P(MessageActionsTest, FooterTooltipsWakeAfter250Ms)
{
    controller_->showMessageContextMenu(text(u"$t"_s), window_->mapToGlobal(QPoint(300, 120)));
    auto* menu = open<MessageContextMenu>();
    ASSERT_TRUE(menu);
    // The window around it keeps the platform's wait.
    EXPECT_NE(window_->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, window_.get()), 250);
    const MessageContextMenu::Item* quick = menu->itemOf(MessageActionId::quickTemplate);
    ASSERT_TRUE(quick);
    // A real rest of the pointer: the tip is up after its 250 ms, well before the platform's 700 ms.
    QTest::mouseMove(menu, QPoint(2, 2));
    QTest::mouseMove(menu, quick->rect.center().toPoint());
    EXPECT_FALSE(waitUntil([] { return QToolTip::isVisible(); }, 200ms));
    EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible() && QToolTip::text() == u"Tin nhanh"_s; }, 400ms));
    QToolTip::hideText();
    menu->dismiss();
}

TEST_P(MessageActionsTest, FailedStarIsReportedByTheOptionsDialogOnly)
{
    const TimelineMessage m = text(u"$t"_s);
    for (const bool serviceExists : {true, false}) {
        SCOPED_TRACE(serviceExists);
        feedback_.clear();
        services_->exists = serviceExists;
        services_->failWith = u"M_FORBIDDEN"_s;
        const int starCalls = services_->calls.count(u"star $t"_s);
        now_ = now_.addSecs(1);
        controller_->showMessageContextMenu(m, window_->mapToGlobal(QPoint(300, 120)));
        auto* menu = open<MessageContextMenu>();
        ASSERT_TRUE(menu);
        menu->activate(*menu->itemOf(MessageActionId::star));
        EXPECT_EQ(services_->calls.count(u"star $t"_s), starCalls + (serviceExists ? 1 : 0));
        EXPECT_TRUE(waitUntil([&] { return !open<MessageContextMenu>(); }, 1s));
        QCoreApplication::processEvents();
        EXPECT_TRUE(feedback_.isEmpty()) << feedback_.join(u" | "_s).toStdString();

        controller_->showMessageOptions(m);
        auto* dialog = open<MessageOptionsDialog>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->gridItem(MessageActionId::star));
        emit dialog->gridItem(MessageActionId::star)->tapped();
        ASSERT_TRUE(waitForFeedback(1));
        EXPECT_EQ(feedback_, QStringList{u"Không đánh dấu sao được tin nhắn"_s});
        EXPECT_TRUE(waitUntil([&] { return !open<MessageOptionsDialog>(); }, 1s));
    }
}

TEST_P(MessageActionsTest, RecallAsksFirstAndSaysWhetherItFoundTheMessage)
{
    controller_->confirmAndRedactMessage(text(u"$t"_s), false);
    auto* dialog = window_->findChild<OverlayDialog*>(u"recall_dialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"overlay_dialog_title"_s)->text(), u"Thu hồi tin nhắn (Admin)?"_s);
    shot(u"recall_dialog_admin"_s);
    // "Hủy" sends nothing.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == u"Hủy"_s)
            button->click();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(services_->calls.isEmpty());

    controller_->confirmAndRedactMessage(text(u"$t"_s, true), true);
    dialog = window_->findChild<OverlayDialog*>(u"recall_dialog"_s);
    ASSERT_TRUE(dialog);
    shot(u"recall_dialog_own"_s);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == u"Thu hồi"_s)
            button->click();
    }
    ASSERT_TRUE(waitForFeedback(1));
    EXPECT_EQ(services_->calls, QStringList{u"delete $t "_s + kRoom + u" User deleted message"_s});
    EXPECT_EQ(feedback_.last(), u"Đã thu hồi tin nhắn thành công"_s);

    controller_->deleteMessage(text(u"$missing"_s, true));
    ASSERT_TRUE(waitForFeedback(2));
    EXPECT_EQ(feedback_.last(), u"Lỗi thu hồi tin nhắn: Không tìm thấy tin nhắn"_s);
    services_->failWith = u"M_FORBIDDEN: not allowed"_s;
    controller_->deleteMessage(text(u"$t"_s, true));
    ASSERT_TRUE(waitForFeedback(3));
    EXPECT_EQ(feedback_.last(), u"Lỗi thu hồi tin nhắn: M_FORBIDDEN: not allowed"_s);
    controller_->deleteMessage(text(u"vanu.pending.1_0"_s, true));
    EXPECT_EQ(feedback_.last(), u"Tệp đang gửi, hãy đợi gửi xong"_s);
}

TEST_P(MessageActionsTest, HidingKeepsEveryIdInOrderUnderTheUsersKey)
{
    services_->userId = u"@u:s"_s;
    room_ = u"!r:s"_s;
    EXPECT_EQ(controller_->hiddenMessagesPrefKey(), u"vanu_hidden_msgs__u_s__r_s"_s);
    services_->prefs[u"vanu_hidden_msgs__u_s__r_s"_s] = {u"$old"_s};
    controller_->deleteMessageForMe(text(u"$a"_s));
    controller_->deleteMessageForMe(text(u"$b"_s));
    controller_->deleteMessageForMe(text(u"$a"_s));
    EXPECT_EQ(services_->prefs.value(u"vanu_hidden_msgs__u_s__r_s"_s), (QStringList{u"$old"_s, u"$a"_s, u"$b"_s}));
    EXPECT_EQ(hookCalls_, (QStringList{u"hide $a"_s, u"hide $b"_s, u"hide $a"_s}));
    EXPECT_EQ(feedback_.first(), u"Đã xóa tin nhắn trên thiết bị này (người khác vẫn thấy)"_s);
    services_->userId.clear();
    EXPECT_EQ(controller_->hiddenMessagesPrefKey(), u"vanu_hidden_msgs_anon__r_s"_s);
    controller_->deleteMessageForMe(text(u"vanu.pending.9_0"_s));
    EXPECT_EQ(hookCalls_.size(), 3);
}

TEST_P(MessageActionsTest, ReportIsSentAndConfirmedOnlyOnSuccess)
{
    controller_->reportMessage(text(u"$t"_s));
    auto* dialog = window_->findChild<OverlayDialog*>(u"report_dialog"_s);
    ASSERT_TRUE(dialog);
    shot(u"report_dialog"_s);
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == u"Báo cáo"_s)
            button->click();
    }
    ASSERT_TRUE(waitForFeedback(1));
    EXPECT_EQ(services_->calls, QStringList{u"report "_s + kRoom + u" $t Tin nhắn vi phạm"_s});
    EXPECT_EQ(feedback_.last(), u"Đã gửi báo cáo cho Quản trị viên"_s);
    services_->failWith = u"M_UNKNOWN"_s;
    controller_->sendReport(text(u"$t"_s));
    ASSERT_TRUE(waitForFeedback(2));
    EXPECT_EQ(feedback_.last(), u"Lỗi: M_UNKNOWN"_s);
}

TEST_P(MessageActionsTest, ShareAndLinkUseTheClipboard)
{
    controller_->shareMessage(text(u"$t"_s, false, u"  nội dung  "_s));
    EXPECT_EQ(QApplication::clipboard()->text(), u"nội dung"_s);
    EXPECT_EQ(feedback_.last(),
        u"📋 Đã sao chép nội dung vào bộ nhớ tạm — dán (Ctrl+V) để chia sẻ ra ứng dụng khác."_s);
    controller_->shareMessage(text(u"$t"_s, false, u"   "_s));
    EXPECT_EQ(feedback_.last(), u"Tin nhắn này không có nội dung văn bản để chia sẻ."_s);
    room_ = u"!r:s"_s;
    controller_->copyMessageLink(text(u"$e"_s));
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(u"/#/!r:s/$e"_s));
    EXPECT_EQ(feedback_.last(), u"🔗 Đã sao chép liên kết tin nhắn"_s);
}

TEST_P(MessageActionsTest, PersonalCloudReminderAndTemplate)
{
    controller_->saveToPersonalCloud(text(u"$t"_s));
    ASSERT_TRUE(waitForFeedback(1));
    EXPECT_EQ(feedback_.last(), u"☁️ Đã lưu vào Cloud của tôi thành công!"_s);
    room_ = services_->personalRoom;
    controller_->saveToPersonalCloud(text(u"$t"_s));
    EXPECT_EQ(feedback_.last(), u"ℹ️ Tin nhắn này đã nằm trong Cloud của bạn rồi!"_s);
    EXPECT_EQ(services_->calls, QStringList{u"cloud $t"_s});

    const QDateTime at(QDate(2026, 12, 17), QTime(17, 0));
    controller_->applyReminder(text(u"$t"_s), at);
    ASSERT_TRUE(waitForFeedback(3));
    EXPECT_EQ(feedback_.last(), u"⏰ Đã đặt nhắc hẹn tin nhắn lúc 17:00 17/12/2026"_s);
    services_->reminderOnAccount = false;
    controller_->applyReminder(text(u"$t"_s), at);
    ASSERT_TRUE(waitForFeedback(4));
    EXPECT_EQ(feedback_.last(), u"⏰ Đã đặt nhắc hẹn tin nhắn lúc 17:00 17/12/2026 (chỉ trên thiết bị này)"_s);
    services_->reminderKept = false;
    controller_->applyReminder(text(u"$t"_s), at);
    ASSERT_TRUE(waitForFeedback(5));
    EXPECT_FALSE(feedback_.last().startsWith(u"⏰"_s));

    controller_->saveQuickTemplate(u"<b>Ok</b> &amp; cảm ơn"_s);
    ASSERT_TRUE(waitForFeedback(6));
    EXPECT_EQ(services_->templates, QStringList{u"Ok & cảm ơn"_s});
    // The composer's quick-message sheet lists it after the fixed texts.
    EXPECT_EQ(controller_->quickTemplates(), QStringList{u"Ok & cảm ơn"_s});
    EXPECT_EQ(feedback_.last(), u"⚡ Đã lưu vào danh sách Tin nhắn nhanh"_s);
}

TEST_P(MessageActionsTest, FollowUpDialogsOpenWithTheirContent)
{
    // 16:59: "Chiều nay lúc 17:00" is offered.
    controller_->showSetReminderDialog(text(u"$t"_s));
    auto* reminder = window_->findChild<OverlayDialog*>(u"reminder_dialog"_s);
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->findChildren<QPushButton*>().size(), 6); // four presets, the custom row and "Đóng"
    shot(u"reminder_dialog"_s);
    reminder->dismiss();
    QCoreApplication::processEvents();

    // The custom time's two pickers.
    const QDate today(2026, 12, 17);
    OverlayDialog* date = MessageFollowupDialogs::pickDate(window_.get(), today, today, today.addYears(1), [](QDate) {});
    ASSERT_TRUE(date);
    shot(u"reminder_date_picker"_s);
    date->dismiss();
    QCoreApplication::processEvents();
    OverlayDialog* time = MessageFollowupDialogs::pickTime(window_.get(), QTime(17, 30), [](QTime) {});
    ASSERT_TRUE(time);
    shot(u"reminder_time_picker"_s);
    time->dismiss();
    QCoreApplication::processEvents();

    services_->rooms = {RoomInfo{}, RoomInfo{}, RoomInfo{}};
    services_->rooms[0].roomId = u"!a:s"_s;
    services_->rooms[0].name = u"Phòng Kỹ Thuật"_s;
    services_->rooms[1].roomId = u"!b:s"_s;
    services_->rooms[1].name = u"Gia đình"_s;
    services_->rooms[2].roomId = kRoom;
    services_->rooms[2].name = u"Nhóm dự án"_s;
    controller_->showForwardDialog(text(u"$t"_s));
    auto* forward = window_->findChild<OverlayDialog*>(u"forward_dialog"_s);
    ASSERT_TRUE(forward);
    auto* list = forward->findChild<QListView*>(u"forward_rooms"_s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 3);
    QCoreApplication::processEvents();
    shot(u"forward_dialog"_s);
    forward->findChild<QLineEdit*>(u"forward_search"_s)->setText(u"ky thuat"_s);
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.right() - 30, first.center().y()));
    ASSERT_TRUE(waitForFeedback(1));
    EXPECT_EQ(services_->calls.last(), u"forward "_s + kRoom + u" -> !a:s $t"_s);
    EXPECT_EQ(feedback_.last(), u"Đã chuyển tiếp tới Phòng Kỹ Thuật"_s);

    controller_->showEventSourceDialog(text(u"$t"_s));
    auto* details = window_->findChild<OverlayDialog*>(u"event_source_dialog"_s);
    ASSERT_TRUE(details);
    QCoreApplication::processEvents();
    shot(u"event_source_dialog"_s);
    details->dismiss();
    controller_->showQuickTemplateDialog(text(u"$t"_s));
    ASSERT_TRUE(window_->findChild<OverlayDialog*>(u"quick_template_dialog"_s));
    QCoreApplication::processEvents();
    shot(u"quick_template_dialog"_s);
    window_->findChild<OverlayDialog*>(u"quick_template_dialog"_s)->dismiss();
    QCoreApplication::processEvents();

    // A body of tags alone opens no select-and-copy sheet; a real one does.
    controller_->showSelectableTextSheet(text(u"$t"_s, false, u"<b> </b>"_s));
    EXPECT_FALSE(window_->findChild<DraggableSheet*>(u"selectable_text_sheet"_s));
    controller_->showSelectableTextSheet(text(u"$t"_s, false, u"Tom &amp; Jerry <i>họp</i>"_s));
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<DraggableSheet*>(u"selectable_text_sheet"_s); }, 1s));
    QTest::qWait(300);
    shot(u"selectable_text_sheet"_s);
}

TEST_P(MessageActionsTest, ReactorsSheetListsEveryKey)
{
    TimelineMessage m = text(u"$t"_s);
    m.reactions = {{u"👍"_s, 3}, {u"❤️"_s, 1}, {u"😂"_s, 2}};
    m.reactionUsers = {{u"👍"_s, {u"Bạn"_s, u"Lan"_s, u"Minh"_s}}, {u"😂"_s, {u"Hà"_s, u"Tú"_s}}};
    controller_->showReactionUsersSheet(m);
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<ReactionUsersSheet*>(); }, 1s));
    EXPECT_EQ(window_->findChild<ReactionUsersSheet*>()->rows().size(), 3u);
    QTest::qWait(300);
    shot(u"reaction_users_sheet"_s);
}

INSTANTIATE_TEST_SUITE_P(Themes, MessageActionsTest, ::testing::Values(ThemeMode::light, ThemeMode::dark),
    [](const auto& info) { return info.param == ThemeMode::dark ? std::string("dark") : std::string("light"); });

} // namespace
} // namespace zv::test
