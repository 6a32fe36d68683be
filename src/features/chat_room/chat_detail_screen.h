#pragma once

#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/chat_room_header.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/pinned/pinned_banner_controller.h"
#include "features/chat_room/stranger_safety_banner.h"
#include "platform/state/subscription.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zv {

class AutoMemberLoader;
class BubbleServices;
class ChatComposer;
class ChatComposerFooter;
class ComposerAccess;
class RoomServiceClock;
class ReadReceiptsSource;
class RoomInfoServices;
class RoomMemberServices;
class PinnedMessagesBanner;
class BubbleTapHandler;
class ChatBackground;
class ChatMessageList;
class ChatMediaSender;
class ChatAttachments;
class ContactCardSource;
class ChatMessageListAccess;
class RoomAiTools;
class RoomCallServices;
class RoomCalls;
class ChatRoomAccess;
class MessageActionServices;
class MessageActionsController;
struct ChatMediaSendHooks;
class VaultFilterBar;
struct ChatShortcutEvent;
struct RoomInfo;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

class OnScreenWatch;

// What the workspace passes to its centre pane: each replaces the page the full-screen form would push.
struct ChatDetailCallbacks
{
    std::function<void()> onOpenThreads;
    std::function<void(const QString& threadRootId)> onOpenThread;
    // A reply of a thread to show inside it (a reply notice, a search hit); onOpenThread with the root without it.
    std::function<void(const QString& threadRootId, const QString& replyEventId)> onOpenThreadReply;
    std::function<void()> onOpenRoomInfo;
    std::function<void()> onOpenPinned;
    std::function<void()> onOpenSearch;
    std::function<void()> onClose;
};

// The conversation view of one Matrix room: full screen on narrow windows (from the route table and the
// personal cloud) and the workspace's centre pane with `isEmbedded` set.
//
// While it is mounted it records its room as the one on screen (the room service keeps its timeline open, the
// in-app banners of the room are held back), has its message list mark the room read once it has drawn, loads
// the room's members for a group and the peer's presence for a direct chat, opens the message a jump request
// names and follows the chat shortcuts meant for its room. From back to front: the chat background, then the column of the
// header, the searching row, the invitation card, the message area and the footer. setRoomId() shows another
// room in place; destroying the screen forgets the records that still name its room.
class ChatDetailScreen : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        platform::state::ProviderContainer& providers;
        platform::router::Router* router = nullptr;
        std::shared_ptr<ChatRoomAccess> access = {};
        // What the message list reads and marks; without it the message area stays empty.
        std::shared_ptr<ChatMessageListAccess> listAccess = {};
        // What the rows' taps need (key requests, downloads of the homeserver's media); taps that need it do
        // nothing without it.
        std::shared_ptr<BubbleServices> bubbleServices = {};
        // The room info sheet's actions; without them the options menu is disabled.
        std::shared_ptr<RoomInfoServices> roomInfo = {};
        // The readers of a message for its read receipts sheet; the reader avatars do nothing without it.
        QPointer<ReadReceiptsSource> readReceipts = {};
        // What the composer asks of the room service and the session; without it the footer stays empty.
        std::shared_ptr<ComposerAccess> composerAccess = {};
        // The composer's timers; the wall clock when not given.
        std::shared_ptr<RoomServiceClock> composerClock = {};
        // Asks the user to confirm a decline; a dialog when not given.
        std::function<bool(QWidget* screen, const DeclineConfirmationTexts& texts)> confirmDecline = {};
        // Sending picked files and the reply banner's thumbnail; the picture and file buttons stay disabled
        // without it.
        std::shared_ptr<ChatMediaSendHooks> mediaSend = {};
        // The room's archive of pictures, files, links, polls and tasks on a tab (0-4); its entries are off
        // without it.
        std::function<void(QWidget* context, const QString& roomId, int initialTabIndex)> openMediaGallery = {};
        // What the message menus and reactions ask of the room service; menus and reactions do nothing without it.
        std::shared_ptr<MessageActionServices> messageActions = {};
        // The outgoing call screen, the meeting host and the browser for the call buttons; they do nothing
        // without it.
        std::shared_ptr<RoomCallServices> calls = {};
        // Where the pinned banner finds pinned messages the open timeline does not hold.
        PinnedMessageLookup pinnedLookup = {};
        // The member section of a group's info sheet; the sheet shows none without it.
        std::shared_ptr<RoomMemberServices> members = {};
        // Shows a screen of the application by its registered name over the screen, as a page of its own (the
        // social walls); the wall entries are off without it.
        std::function<void(QWidget* context, const QString& screen, const QVariantMap& arguments)> openScreen = {};
        // Everybody the client knows from room membership, for the contact card sheet; its button is off
        // without it.
        std::shared_ptr<ContactCardSource> contactCards = {};
        // The room's settings dialog and its add-member dialog over the screen; the info sheet's entries are
        // off without them.
        std::function<void(QWidget* context, const QString& roomId)> openRoomSettings = {};
        std::function<void(QWidget* context, const QString& roomId)> openAddMember = {};
        // The birthday banner of a direct chat's peer, placed under the pinned messages banner; none without it.
        std::function<QWidget*(QWidget* parent, const QString& peerUserId)> birthdayBanner = {};
        // Opens a person's profile card (a sender's avatar, a member of the room info sheet).
        std::function<void(QWidget* context, const QString& userId, const QString& displayName,
                           const std::optional<QString>& avatarUrl, const QString& roomId)>
            openProfile = {};
    };

    // A screen of the application to show, by its registered name, with its arguments.
    struct ScreenRequest
    {
        QString screen;
        QVariantMap arguments;

        friend bool operator==(const ScreenRequest&, const ScreenRequest&) = default;
    };

    ChatDetailScreen(Dependencies dependencies, QString roomId, bool isEmbedded = false,
                     ChatDetailCallbacks callbacks = {}, QWidget* parent = nullptr);
    ~ChatDetailScreen() override;

    const QString& roomId() const { return roomId_; }
    bool isEmbedded() const { return isEmbedded_; }
    // Shows another room in place; nothing happens for the same id.
    void setRoomId(const QString& roomId);

    // -- derived values, recomputed on every use --
    std::optional<RoomInfo> roomInfo() const;
    QString chatName() const;
    std::optional<QString> chatAvatar() const;
    bool isSelfChat() const;
    bool isGroup() const;
    bool isEncrypted() const;
    bool isPeerUnavailable() const;
    bool isInvite() const;
    std::optional<PresencePresentation> presence() const;

    // The messages hidden on this device in this room (the message list reads them).
    QSet<QString> hiddenMessageIds() const;
    const QString& screenUserId() const { return screenUserId_; }
    // A jump is searching older history: the searching row shows under the header.
    bool isJumping() const;

    ChatRoomHeader* header() const { return header_; }
    StrangerSafetyBanner* invitationBanner() const { return banner_; }
    ChatBackground* background() const { return background_; }
    // The personal room's category chips; shown only for the self chat.
    VaultFilterBar* vaultFilterBar() const { return vaultFilter_; }
    QWidget* messageArea() const { return messageArea_; }
    // The room's message list; null without its access.
    ChatMessageList* messageList() const { return messageList_; }
    // Carries out the rows' taps.
    BubbleTapHandler* tapHandler() const { return taps_; }
    // The message menus, reactions and the actions behind them; null without their services.
    MessageActionsController* messageActions() const { return messageActions_; }
    // The room's composer and its footer; null without the composer's access.
    ChatComposer* composer() const { return composer_.get(); }
    ChatComposerFooter* composerFooter() const { return composerFooter_; }
    // The sending of picked files; null without the media send hooks or the composer's access.
    ChatMediaSender* mediaSender() const { return mediaSender_.get(); }
    // The room's AI tools and message AI actions; the calls from the header and from call records.
    RoomAiTools* aiTools() const { return aiTools_; }
    RoomCalls* calls() const { return calls_; }

    // The room info sheet (the full-screen options menu, a group's title); the in-room search page; the read
    // receipts sheet of a message the list shows that the server holds.
    void showChatInfo();
    void showRoomSearch();
    // The room's social wall: the group's wall, else the wall of the other person (of the user in the personal
    // room); socialWallRequest() says which, none when no user can be told.
    std::optional<ScreenRequest> socialWallRequest() const;
    void openSocialWallFromChat();
    // The pinned messages of the room: the workspace's pane, else the pinned messages page.
    void openPinnedMessages();
    PinnedMessagesBanner* pinnedBanner() const { return pinnedBanner_; }
    QWidget* birthdayBanner() const { return birthdayBanner_; }
    void showReadReceipts(const QString& eventId);
    // Opens the voice recorder over the screen; its recording goes to the room.
    void openVoiceRecorder();
    // The create task dialog of the room: empty from the attachment menu, with a message's text from its actions.
    void openCreateTaskDialog(const std::optional<QString>& initialText);
    // The attachment menu, the screen-capture sheet and the contact card sheet; null without the composer.
    ChatAttachments* attachments() const { return attachments_.get(); }
    QCoro::Task<void> sendPickedAudio(std::shared_ptr<ChatRoomAccess> access, QString roomId, QByteArray bytes,
        QString fileName);
    // The object names of the column's pieces from top to bottom, shown or not.
    QStringList columnOrder() const;

    // A Matrix user id: an at-sign, a local part, a colon and a server, each part at least one character.
    static bool isMatrixUserId(const QString& text);

    // The invitation's answers (what the card's buttons run).
    QCoro::Task<void> acceptFriendRequest(bool group);
    QCoro::Task<void> declineOrBlockStranger(bool group);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    void mount();
    void afterFirstFrame();
    void openPendingJump();
    void scheduleVisibleGroupMemberLoad();
    void refreshDirectPeerPresenceOnOpen();
    // Points the open-thread record at the signed-in account.
    void bindThreadAccount();
    void followRoom();
    void onShortcut(const ChatShortcutEvent& event);
    void refresh();
    void requestPeerProfile();
    void refreshHeader();
    void refreshBanner();
    void refreshBirthdayBanner();
    void refreshBackground();
    void buildMessageList();
    void buildComposer();
    void buildMediaSender(ChatComposerFooter::Context& context);
    void buildAiToolsAndCalls();
    void buildAiFooter(ChatComposerFooter::Context& context);
    void buildAttachments(ChatComposerFooter::Context& context);
    // Focuses the composer unless another text field holds the focus (opening a room never steals it).
    void focusComposerOnOpen();
    void onReplySwiped(const QString& eventId);
    void showComposerSnack(const QString& text, bool error, int durationMs);
    void onBubbleAction(const QString& eventId, const BubbleHit& hit);
    void buildMessageActions();
    std::optional<TimelineMessage> visibleMessage(const QString& eventId) const;
    void onReaction(const TimelineMessage& message, const BubbleHit& hit);
    ChatHeaderActions headerActions();
    void leaveToRoomList();
    void setAnswering(bool answering);
    void onTitleTapped();
    QString peerIdForPresence() const;

    platform::state::ProviderContainer& providers_;
    QPointer<platform::router::Router> router_;
    std::shared_ptr<ChatRoomAccess> access_;
    std::shared_ptr<ChatMessageListAccess> listAccess_;
    std::shared_ptr<BubbleServices> bubbleServices_;
    std::shared_ptr<RoomInfoServices> roomInfoServices_;
    std::shared_ptr<ComposerAccess> composerAccess_;
    std::shared_ptr<RoomServiceClock> composerClock_;
    QPointer<ReadReceiptsSource> readReceipts_;
    std::function<bool(QWidget*, const DeclineConfirmationTexts&)> confirmDecline_;
    std::shared_ptr<ChatMediaSendHooks> mediaSend_;
    std::function<void(QWidget*, const QString&, int)> openMediaGallery_;
    std::function<void(QWidget*, const QString&)> openRoomSettings_;
    std::function<void(QWidget*, const QString&)> openAddMember_;
    std::function<QWidget*(QWidget*, const QString&)> makeBirthdayBanner_;
    std::shared_ptr<MessageActionServices> messageActionServices_;
    std::shared_ptr<RoomCallServices> callServices_;
    PinnedMessageLookup pinnedLookup_;
    std::shared_ptr<RoomMemberServices> members_;
    std::function<void(QWidget*, const QString&, const QVariantMap&)> openScreen_;
    std::shared_ptr<ContactCardSource> contactCards_;

    QString roomId_;
    const bool isEmbedded_;
    ChatDetailCallbacks callbacks_;

    // Set once, on mount.
    QString screenUserId_;
    QPointer<AutoMemberLoader> autoMemberLoader_;

    bool mounted_ = false;
    // Whether the conversation is on screen in the active window, reported as the room on screen.
    OnScreenWatch* onScreen_ = nullptr;
    // A jump request waits for the room's first messages, at most kJumpWaitLimit steps of kJumpWaitStep ms.
    static constexpr int kJumpWaitStep = 100;
    static constexpr int kJumpWaitLimit = 100;
    int jumpWaits_ = 0;
    bool shownBefore_ = false;
    std::optional<bool> bannerGroup_;
    QString bannerName_;
    bool answering_ = false;

    // Follows the room's record until it first exists, for the member load.
    std::optional<platform::state::Subscription> roomInfoWait_;
    // What the header and the card follow for the room on screen.
    std::vector<platform::state::Subscription> roomFollows_;
    QString presenceFollowed_;
    QString profileRequested_;
    std::function<void(QWidget*, const QString&, const QString&, const std::optional<QString>&, const QString&)>
        openProfile_;
    std::optional<platform::state::Subscription> presenceFollow_;
    QMetaObject::Connection profilesFollow_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

    ChatBackground* background_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    ChatRoomHeader* header_ = nullptr;
    QWidget* jumpingRow_ = nullptr;
    QWidget* bannerSlot_ = nullptr;
    StrangerSafetyBanner* banner_ = nullptr;
    VaultFilterBar* vaultFilter_ = nullptr;
    QWidget* messageArea_ = nullptr;
    ChatMessageList* messageList_ = nullptr;
    PinnedMessagesBanner* pinnedBanner_ = nullptr;
    QPointer<QWidget> birthdayBanner_;
    QString birthdayPeer_;
    PinnedBannerController* pinned_ = nullptr;
    BubbleTapHandler* taps_ = nullptr;
    MessageActionsController* messageActions_ = nullptr;
    QWidget* footer_ = nullptr;
    std::unique_ptr<ChatComposer> composer_;
    ChatComposerFooter* composerFooter_ = nullptr;
    std::unique_ptr<ChatMediaSender> mediaSender_;
    RoomAiTools* aiTools_ = nullptr;
    RoomCalls* calls_ = nullptr;
    std::unique_ptr<ChatAttachments> attachments_;
};

} // namespace zv
