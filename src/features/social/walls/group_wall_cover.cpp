#include "features/social/walls/group_social_feed_screen.h"

#include "core/matrix/social_service/matrix_social_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/models/feed_list_model.h"
#include "features/social/notifications/social_notification_rules.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_sheet_widgets.h"
#include "features/social/widgets/feed_blocks.h"
#include "features/social/widgets/feed_pictures.h"
#include "features/social/widgets/feed_post_delegate.h"
#include "features/social/widgets/post_card_painter.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/first_frame.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// The wall's cover card and its composer card (or the announcement notice), filled afresh on every rebuild.

namespace zv {

namespace {

QLabel* chip(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* label = WidgetTheme::plainLabel(text, QFont::DemiBold, 11.5, color, parent);
    QColor fill = color;
    fill.setAlphaF(0.14);
    label->setStyleSheet(u"QLabel { background: rgba(%1,%2,%3,%4); border-radius: 10px; padding: 3px 9px; }"_s
                             .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
    label->setObjectName(u"wallChip"_s);
    return label;
}

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of sight at once; deleted once the event that rebuilt the card is done.
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}
} // namespace

void GroupSocialFeedScreen::fillCover(QWidget* cover)
{
    auto* column = static_cast<QVBoxLayout*>(cover->layout());
    clearLayout(column);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    const GroupWallTexts& texts = groupWallTexts(values_.isPage);

    // The banner: avatar, chips, name, the member and posting line.
    auto* banner = new QHBoxLayout;
    banner->setSpacing(14);
    auto* avatar = new VanuAvatar(64, cover);
    avatar->setAvatarUrl(values_.avatarUrl);
    avatar->setName(values_.wallName);
    banner->addWidget(avatar, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QString kind = values_.isPage ? u"📄 TRANG • "_s + socialpages::categoryLabel(values_.config.category)
                                        : u"👥 TƯỜNG DADU VU NHÓM"_s;
    chips->addWidget(chip(kind, primary, cover));
    const bool isPublic = values_.config.visibilityMode == u"PUBLIC"_s;
    chips->addWidget(chip(isPublic ? u"🌐 Công khai"_s : u"🔒 Nội bộ"_s,
                          isPublic ? QColor(0x10, 0xB9, 0x81) : QColor(0xF5, 0x9E, 0x0B), cover));
    chips->addStretch(1);
    lines->addLayout(chips);
    QLabel* name = WidgetTheme::plainLabel(values_.wallName, QFont::Bold, 20, AppColors::textPrimary(theme), cover);
    name->setObjectName(u"coverName"_s);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(name);
    const QString posting = values_.config.postingMode == u"ADMINS_ONLY"_s ? u"📢 Kênh thông báo (Admin/BTV đăng)"_s
                                                                             : u"💬 Cộng đồng mở"_s;
    lines->addWidget(WidgetTheme::plainLabel(u"%1 %2 • "_s.arg(values_.memberCount).arg(texts.memberWord) + posting,
                                             QFont::Normal, 13, AppColors::textSecondary(theme), cover));
    banner->addLayout(lines, 1);
    column->addLayout(banner);

    // The action row.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* actionsHost = new QWidget(cover);
    actionsHost->setObjectName(u"coverActions"_s);
    actionsHost->setLayout(actions);
    actions->setContentsMargins(0, 0, 0, 0);
    if (!values_.joined) {
        QPushButton* follow = wallActionButton(u"Theo dõi Trang"_s, true, actionsHost);
        connect(follow, &QPushButton::clicked, this, [this] { followFlow(this); });
        actions->addWidget(follow);
    } else if (values_.isPage && values_.ownLevel < 100) {
        QPushButton* leave = wallActionButton(u"Đang theo dõi"_s, false, actionsHost);
        connect(leave, &QPushButton::clicked, this, [this] { leaveFlow(this); });
        actions->addWidget(leave);
    }
    if (values_.canManage) {
        QPushButton* settings = wallActionButton(texts.settingsButton, false, actionsHost);
        connect(settings, &QPushButton::clicked, this, &GroupSocialFeedScreen::showWallSettingsSheet);
        actions->addWidget(settings);
        QPushButton* invite = wallActionButton(u"Mời thành viên"_s, false, actionsHost);
        connect(invite, &QPushButton::clicked, this, &GroupSocialFeedScreen::showInviteMembersSheet);
        actions->addWidget(invite);
    }
    if (values_.description.isEmpty()) {
        QPushButton* about = wallActionButton(u"Giới thiệu"_s, false, actionsHost);
        connect(about, &QPushButton::clicked, this, &GroupSocialFeedScreen::showWallAboutDetailsSheet);
        actions->addWidget(about);
    }
    actions->addStretch(1);
    column->addWidget(actionsHost);

    if (!values_.description.isEmpty()) {
        auto* box = new QPushButton(cover);
        box->setObjectName(u"descriptionBox"_s);
        box->setCursor(Qt::PointingHandCursor);
        box->setFlat(true);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 10, 12, 10);
        boxColumn->setSpacing(4);
        QLabel* text = WidgetTheme::plainLabel(groupWallDescriptionLine(values_.description), QFont::Normal, 13,
                                               AppColors::textPrimary(theme), box);
        text->setObjectName(u"descriptionText"_s);
        text->setWordWrap(true);
        text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2 + 2);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        QLabel* more = WidgetTheme::plainLabel(u"Xem chi tiết"_s, QFont::DemiBold, 12.5, primary, box);
        more->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Inside a button with a style sheet the palette is not read: the colours go in the labels' sheets.
        more->setStyleSheet(u"color: %1; background: transparent;"_s.arg(primary.name()));
        text->setStyleSheet(u"color: %1; background: transparent;"_s.arg(AppColors::textPrimary(theme).name()));
        boxColumn->addWidget(text);
        boxColumn->addWidget(more);
        QColor fill = AppColors::textPrimary(theme);
        fill.setAlphaF(0.04);
        box->setStyleSheet(u"QPushButton#descriptionBox { background: rgba(%1,%2,%3,%4); border-radius: 12px; border: none; text-align: left; }"_s
                               .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
        box->setMinimumHeight(boxColumn->sizeHint().height());
        connect(box, &QPushButton::clicked, this, &GroupSocialFeedScreen::showWallAboutDetailsSheet);
        column->addWidget(box);
    }

    if (!values_.members.empty()) {
        auto* head = new QHBoxLayout;
        QLabel* heading = WidgetTheme::plainLabel(groupWallMembersHeading(values_.isPage, int(values_.members.size())),
                                                  QFont::DemiBold, 13, AppColors::textPrimary(theme), cover);
        heading->setObjectName(u"membersHeading"_s);
        head->addWidget(heading, 1);
        const QString linkText = values_.canManage ? u"Quản lý & Phân quyền (%1)"_s.arg(values_.members.size())
                                                   : u"Xem tất cả (%1)"_s.arg(values_.members.size());
        auto* link = new QPushButton(buttonText(linkText), cover);
        link->setObjectName(u"membersLink"_s);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(WidgetTheme::font(QFont::DemiBold, 12.5));
        link->setStyleSheet(u"QPushButton { color: %1; border: none; background: transparent; }"_s.arg(primary.name()));
        connect(link, &QPushButton::clicked, this, &GroupSocialFeedScreen::showAllGroupMembersSheet);
        head->addWidget(link);
        column->addLayout(head);

        auto* strip = new QScrollArea(cover);
        strip->setObjectName(u"membersStrip"_s);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidgetResizable(true);
        strip->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
        WidgetTheme::useThinScrollBar(strip->horizontalScrollBar());
        auto* row = new QWidget(strip);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        const int shown = std::min<int>(kMembersInStrip, int(values_.members.size()));
        for (int i = 0; i < shown; ++i) {
            const MatrixProfile& member = values_.members[size_t(i)];
            auto* cell = new QPushButton(row);
            cell->setObjectName(u"stripMember"_s);
            cell->setFlat(true);
            cell->setCursor(Qt::PointingHandCursor);
            cell->setFixedSize(68, 78);
            cell->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
            auto* cellColumn = new QVBoxLayout(cell);
            cellColumn->setContentsMargins(0, 0, 0, 0);
            cellColumn->setSpacing(4);
            const QString memberName = DisplayNameSanitizer::cleanMatrixId(
                member.displayName && !member.displayName->trimmed().isEmpty() ? *member.displayName : member.userId);
            auto* face = new VanuAvatar(44, cell);
            face->setAvatarUrl(member.avatarUrl);
            face->setName(memberName);
            face->setAttribute(Qt::WA_TransparentForMouseEvents);
            QLabel* label = WidgetTheme::plainLabel(QFontMetrics(WidgetTheme::font(QFont::Normal, 11.5))
                                                        .elidedText(memberName, Qt::ElideRight, 66),
                                                    QFont::Normal, 11.5, AppColors::textPrimary(theme), cell);
            label->setAlignment(Qt::AlignHCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            label->setAccessibleName(memberName);
            cell->setAccessibleName(memberName);
            cellColumn->addWidget(face, 0, Qt::AlignHCenter);
            cellColumn->addWidget(label);
            const QString userId = member.userId;
            connect(cell, &QPushButton::clicked, this, [this, userId] { services_->openProfile(this, userId); });
            rowLayout->addWidget(cell);
        }
        rowLayout->addStretch(1);
        strip->setWidget(row);
        strip->setFixedHeight(96);
        column->addWidget(strip);
    }
}

void GroupSocialFeedScreen::fillComposer(QWidget* composer)
{
    auto* column = static_cast<QVBoxLayout*>(composer->layout());
    clearLayout(column);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    composer->setProperty("notice", !values_.canPost);
    if (!values_.canPost) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(composer);
        icon->setPixmap(glyphIcon(u"campaign"_s, QColor(0xF5, 0x9E, 0x0B), 26).pixmap(QSize(26, 26), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        QLabel* text = WidgetTheme::plainLabel(
            u"Chế độ Kênh thông báo: Chỉ Quản trị viên (👑) và Biên tập viên (🛡️) được đăng bài mới. Bạn có thể xem, "
            u"thả cảm xúc và bình luận."_s,
            QFont::Normal, 13, AppColors::textPrimary(theme), composer);
        text->setObjectName(u"wallNotice"_s);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
        return;
    }
    const GroupWallTexts& texts = groupWallTexts(values_.isPage);
    const bool composerOpen = services_->can(u"CreatePostScreen"_s);
    MatrixSocialService& service = social();
    matrix::Client* client = service.client();
    const QString ownId = client && client->isLogged() ? client->userId() : QString();
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* own = new VanuAvatar(40, composer);
    own->setAvatarUrl(ownId.isEmpty() ? std::nullopt : service.getCachedAvatarUrl(ownId));
    const std::optional<QString> ownName = ownId.isEmpty() ? std::nullopt : service.getCachedDisplayName(ownId);
    own->setName(ownName ? *ownName : DisplayNameSanitizer::cleanMatrixId(ownId, u"Tôi"_s));
    own->setCursor(Qt::PointingHandCursor);
    own->installEventFilter(this);
    own->setObjectName(u"composerAvatar"_s);
    top->addWidget(own);
    auto* prompt = new QPushButton(composer);
    prompt->setObjectName(u"composerPrompt"_s);
    prompt->setCursor(Qt::PointingHandCursor);
    prompt->setText(texts.composerPrompt);
    prompt->setFont(WidgetTheme::font(QFont::Normal, 13.5));
    QColor fill = AppColors::textPrimary(theme);
    fill.setAlphaF(0.05);
    prompt->setStyleSheet(u"QPushButton { text-align: left; background: rgba(%1,%2,%3,%4); color: %5; border: none; border-radius: 20px; padding: 10px 14px; }"_s
                              .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF())
                              .arg(AppColors::textSecondary(theme).name()));
    prompt->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    prompt->setEnabled(composerOpen);
    connect(prompt, &QPushButton::clicked, this, [this] { openComposer({}); });
    top->addWidget(prompt, 1);
    QPushButton* post = wallActionButton(u"Đăng bài"_s, true, composer);
    post->setEnabled(composerOpen);
    connect(post, &QPushButton::clicked, this, [this] { openComposer({}); });
    top->addWidget(post);
    column->addLayout(top);
    auto* line = new QWidget(composer);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
    column->addWidget(line);
    // The quick-post chips, each opening the composer with its first tool.
    struct Quick { const char16_t* icon; QColor color; const char16_t* label; const char16_t* action; };
    const Quick quick[] = {
        {u"image", QColor(0x10, 0xB9, 0x81), u"Ảnh", u"photo"},
        {u"videocam", QColor(0xEF, 0x44, 0x44), u"Video / Clip", u"video"},
        {u"description", QColor(0x3B, 0x82, 0xF6), u"Tài liệu", u"file"},
        {u"poll", QColor(0xF5, 0x9E, 0x0B), u"Khảo sát", u"poll"},
        {u"alternate_email", QColor(0x8B, 0x5C, 0xF6), u"Gắn thẻ (@)", u"tag"},
        {u"mood", QColor(0xF5, 0x9E, 0x0B), u"Cảm xúc", u"feeling"},
        {u"auto_awesome", primary, u"AI Viết bài", u"ai"},
    };
    auto* strip = new QScrollArea(composer);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    strip->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    WidgetTheme::useThinScrollBar(strip->horizontalScrollBar());
    auto* chipsRow = new QWidget(strip);
    auto* chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (const Quick& entry : quick) {
        auto* button = new QToolButton(chipsRow);
        button->setObjectName(u"quickChip"_s);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(glyphIcon(QString::fromUtf16(entry.icon), entry.color, 18));
        button->setText(QString::fromUtf16(entry.label));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(QFont::Medium, 12.5));
        button->setEnabled(composerOpen);
        const QString action = QString::fromUtf16(entry.action);
        connect(button, &QToolButton::clicked, this, [this, action] { openComposer(action); });
        chips->addWidget(button);
    }
    chips->addStretch(1);
    strip->setWidget(chipsRow);
    strip->setFixedHeight(44);
    column->addWidget(strip);
}

} // namespace zv
