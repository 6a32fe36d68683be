#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/providers/room_presentation.h"
#include "shared/widgets/peer_availability_badge.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace zv {

class GlyphButton;
class VanuAvatar;

// What the room header shows, read from the screen's state on every rebuild.
struct ChatHeaderFacts
{
    QString roomId;
    // The chat name: a direct chat's usable peer profile name, else the room's title.
    QString title;
    std::optional<QString> avatarUrl;
    bool isGroup = false;
    bool isSelfChat = false;
    bool isEncrypted = false;
    // The room has a record and its peer's account is not active.
    bool peerUnavailable = false;
    PeerAvailabilityStatus availability = PeerAvailabilityStatus::active;
    // The peer's presence; none for groups, unavailable peers and while it loads.
    std::optional<PresencePresentation> presence;
    // The group subtitle's counts.
    RoomPresentation presentation;
    int unreadThreadCount = 0;

    friend bool operator==(const ChatHeaderFacts&, const ChatHeaderFacts&) = default;
};

// How the subtitle line looks.
enum class HeaderSubtitleTone { muted, mutedMedium, online, unavailable };

struct HeaderSubtitle
{
    QString text;
    HeaderSubtitleTone tone = HeaderSubtitleTone::muted;

    friend bool operator==(const HeaderSubtitle&, const HeaderSubtitle&) = default;
};

// The subtitle under the title, the first rule that applies: a group's member and online counts, an
// unavailable peer, an unknown presence, else the presence's label at `now`.
HeaderSubtitle headerSubtitle(const ChatHeaderFacts& facts, const QDateTime& now);

// What the header's buttons and taps do. A button whose action is empty is shown disabled.
struct ChatHeaderActions
{
    std::function<void()> back;
    std::function<void()> titleTapped;
    std::function<void()> aiTools;
    std::function<void()> socialWall;
    std::function<void()> callHistory;
    std::function<void()> voiceCall;
    std::function<void()> videoCall;
    std::function<void()> tasks;
    std::function<void()> pinned;
    std::function<void()> threads;
    std::function<void()> search;
    std::function<void()> roomInfo;
    // The full-screen form's options menu.
    std::function<void()> menu;
};

// The top bar of the conversation screen: avatar, title with the encryption lock and availability badge,
// one subtitle line, and the room's buttons. The embedded form (the workspace's centre pane) shows ten
// buttons on the surface colour; the full-screen form a back button, the two call buttons and the options
// menu on the app-bar colour. It holds no state of its own: setFacts() redraws it from the screen's state.
class ChatRoomHeader : public QWidget
{
    Q_OBJECT

public:
    // The buttons in the order they are shown; each form shows a subset.
    enum class Button { back, aiTools, socialWall, callHistory, voiceCall, videoCall, tasks, pinned, threads, search,
                        roomInfo, menu };

    ChatRoomHeader(bool embedded, ChatHeaderActions actions, QWidget* parent = nullptr);

    void setFacts(const ChatHeaderFacts& facts, const QDateTime& now = QDateTime::currentDateTime());
    const ChatHeaderFacts& facts() const { return facts_; }
    bool isEmbedded() const { return embedded_; }

    // The button shown for `button` in this form; null when the form has none.
    GlyphButton* button(Button button) const;
    // Whether the room offers the button (shown in the bar or held in the "Thêm" menu).
    bool offers(Button which) const { return buttons_.contains(int(which)) && offered_.value(int(which), true); }
    // The embedded form's "Thêm" button, shown while a narrow header holds buttons in its menu, and those buttons.
    GlyphButton* overflowButton() const { return overflow_; }
    const QList<Button>& foldedButtons() const { return folded_; }
    VanuAvatar* avatar() const { return avatar_; }
    QString titleText() const;
    QString subtitleText() const;
    QColor subtitleColor() const;
    bool showsLock() const;
    bool showsAvailabilityBadge() const;
    // The count drawn on the threads button (embedded) or the options menu (full screen); 0 when none.
    int badgeCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void fitButtons();
    void openOverflowMenu();
    GlyphButton* addButton(QHBoxLayout* row, Button which, char16_t glyph, const std::function<void()>& action);
    void applyFacts();
    void applyColors();

    bool embedded_;
    ChatHeaderActions actions_;
    ChatHeaderFacts facts_;
    QDateTime now_;
    HeaderSubtitle subtitle_;

    VanuAvatar* avatar_ = nullptr;
    QWidget* titleBlock_ = nullptr;
    class HeaderText* title_ = nullptr;
    class HeaderText* subtitleLabel_ = nullptr;
    QLabel* lock_ = nullptr;
    PeerAvailabilityBadge* badge_ = nullptr;
    QHash<int, GlyphButton*> buttons_;
    // Whether the room offers a button at all (the wall outside the self chat, the call history in direct rooms);
    // a button not listed is offered.
    QHash<int, bool> offered_;
    // The "Thêm" button of the embedded form and the buttons moved into its menu, in the order they moved.
    GlyphButton* overflow_ = nullptr;
    QList<Button> folded_;
};

} // namespace zv
