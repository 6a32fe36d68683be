#pragma once

#include "core/matrix/rooms/room_info.h"
#include "core/matrix/rooms/timeline_message.h"
#include "features/chat_room/followups/followup_rules.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace zv {

// A centred dialog card over the dimmed window: a title (with an optional icon), the caller's content and a row
// of actions at the bottom right. A tap beside the card or Escape closes it with no result; the card deletes
// itself once closed.
class OverlayDialog : public QWidget
{
    Q_OBJECT

public:
    OverlayDialog(QWidget* context, const QString& title, char16_t titleGlyph = 0, const QColor& glyphColor = {},
        int cardWidth = 380, int radius = 16);

    QVBoxLayout* body() const { return body_; }
    QWidget* card() const { return card_; }
    // An action button; `primaryRgb` fills it (0 for a text button). Its click runs `action` after closing,
    // unless `keepOpen`.
    QPushButton* addAction(const QString& label, std::function<void()> action, int primaryRgb = 0,
        bool keepOpen = false);
    void dismiss();
    void present();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* card_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    int cardWidth_;
    bool closing_ = false;
};

// The follow-up views of a message (event details, quick template, select and copy, reminder and its pickers,
// forward, recall and report confirmations). Each shows over `context` and reports through its callbacks only.
class MessageFollowupDialogs
{
public:
    MessageFollowupDialogs() = delete;

    // "Chi tiết sự kiện (Event Details)"; "Sao chép Event ID" runs `onCopyId`.
    static OverlayDialog* eventSource(QWidget* context, const TimelineMessage& message, std::function<void()> onCopyId);
    // "Tạo tin nhắn nhanh"; "Lưu mẫu" runs `onSave`.
    static OverlayDialog* quickTemplate(QWidget* context, const TimelineMessage& message, std::function<void()> onSave);
    // "Chọn và sao chép văn bản" with the cleaned text; "Chép tất cả" runs `onCopyAll`. Null for an empty text.
    static QWidget* selectableText(QWidget* context, const QString& text, std::function<void()> onCopyAll);
    // "Đặt nhắc hẹn tin nhắn" with the presets of `openedAt`, then "Chọn ngày giờ khác…".
    static OverlayDialog* reminder(QWidget* context, const QDateTime& openedAt,
        std::function<void(ReminderPreset::Kind)> onPreset, std::function<void()> onCustom);
    // A bounded calendar, then "Chọn" / "Hủy".
    static OverlayDialog* pickDate(QWidget* context, const QDate& initial, const QDate& first, const QDate& last,
        std::function<void(QDate)> onPicked);
    static OverlayDialog* pickTime(QWidget* context, const QTime& initial, std::function<void(QTime)> onPicked);
    // "Chuyển tiếp tin nhắn": the rooms, searched by folded name; "Gửi" runs `onSend` for one room.
    static OverlayDialog* forward(QWidget* context, std::vector<RoomInfo> rooms, std::function<void(RoomInfo)> onSend);
    // "Thu hồi tin nhắn?" / "Thu hồi tin nhắn (Admin)?"; "Thu hồi" runs `onConfirm`.
    static OverlayDialog* confirmRecall(QWidget* context, bool own, std::function<void()> onConfirm);
    // "Báo cáo tin nhắn vi phạm"; "Báo cáo" runs `onConfirm`.
    static OverlayDialog* confirmReport(QWidget* context, std::function<void()> onConfirm);
};

} // namespace zv
