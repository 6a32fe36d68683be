#include "features/social/walls/social_directory.h"

#include "core/matrix/social/social_ids.h"
#include "core/theme/app_colors.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_notifier.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/group_wall_sheets.h"
#include "features/social/walls/social_row_list.h"
#include "features/social/walls/social_sheet_widgets.h"
#include "platform/matrix/client/client.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/toggle_switch.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A card of a strip: avatar, name and up to two lines under it.
QPushButton* stripCard(const QString& name, const std::optional<QString>& avatarUrl, const QStringList& lines,
                       QWidget* parent, const QString& glyph = {})
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* card = new QPushButton(parent);
    card->setObjectName(u"stripCard"_s);
    card->setAccessibleName(name);
    card->setCursor(Qt::PointingHandCursor);
    card->setFixedSize(150, 150);
    card->setStyleSheet(u"QPushButton#stripCard { background: %1; border: 1px solid %2; border-radius: 14px; }"_s
                            .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 12, 10, 10);
    column->setSpacing(4);
    if (glyph.isEmpty()) {
        auto* avatar = new VanuAvatar(48, card);
        avatar->setAvatarUrl(avatarUrl);
        avatar->setName(name);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
    } else {
        auto* icon = new QLabel(card);
        icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 40).pixmap(QSize(40, 40), card->devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedHeight(48);
        column->addWidget(icon);
    }
    const QFont nameFont = WidgetTheme::font(QFont::Bold, 13);
    QLabel* title = WidgetTheme::plainLabel(QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, 128), QFont::Bold,
                                            13, AppColors::textPrimary(theme), card);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    for (const QString& line : lines) {
        const QFont lineFont = WidgetTheme::font(QFont::Normal, 11);
        QLabel* label = WidgetTheme::plainLabel(QFontMetrics(lineFont).elidedText(line, Qt::ElideRight, 128),
                                                QFont::Normal, 11, AppColors::textSecondary(theme), card);
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    for (QWidget* child : card->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

QWidget* stripFrame(QWidget* owner, QLabel*& header, QPushButton*& headerButton, QHBoxLayout*& cards,
                    const QString& glyph, const QString& buttonLabel)
{
    const AppThemeData theme = WidgetTheme::of(owner);
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(owner);
    icon->setPixmap(glyphIcon(glyph, AppColors::primaryOf(theme), 20).pixmap(QSize(20, 20), owner->devicePixelRatioF()));
    head->addWidget(icon);
    header = WidgetTheme::plainLabel(QString(), QFont::Bold, 14, AppColors::textPrimary(theme), owner);
    head->addWidget(header, 1);
    headerButton = textButton(buttonLabel, owner);
    head->addWidget(headerButton);
    column->addLayout(head);
    auto* scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(162);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    WidgetTheme::useThinScrollBar(scroll->horizontalScrollBar());
    auto* row = new QWidget(scroll);
    cards = new QHBoxLayout(row);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    scroll->setWidget(row);
    column->addWidget(scroll);
    return owner;
}

void clearCards(QHBoxLayout* cards)
{
    while (QLayoutItem* item = cards->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// -- the strips --

SocialPagesStrip::SocialPagesStrip(std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , source_(std::move(source))
{
    setObjectName(u"SocialPagesStrip"_s);
    QPushButton* explore = nullptr;
    stripFrame(this, header_, explore, cards_, u"flag"_s, u"Khám phá / Tạo mới"_s);
    connect(explore, &QPushButton::clicked, this,
            [this] { SocialDirectorySheet::open(window(), services_, source_, 1); });
    if (services_->providers)
        services_->providers->listen(feedProvider, this, [this] { reload(); });
    reload();
}

void SocialPagesStrip::reload()
{
    clearCards(cards_);
    const std::vector<socialpages::SocialPageSummary> pages = source_->joinedPages({});
    header_->setText(u"Trang thông tin & Fanpage (%1)"_s.arg(pages.size()));
    QPushButton* create = stripCard(u"Tạo Trang mới"_s, std::nullopt, {u"Công ty / Cộng đồng"_s}, this, u"add_circle"_s);
    create->setObjectName(u"createPageCard"_s);
    create->setStyleSheet(create->styleSheet().replace(u"#stripCard"_s, u"#createPageCard"_s));
    connect(create, &QPushButton::clicked, this, [this] { CreateSocialPageSheet::open(window(), services_, source_); });
    create_ = create;
    cards_->addWidget(create);
    for (const socialpages::SocialPageSummary& page : pages) {
        QPushButton* card = stripCard(page.name, page.avatarUrl,
            {socialpages::categoryLabel(page.config.category), u"%1 người theo dõi"_s.arg(page.memberCount)}, this);
        const QString roomId = page.roomId;
        const QString name = page.name;
        const std::optional<QString> avatar = page.avatarUrl;
        connect(card, &QPushButton::clicked, this,
                [this, roomId, name, avatar] { services_->openWall(this, roomId, name, avatar); });
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
}

QString SocialPagesStrip::headerText() const
{
    return header_->text();
}

QStringList SocialPagesStrip::cardNames() const
{
    QStringList names;
    for (int i = 0; i < cards_->count(); ++i)
        if (QWidget* widget = cards_->itemAt(i)->widget(); widget && widget != create_)
            names << widget->accessibleName();
    return names;
}

JoinedGroupsStrip::JoinedGroupsStrip(std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , source_(std::move(source))
{
    setObjectName(u"JoinedGroupsStrip"_s);
    QPushButton* all = nullptr;
    stripFrame(this, header_, all, cards_, u"groups"_s, u"Xem tất cả"_s);
    connect(all, &QPushButton::clicked, this, [this] { SocialDirectorySheet::open(window(), services_, source_, 2); });
    if (services_->providers)
        services_->providers->listen(feedProvider, this, [this] { reload(); });
    reload();
}

void JoinedGroupsStrip::reload()
{
    clearCards(cards_);
    const std::vector<RoomInfo> groups = source_->joinedGroups({});
    hasGroups_ = !groups.empty();
    header_->setText(u"Truy cập nhanh Tường nhóm (%1)"_s.arg(groups.size()));
    for (const RoomInfo& room : groups) {
        QPushButton* card = stripCard(room.name, room.avatarUrl,
            {u"%1 thành viên"_s.arg(room.memberCount.value_or(0))}, this);
        const QString roomId = room.roomId;
        const QString name = room.name;
        const std::optional<QString> avatar = room.avatarUrl;
        connect(card, &QPushButton::clicked, this,
                [this, roomId, name, avatar] { services_->openWall(this, roomId, name, avatar); });
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
    // Without group rooms the strip is not shown at all.
    setMaximumHeight(hasGroups_ ? QWIDGETSIZE_MAX : 0);
    setVisible(hasGroups_);
}

QString JoinedGroupsStrip::headerText() const
{
    return hasGroups_ ? header_->text() : QString();
}

QStringList JoinedGroupsStrip::cardNames() const
{
    QStringList names;
    for (int i = 0; i < cards_->count(); ++i)
        if (QWidget* widget = cards_->itemAt(i)->widget())
            names << widget->accessibleName();
    return names;
}

} // namespace zv
