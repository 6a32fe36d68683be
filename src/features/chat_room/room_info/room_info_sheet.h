#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/room_members.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace zv {

class DraggableSheet;
class RoomInfoServices;
class RoomMemberServices;
class RoomMemberSnapshotSection;
class VanuAvatar;

// One quick action of the sheet's head: a 22 px icon in the primary colour in a round button of the surface
// colour, its 10 px label under it.
class RoomInfoAction : public QAbstractButton
{
    Q_OBJECT

public:
    RoomInfoAction(char16_t glyph, const QString& label, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
};

// One row of the sheet's sections: a leading icon, the title, an optional second line, an optional "<N> mới"
// pill and a chevron; red for the leave and delete rows. A row without an action is shown disabled.
class RoomInfoRow : public QAbstractButton
{
    Q_OBJECT

public:
    struct Look
    {
        char16_t glyph = 0;
        QString title;
        QString subtitle = {};
        int unreadCount = 0; // the pill when above 0
        bool danger = false;
        bool chevron = true;
    };

    RoomInfoRow(Look look, QWidget* parent);
    const Look& look() const { return look_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};

// The room's hub in the full-screen chat: a draggable bottom sheet (75 % of the window to start, 40-95 %) with
// the room's picture, name and status line, the "Tìm kiếm" action, and sections that differ for the personal
// room (its saved-content filters), a group and a direct chat (the thread list), which end with "Đánh dấu đã
// đọc" and leaving the group or deleting the chat. What it shows is taken when it opens; every tap closes it
// before acting. The personal room is told by the room service's personal-room test, never by its name.
class RoomInfoSheet : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString roomId;
        QString chatName;
        std::optional<QString> chatAvatar = {};
        // The screen's group test (false for a direct chat and for an unknown room).
        bool isGroup = false;
        // The room's presentation as the screen reads it, for a group's status line.
        RoomPresentation presentation = {};
        // The direct peer's presence from the screen; none when unknown or unavailable.
        std::optional<PresencePresentation> presence = {};
        // "Tìm kiếm": the workspace's search pane in the embedded form, else the room's search page.
        std::function<void()> onSearch = {};
        // The personal room's filters: 1 pictures and videos, 2 files, 3 links.
        std::function<void(int)> onVaultFilter = {};
        // The thread list, filtered to unread threads when asked; none leaves the row disabled.
        std::function<void(bool unreadOnly)> onOpenThreads = {};
        // The room's archive on a tab: 0 pictures and videos, 1 files, 2 links, 4 tasks; none leaves out its
        // entries.
        std::function<void(int tab)> onOpenGallery = {};
        // After leaving: the workspace closes the room, the full-screen form goes to the room list.
        std::function<void()> onLeft = {};
        // "Vanu AI": the room's AI tools; none leaves the entries disabled.
        std::function<void()> onAiTools = {};
        // The group's wall or the person's wall; none leaves the entries disabled.
        std::function<void()> onOpenWall = {};
        // "Đã ghim": the workspace's pinned pane in the embedded form, else the pinned messages page.
        std::function<void()> onOpenPinned = {};
        // A direct chat's call history; none leaves the entries disabled.
        std::function<void()> onCallHistory = {};
        // After the notification switch changed the room's rule.
        std::function<void()> onNotificationsChanged = {};
        // "Cài đặt": the room's settings dialog; "Thêm" (a group's action and members head): the add-member
        // dialog. None leaves the entry disabled.
        std::function<void()> onOpenSettings = {};
        std::function<void()> onAddMember = {};
        // A group's member section: the member services, the member store's snapshot when the sheet opened
        // and the full-member loader; no section without the services.
        std::shared_ptr<RoomMemberServices> members = {};
        std::optional<RoomMembersSnapshot> memberSnapshot = {};
        EnsureFullMembers loadFullMembers = {};
        // A member's profile; the room of a direct chat made from the member menu.
        std::function<void(const QString& userId)> openProfile = {};
        std::function<void(const QString& roomId)> openRoom = {};
    };

    static RoomInfoSheet* show(QWidget* screen, std::shared_ptr<RoomInfoServices> services, Options options);

    DraggableSheet* sheet() const { return sheet_; }
    bool isSelfChat() const { return selfChat_; }
    bool isGroup() const { return group_; }
    QString statusText() const;
    VanuAvatar* avatar() const { return avatar_; }
    QList<RoomInfoAction*> actions() const;
    QList<RoomInfoRow*> rows() const;
    // The row titled `title`; null when there is none.
    RoomInfoRow* row(const QString& title) const;
    // The quick action labelled `label`; null when there is none.
    RoomInfoAction* action(const QString& label) const;
    // A group's member section; null for other rooms.
    RoomMemberSnapshotSection* memberSection() const { return memberSection_; }

private:
    RoomInfoSheet(QWidget* screen, std::shared_ptr<RoomInfoServices> services, Options options,
        DraggableSheet* sheet);

    void buildUi();
    QWidget* buildHead();
    QWidget* buildActions();
    void buildSections(QWidget* list);
    // The archive's entries after the thread list (a group's three, a direct chat's four).
    void addGalleryRows(QWidget* list);
    // A group's members head and member section.
    void addMembers(QWidget* list);
    RoomInfoAction* addAction(QHBoxLayout* layout, char16_t glyph, const QString& label, const QString& name,
        std::function<void()> action);
    RoomInfoRow* addRow(QWidget* list, RoomInfoRow::Look look, std::function<void()> action);
    void addDivider(QWidget* list);
    void applyColors();
    // Closes the sheet, then runs the action.
    void closeThen(std::function<void()> action);

    QPointer<QWidget> screen_;
    std::shared_ptr<RoomInfoServices> services_;
    Options options_;
    DraggableSheet* sheet_;
    bool selfChat_ = false;
    bool group_ = false;
    int unreadThreads_ = 0;
    QString status_;

    VanuAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* statusLine_ = nullptr;
    RoomMemberSnapshotSection* memberSection_ = nullptr;
};

} // namespace zv
