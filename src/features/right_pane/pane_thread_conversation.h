#pragma once

#include "core/l10n/l10n.h"
#include "core/matrix/rooms/timeline_message.h"

#include <QDateTime>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace zv {

class BusySpinner;
class PaneThreadComposer;
class PaneThreadComposerState;
class ThreadActionAccess;
class ThreadMessageList;
class ThreadMessageServices;
class ThreadRootCard;
class ThreadViewAccess;

// The thread open in the right pane: the date line, the root, "<n> PHẢN HỒI", the retry row of a failed load, the
// button that pages older replies in, the replies oldest first, and the reply composer. It keeps no list of its
// own: refresh() assembles it again from the room's timeline, the room service's thread caches and the raw thread
// roots of the pane's thread list. Main thread only.
class PaneThreadConversation final : public QWidget
{
    Q_OBJECT

public:
    struct Sources
    {
        std::shared_ptr<ThreadViewAccess> threads;
        std::shared_ptr<ThreadActionAccess> actions;
        std::shared_ptr<ThreadMessageServices> messageServices;
        // The thread roots of the loaded thread list pages, as the server gave them.
        std::function<const std::vector<nlohmann::json>&()> rawRoots;
        // The sender's display name and avatar for a raw root.
        std::function<std::pair<QString, std::optional<QString>>(const QString& roomId, const QString& userId)>
            senderIdentity;
        std::function<QDateTime()> now;
        std::function<L10n::Language()> language;
        // The forward screen and the task dialog for a message; entries without one are not offered.
        std::function<void(QWidget* context, const QString& roomId, const TimelineMessage&)> openForward;
        std::function<void(QWidget* context, const QString& roomId, const QString& text)> createTask;
        // A sender's profile card (a tap on the sender of a reply or the root).
        std::function<void(QWidget* context, const QString& userId, const QString& name,
            const std::optional<QString>& avatarUrl, const QString& roomId)>
            openProfile;
        // Asks before a recall (which cannot be undone); a yes-or-cancel box over the pane by default.
        std::function<bool(QWidget* context, const QString& question)> confirm;
    };

    PaneThreadConversation(Sources sources, PaneThreadComposerState& composer, QWidget* parent = nullptr);
    ~PaneThreadConversation() override;

    // The root as shown: the timeline's, else the one the last page cached, else the thread list's raw root.
    static std::optional<TimelineMessage> resolveRoot(const std::vector<TimelineMessage>& timeline,
        const std::optional<TimelineMessage>& fetched, const std::vector<nlohmann::json>& rawRoots,
        const QString& rootId, const QDateTime& now,
        const std::function<std::pair<QString, std::optional<QString>>(const QString&)>& identity);

    void setThread(const QString& roomId, const QString& rootId);
    void setConfirm(std::function<bool(QWidget* context, const QString& question)> confirm)
    {
        sources_.confirm = std::move(confirm);
    }
    // Builds the view again; `loading` and `failed` describe the thread's own reply load.
    void refresh(bool loading, bool failed);
    void scrollToEnd();

    std::optional<TimelineMessage> root() const { return root_; }
    const std::vector<TimelineMessage>& replies() const { return replies_; }
    QLabel* dateLine() const { return dateLine_; }
    QLabel* countLine() const { return countLine_; }
    QWidget* retryRow() const { return retryRow_; }
    QPushButton* olderButton() const { return olderButton_; }
    QWidget* loadingRow() const { return loadingRow_; }
    QLabel* emptyText() const { return emptyText_; }
    ThreadMessageList* list() const { return list_; }
    ThreadRootCard* rootCard() const { return rootCard_; }
    PaneThreadComposer* composer() const { return composer_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The small bar over the reply under the pointer (👍, ❤️, quote, more), and the reply it is for.
    QWidget* hoverToolbar() const { return hoverBar_; }
    const QString& hoveredEventId() const { return hoveredEventId_; }
    // Shows the bar over the reply row at a point of the reply list's viewport (hides it off the rows).
    void hoverAt(const QPoint& viewportPoint);
    // Within 40 px of the end, or nothing to scroll.
    bool isAtEnd() const;

    // The message menu of a reply or the root, at the given global point.
    void showMessageMenu(const TimelineMessage& message, const QPoint& globalPos);
    // Toggles the user's reaction; a failure only goes to the log.
    void toggleReaction(const QString& eventId, const QString& key);

signals:
    void retryRequested();
    void loadOlderRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void buildHoverToolbar();
    ThreadRootCard* makeRootCard(QWidget* parent);
    void rebuildRootCard();
    std::optional<TimelineMessage> hoveredMessage() const;
    QCoro::Task<void> togglePin(TimelineMessage message);
public:
    // Recalls the message after the user confirmed it; a refusal or failure is said in a toast.
    QCoro::Task<void> recall(TimelineMessage message);

private:

    Sources sources_;
    PaneThreadComposerState& composer_state_;
    QString roomId_;
    QString rootId_;
    std::optional<TimelineMessage> root_;
    std::vector<TimelineMessage> replies_;
    std::optional<QDateTime> lastMenuAt_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QScrollArea* scroll_ = nullptr;
    QLabel* dateLine_ = nullptr;
    ThreadRootCard* rootCard_ = nullptr;
    QLabel* countLine_ = nullptr;
    QWidget* retryRow_ = nullptr;
    QLabel* retryText_ = nullptr;
    QPushButton* olderButton_ = nullptr;
    ThreadMessageList* list_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QLabel* emptyText_ = nullptr;
    PaneThreadComposer* composer_ = nullptr;
    QWidget* hoverBar_ = nullptr;
    QString hoveredEventId_;
    std::optional<QString> rootStatus_;
};

} // namespace zv
