#pragma once

#include "core/ai/ai_chat_messages.h"
#include "shared/widgets/ai_markdown_layout.h"

#include <QAbstractListModel>
#include <QCache>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QListView;

namespace zv {

// The assistant conversation as list rows. A new list is compared with the one shown: a reply that grew changes
// only its own row, appended messages are inserted and a cut tail removed, so that a streamed piece touches
// nothing but the reply row.
class AIMessageListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setMessages(const std::vector<ChatMessage>& messages);
    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the content.
    QVariant data(const QModelIndex& index, int role) const override;
    const ChatMessage& messageAt(int row) const { return messages_[size_t(row)]; }
    bool isLast(int row) const { return row == int(messages_.size()) - 1; }
    bool anyStreaming() const;

private:
    std::vector<ChatMessage> messages_;
};

// What a click on a row reaches.
enum class AIMessageAction { none, image, copyAll, speak, regenerate, copyCode };

struct AIMessageHit
{
    AIMessageAction action = AIMessageAction::none;
    // The picture, or the code block whose copy action was hit.
    int image = -1;
};

// Where the parts of a row lie, relative to the row's top left.
struct AIMessageGeometry
{
    QRect bubble;
    QRect badge; // the assistant mark, or the user's avatar
    std::vector<QRect> images;
    std::vector<QRect> chips;
    QRect content;
    QRect notice;
    QRect copyAll;
    QRect speak;
    QRect regenerate;
    int height = 0;
};

// Paints the conversation's bubbles. User messages: plain text, thumbnails and name chips; answers: their
// pictures, the answer's text laid out and painted by AIMarkdownLayout (the markdown view's own layout), the notice
// and the action row. The answers drawn lately keep their layouts; a changed answer is given its new text, which
// relays only its changed lines, and the other rows are not laid out again. Rows whose text was never laid out
// take an estimate until drawn. A press on an answer's text puts the markdown view itself over that one answer,
// so that its text can be selected and copied; the others stay painted.
class AIMessageDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kUserThumb = 140;
    static constexpr int kAnswerThumb = 260;
    static constexpr int kChipMaxWidth = 180;
    static constexpr int kSideMargin = 16;
    static constexpr int kRowSpacing = 14;
    static constexpr int kBadge = 32;
    static constexpr int kPadding = 12;
    static constexpr int kActionBox = 30;
    static constexpr int kMaxBubbleWidth = 760;
    static constexpr int kKeptAnswers = 48;

    AIMessageDelegate(QListView* view, AIMessageListModel* model);
    ~AIMessageDelegate() override;

    // The timestamp of the answer being read aloud; its button shows "Dừng đọc".
    void setSpeaking(std::optional<QDateTime> timestamp);
    const std::optional<QDateTime>& speaking() const { return speaking_; }
    // Forgets every layout (a new theme or font).
    void refresh();

    AIMessageGeometry geometry(int row, int width) const;
    AIMessageHit hitTest(int row, const QRect& rowRect, const QPoint& point) const;
    // The laid-out answer text of a row (laid out now when needed); null for a user message.
    const AIMarkdownLayout* answerLayout(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The answer shown by the live view (its text selectable); -1 for none.
    int liveRow() const { return liveRow_; }
    void openLiveAnswer(int row);

signals:
    void actionTriggered(int row, AIMessageAction action, int image);

private:
    struct Answer;
    struct UserText;

    int bubbleWidthLimit(int width) const;
    Answer* answerFor(int row, int innerWidth) const;
    const UserText& userTextFor(int row, int innerWidth) const;
    QImage thumbnail(const QString& data, int side) const;
    int estimateAnswerHeight(const ChatMessage& message, int innerWidth) const;
    QRectF onScreen(QRectF bubble) const;
    void paintThumbnails(QPainter& painter, const std::vector<QRect>& boxes, const QPoint& at, const QStringList& images,
                         int side, int radius, const QColor& missing) const;
    void paintUser(QPainter& painter, const QRect& rect, int row) const;
    void paintAnswer(QPainter& painter, const QRect& rect, int row) const;
    void onRowsChanged(const QModelIndex& first, const QModelIndex& last);
    void remember(int row, const Answer& answer) const;

    QListView* view_;
    AIMessageListModel* model_;
    std::optional<QDateTime> speaking_;
    QFont body_;
    QFont small_;
    QFont chip_;
    AIMarkdownStyle style_;
    // Turns the thinking placeholder of a reply that has no text yet.
    QTimer spinner_;
    int spinnerAngle_ = 0;
    int liveRow_ = -1;
    mutable QCache<int, Answer> answers_;
    mutable QCache<int, UserText> userTexts_;
    mutable QCache<QString, QImage> thumbs_;
    // Heights of answers already laid out, by row identity, so that rows off screen keep theirs.
    struct KnownHeight
    {
        qsizetype length = 0;
        bool streaming = false;
        int width = 0;
        int height = 0;
    };
    mutable QHash<int, KnownHeight> knownHeights_;
};

// The identity of a message among rows: its timestamp and role.
qint64 messageKey(const ChatMessage& message);

// The decoded bytes of an image entry: the part after the last comma of a "data:" URL, else the whole text.
QByteArray imageBytesOf(const QString& entry);

} // namespace zv
