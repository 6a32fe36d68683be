#pragma once

#include "core/ai/ai_sessions.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace zv {

// The stored conversations as list rows, in the store's order.
class AISessionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setSessions(std::vector<AIChatSession> sessions, std::optional<QString> currentId);
    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the title.
    QVariant data(const QModelIndex& index, int role) const override;
    const AIChatSession& sessionAt(int row) const { return sessions_[size_t(row)]; }
    bool isCurrent(int row) const { return currentId_ && sessions_[size_t(row)].id == *currentId_; }

private:
    std::vector<AIChatSession> sessions_;
    std::optional<QString> currentId_;
};

// Paints a conversation row: chat icon, title (bold and in the primary colour for the current one, whose row is
// tinted and outlined), "<n> tin nhắn • <time>" and the "more" button.
class AISessionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 62;

    AISessionDelegate(QWidget* owner, AISessionListModel* model, std::function<QString(const QDateTime&)> formatTime);

    QRect moreButton(const QRect& row) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void opened(int row);
    void moreClicked(int row, QPoint globalPos);

private:
    QWidget* owner_;
    AISessionListModel* model_;
    std::function<QString(const QDateTime&)> formatTime_;
};

// The conversations drawer on the screen's leading edge, over a dimmed barrier that closes it.
class AISessionDrawer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 304;

    struct Actions
    {
        std::function<void()> newChat;
        std::function<void(QString id)> open;
        std::function<void(QString id, QPoint globalPos)> more;
        std::function<void()> settings;
        std::function<void()> clearAll;
    };

    AISessionDrawer(QWidget* screen, std::function<QString(const QDateTime&)> formatTime, Actions actions);

    void setSessions(std::vector<AIChatSession> sessions, std::optional<QString> currentId);
    void open();
    void close();
    bool isOpen() const { return isVisible(); }
    void applyTheme();

    QListView* list() const { return list_; }
    AISessionListModel* model() const { return model_; }
    AISessionDelegate* delegate() const { return delegate_; }
    QPushButton* newChatButton() const { return newChat_; }
    QPushButton* settingsButton() const { return settings_; }
    QPushButton* clearAllButton() const { return clearAll_; }
    bool showsEmptyText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    Actions actions_;
    QWidget* panel_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* newChat_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* empty_ = nullptr;
    QListView* list_ = nullptr;
    AISessionListModel* model_ = nullptr;
    AISessionDelegate* delegate_ = nullptr;
    QWidget* divider_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* clearAll_ = nullptr;
};

} // namespace zv
