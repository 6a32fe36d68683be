#pragma once

#include "core/matrix/room_service.h"
#include "core/matrix/sync/message_search_service.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

class MessageSearchResults;

// The full-window search page of one room: a back arrow ("Đóng tìm kiếm"), the query field with a clear
// button ("Xóa tìm kiếm") while it holds text, and below it either the hint "Nhập nội dung tin nhắn để tìm
// kiếm." (nothing but blanks typed) or the room's live message search results (at most 30, older history on
// request). Choosing a hit closes the page first and then hands the hit's event id, its thread root id and the
// query as typed at that moment to the open-target action. Each opening starts with an empty query; closing by
// the back arrow or Escape acts on nothing. The page deletes itself when closed. Main thread only.
class RoomMessageSearchDelegate : public QWidget
{
    Q_OBJECT

public:
    using OpenTarget =
        std::function<void(const QString& eventId, const std::optional<QString>& threadRootId, const QString& query)>;

    static constexpr int kResultLimit = 30;

    // Opens the page over the whole window of `screen`.
    static RoomMessageSearchDelegate* show(QWidget* screen, platform::state::ProviderContainer& providers,
        QString roomId, OpenTarget openTarget);

    // The chat screen's search action: the page for `roomId` whose hits become jump targets of that room with
    // the query as their search text.
    static RoomMessageSearchDelegate* showRoomMessageSearch(QWidget* screen,
        platform::state::ProviderContainer& providers, const QString& roomId,
        std::function<void(const JumpToEventTarget&)> openSearchTarget);

    QString roomId() const { return roomId_; }
    QString query() const;
    void setQuery(const QString& query);
    void close();

    QLineEdit* queryField() const { return field_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* clearButton() const { return clear_; }
    // The empty-query hint while it shows, else none.
    std::optional<QString> visibleHint() const;
    // The results while a query is typed, else null.
    MessageSearchResults* results() const;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RoomMessageSearchDelegate(QWidget* window, platform::state::ProviderContainer& providers, QString roomId,
        OpenTarget openTarget);

    void buildUi();
    void applyColors();
    void onQueryChanged(const QString& text);
    void select(const MessageSearchHit& hit);

    platform::state::ProviderContainer& providers_;
    QString roomId_;
    OpenTarget openTarget_;
    bool closed_ = false;

    QToolButton* back_ = nullptr;
    QLineEdit* field_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* hint_ = nullptr;
    MessageSearchResults* results_ = nullptr;
};

} // namespace zv
