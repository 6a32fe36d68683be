#include "features/chat_room/calls/room_calls.h"

#include "core/theme/app_colors.h"
#include "features/chat_media/media_ai_sheet_parts.h"
#include "features/chat_room/ai_tools/ai_tools_glyphs.h"
#include "features/chat_room/ai_tools/room_ai_views.h"
#include "features/calls/room_call_history_sheet.h"
#include "features/chat_room/message_list/chat_message_list_access.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

void handleCallButtonPressed(QWidget* context, bool isGroup, bool isPeerUnavailable, bool video,
                             const std::function<void()>& directCall, const std::function<void()>& groupCall)
{
    if (isPeerUnavailable) {
        if (context)
            SnackBarOverlay::show(context, video ? u"Không thể gọi video cho liên hệ không hoạt động."_s
                                                 : u"Không thể gọi cho liên hệ không hoạt động."_s);
        return;
    }
    if (isGroup) {
        if (groupCall)
            groupCall();
        return;
    }
    if (directCall)
        directCall();
}

RoomCalls::RoomCalls(Context context, std::shared_ptr<RoomCallServices> services, QObject* parent)
    : QObject(parent)
    , context_(std::move(context))
    , services_(std::move(services))
    , screen_(context_.screen)
{
}

void RoomCalls::handleCallButtonPressed(bool video)
{
    zv::handleCallButtonPressed(screen_, context_.isGroup(), context_.isPeerUnavailable(), video,
        [this, video] { startDirectCall(video); }, [this, video] { showGroupCallDialog(video); });
}

void RoomCalls::startDirectCall(bool video)
{
    if (!services_ || !screen_)
        return;
    DirectCallRequest request;
    request.roomId = context_.roomId();
    request.calleeUserId = context_.calleeUserId();
    request.peerName = context_.chatName();
    request.peerAvatar = context_.chatAvatar();
    request.video = video;
    services_->startDirectCall(screen_, request);
}

void RoomCalls::launchMeeting(const QString& displayName)
{
    if (!services_)
        return;
    const QUrl url = meetlink::meetUrl(services_->meetingHost(), context_.roomId(), displayName);
    if (!services_->openInBrowser(url))
        qWarning().noquote() << u"⚠️ [ChatDetail] could not open the meeting link of "_s + context_.roomId();
}

void RoomCalls::showGroupCallDialog(bool video)
{
    if (!services_ || !screen_)
        return;
    // Both fixed when the dialog opens.
    const QString displayName = services_->callerDisplayName(context_.roomId());
    const QString roomId = context_.roomId();
    const QString chatName = context_.chatName();
    const QString host = services_->meetingHost();
    const QString link = meetlink::invitationLink(host, roomId);

    QDialog* box = roomaiview::dialog(screen_, u"group_call_dialog"_s, 460);
    const AppThemeData theme = WidgetTheme::of(screen_);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    column->addWidget(roomaiview::titleRow(box, video ? aiglyph::videocam : aiglyph::call,
        video ? u"Cuộc gọi video nhóm"_s : u"Cuộc gọi thoại nhóm"_s, u"group_call_title"_s));
    QLabel* text = roomaiview::plainLabel(u"Cuộc họp trực tuyến dành cho nhóm \""_s + chatName
            + u"\" trên hệ thống QVR Meet bảo mật ("_s + host + u")."_s,
        box, WidgetTheme::font(QFont::Normal, 14), AppColors::textPrimary(theme));
    text->setObjectName(u"group_call_text"_s);
    column->addWidget(text);

    auto* linkBox = new QWidget(box);
    linkBox->setObjectName(u"group_call_link_box"_s);
    linkBox->setAutoFillBackground(true);
    QPalette boxPalette = linkBox->palette();
    boxPalette.setColor(QPalette::Window, theme.isDark() ? QColor(255, 255, 255, 18) : QColor(0xF1, 0xF5, 0xF9));
    linkBox->setPalette(boxPalette);
    auto* linkRow = new QHBoxLayout(linkBox);
    linkRow->setContentsMargins(12, 6, 6, 6);
    linkRow->setSpacing(8);
    auto* linkIcon = new QLabel(linkBox);
    linkIcon->setPixmap(glyphIcon(aiglyph::link, AppColors::primaryOf(theme), 18).pixmap(18, 18));
    linkRow->addWidget(linkIcon);
    auto* linkLabel = new ElidedLabel(link, linkBox);
    linkLabel->setObjectName(u"group_call_link"_s);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    linkLabel->setFont(mono);
    linkRow->addWidget(linkLabel, 1);
    QAbstractButton* copy = roomaiview::iconButton(linkBox, aiglyph::copy, u"Sao chép liên kết"_s, u"group_call_copy"_s);
    linkRow->addWidget(copy);
    column->addWidget(linkBox);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* close = mediaAiButton(box, u"Đóng"_s, u"group_call_close"_s, MediaAiButtonKind::text);
    QPushButton* post = mediaAiButton(box, u"Gửi link vào nhóm"_s, u"group_call_post"_s, MediaAiButtonKind::outlined);
    post->setIcon(glyphIcon(aiglyph::send, AppColors::primaryOf(theme), 18));
    QPushButton* join = mediaAiButton(box, u"Tham gia ngay"_s, u"group_call_join"_s, MediaAiButtonKind::filled);
    join->setIcon(glyphIcon(aiglyph::openInNew, Qt::white, 18));
    actions->addWidget(close);
    actions->addWidget(post);
    actions->addWidget(join);
    column->addLayout(actions);

    QPointer<RoomCalls> self(this);
    QPointer<QWidget> screen = screen_;
    connect(copy, &QAbstractButton::clicked, box, [link, screen] {
        QApplication::clipboard()->setText(link);
        if (screen)
            SnackBarOverlay::show(screen, u"Đã sao chép liên kết cuộc họp."_s);
    });
    connect(close, &QPushButton::clicked, box, &QDialog::reject);
    connect(join, &QPushButton::clicked, box, [box, self, displayName] {
        box->accept();
        if (self)
            self->launchMeeting(displayName);
    });
    connect(post, &QPushButton::clicked, box, [box, self, displayName, video, roomId, chatName, host] {
        box->accept();
        if (!self)
            return;
        if (self->context_.sendText)
            self->context_.sendText(roomId, meetlink::inviteMessage(host, video, roomId, chatName));
        self->launchMeeting(displayName);
    });
    box->open();
}

QCoro::Task<void> RoomCalls::confirmCallAgain(ProjectedCallHistory record)
{
    // A record whose invite is not loaded has no known kind (its inviter is unknown too): nothing to call again.
    if (record.roomId != context_.roomId() || !record.callerUserId || context_.isGroup() || !screen_)
        co_return;
    QPointer<RoomCalls> self(this);
    QDialog* box = roomaiview::dialog(screen_, u"call_again_dialog"_s, 360);
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    QString title = u"Gọi lại bằng thoại?"_s;
    if (record.isVideo.value_or(false))
        title = u"Gọi lại bằng video?"_s;
    const AppThemeData theme = WidgetTheme::of(screen_);
    QLabel* heading = roomaiview::plainLabel(title, box, WidgetTheme::font(QFont::Bold, 17), AppColors::textPrimary(theme));
    heading->setObjectName(u"call_again_title"_s);
    column->addWidget(heading);
    QLabel* text = roomaiview::plainLabel(u"Gọi cho "_s + context_.chatName() + u"?"_s, box,
        WidgetTheme::font(QFont::Normal, 14), AppColors::textPrimary(theme));
    text->setObjectName(u"call_again_text"_s);
    column->addWidget(text);
    QPushButton* again = roomaiview::cancelConfirmRow(box, u"Hủy"_s, u"call_again_cancel"_s, u"Gọi lại"_s,
        u"call_again_confirm"_s).second;
    connect(again, &QPushButton::clicked, box, &QDialog::accept);
    int answer = co_await roomaiview::run(box);
    if (answer != QDialog::Accepted || !self || !self->screen_)
        co_return;
    // The room is read anew: the screen may show another one by now.
    if (record.roomId != self->context_.roomId())
        co_return;
    self->handleCallButtonPressed(record.isVideo.value_or(false));
}

void RoomCalls::showCallHistory()
{
    if (!screen_)
        return;
    const QString roomId = context_.roomId();
    QPointer<RoomCalls> self(this);
    RoomCallHistorySheet::Actions actions;
    QPointer<RoomCallHistorySheet> sheetRef;
    auto sheetHolder = std::make_shared<QPointer<RoomCallHistorySheet>>();
    actions.callAgain = [self, sheetHolder](const ProjectedCallHistory& record) {
        if (*sheetHolder)
            (*sheetHolder)->sheet()->dismiss();
        if (self)
            self->confirmCallAgain(record);
    };
    auto loadMore = context_.loadMore;
    actions.loadOlder = [loadMore, roomId]() -> QCoro::Task<void> {
        if (loadMore)
            co_await loadMore(roomId);
    };
    RoomCallHistorySheet* sheet = RoomCallHistorySheet::show(screen_, std::move(actions));
    *sheetHolder = sheet;
    if (!context_.watchTimeline)
        return;
    // The sheet follows the timeline while it is open: older calls loaded through it and new ones from sync
    // appear in place.
    std::unique_ptr<ChatTimelineFeed> owned = context_.watchTimeline(roomId);
    if (!owned)
        return;
    ChatTimelineFeed* feed = owned.release();
    feed->setParent(sheet);
    auto redraw = [sheet, feed, roomId] {
        std::vector<ProjectedCallHistory> records;
        for (const TimelineMessage& message : feed->state().messages)
            if (message.callHistory && message.callHistory->roomId == roomId)
                records.push_back(*message.callHistory);
        sheet->setRecords(std::move(records), feed->state().hasMore);
    };
    connect(feed, &ChatTimelineFeed::changed, sheet, redraw);
    redraw();
}

} // namespace zv
