#include "features/social/walls/group_wall_sheets.h"

#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/theme/app_colors.h"
#include "features/social/walls/group_social_feed_screen.h"
#include "features/social/walls/group_wall_rules.h"
#include "features/social/walls/social_row_list.h"
#include "features/social/walls/social_sheet_widgets.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/busy_spinner.h"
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
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kWallSnackMs = 4000;

QString memberName(const MatrixProfile& member, const QString& fallback)
{
    return socialPersonName(member, fallback);
}

QColor sheetColor(QWidget* context)
{
    return AppColors::surface(WidgetTheme::of(context));
}

} // namespace


QLabel* sheetTitle(const QString& text, QWidget* parent)
{
    QLabel* title = WidgetTheme::plainLabel(text, QFont::Bold, 16, AppColors::textPrimary(WidgetTheme::of(parent)), parent);
    title->setObjectName(u"sheetTitle"_s);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return title;
}

QToolButton* closeButton(DraggableSheet* sheet, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(u"close"_s, AppColors::textPrimary(WidgetTheme::of(parent)), 22));
    button->setToolTip(u"Đóng"_s);
    button->setAccessibleName(u"Đóng"_s);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, sheet, &DraggableSheet::dismiss);
    return button;
}

QLineEdit* makeSearchField(const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(u"sheetSearch"_s);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->setFont(WidgetTheme::font(QFont::Normal, 14));
    const AppThemeData theme = WidgetTheme::of(parent);
    field->setStyleSheet(u"QLineEdit { border: 1px solid %1; border-radius: 18px; padding: 7px 14px; background: transparent; color: %2; }"_s
                             .arg(AppColors::border(theme).name(), AppColors::textPrimary(theme).name()));
    return field;
}

QPushButton* textButton(const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    button->setStyleSheet(u"QPushButton { color: %1; border: none; background: transparent; padding: 4px 8px; }"_s
                              .arg(AppColors::primaryOf(WidgetTheme::of(parent)).name()));
    return button;
}

QPushButton* wideButton(const QString& label, const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::Bold, 14));
    button->setIcon(glyphIcon(icon, Qt::white, 18));
    button->setMinimumHeight(44);
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(parent));
    button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"
                          u"QPushButton:disabled { background: %2; }"_s
                              .arg(primary.name(), primary.lighter(150).name()));
    return button;
}

QLabel* centredNote(QWidget* parent)
{
    QLabel* label = WidgetTheme::plainLabel(QString(), QFont::Normal, 13.5,
                                            AppColors::textSecondary(WidgetTheme::of(parent)), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setObjectName(u"sheetEmpty"_s);
    return label;
}

QString buttonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_s);
}

QString shownText(const QString& buttonLabel)
{
    QString text = buttonLabel;
    return text.replace(u"&&"_s, u"&"_s);
}

ToggleSwitch* themedSwitch(QWidget* parent)
{
    auto* toggle = new ToggleSwitch(parent);
    toggle->setCheckable(true);
    const AppThemeData theme = WidgetTheme::of(parent);
    toggle->setColors(AppColors::primaryOf(theme), AppColors::textSecondary(theme), AppColors::border(theme));
    return toggle;
}

DraggableSheet* openSocialSheet(QWidget* context, double initial, double min, double max)
{
    auto* sheet = new DraggableSheet(context, DraggableSheetSize{initial, min, max}, sheetColor(context));
    return sheet;
}

QString socialErrorText(const std::exception& error)
{
    // Snack bars name the code bare: "SocialDeletionException(forbidden): <message>".
    if (const auto* social = dynamic_cast<const SocialDeletionException*>(&error)) {
        QString code = toString(social->code());
        code = code.mid(code.lastIndexOf(u'.') + 1);
        return u"SocialDeletionException("_s + code + u"): "_s + social->message();
    }
    QString text = QString::fromUtf8(error.what());
    if (text.startsWith(u"Exception: "_s))
        text = text.mid(11);
    return text;
}

// -- members --

GroupMembersSheet* GroupMembersSheet::open(GroupSocialFeedScreen* wall, const QString& wallName,
    std::vector<MatrixProfile> members, bool isPage)
{
    DraggableSheet* sheet = openSocialSheet(wall, 0.75, 0.45, 0.92);
    auto* content = new GroupMembersSheet(wall, wallName, std::move(members), isPage, sheet);
    sheet->setContent(content);
    return content;
}

GroupMembersSheet::GroupMembersSheet(GroupSocialFeedScreen* wall, const QString& wallName,
    std::vector<MatrixProfile> members, bool isPage, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , wall_(wall)
    , sheet_(sheet)
    , wallName_(wallName)
    , members_(std::move(members))
    , isPage_(isPage)
{
    setObjectName(u"GroupMembersSheet"_s);
    MatrixSocialService& social = wall->services()->service();
    const QString roomId = wall->arguments().groupId;
    matrix::Client* client = social.client();
    ownId_ = client && client->isLogged() ? client->userId() : QString();
    const int level = social.getMyPowerLevelInRoom(roomId);
    owner_ = level >= 100;
    manager_ = level >= 50;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    title_ = sheetTitle((isPage_ ? u"Thành viên & Ban biên tập ("_s : u"Thành viên nhóm ("_s) + wallName_ + u" • "_s
                            + QString::number(members_.size()) + u')', this);
    header->addWidget(title_, 1);
    if (manager_) {
        QPushButton* more = textButton(u"Mời thêm"_s, this);
        connect(more, &QPushButton::clicked, this, [this] {
            QPointer<GroupSocialFeedScreen> target = wall_;
            const QString name = wallName_;
            const std::vector<MatrixProfile> members = members_;
            sheet_->dismiss();
            if (target)
                GroupInviteSheet::open(target, name, members);
        });
        inviteMore_ = more;
        header->addWidget(more);
    }
    header->addWidget(closeButton(sheet_, this));
    column->addLayout(header);
    search_ = makeSearchField(u"Tìm thành viên..."_s, this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(search_);
    auto* body = new QWidget(this);
    auto* stack = new QStackedLayout(body);
    model_ = new SocialRowModel(this);
    list_ = createSocialRowList(*model_, delegate_, body);
    empty_ = centredNote(body);
    empty_->setText(u"Không tìm thấy thành viên phù hợp"_s);
    stack->addWidget(list_);
    stack->addWidget(empty_);
    column->addWidget(body, 1);
    connect(delegate_, &SocialRowDelegate::clicked, this,
            [this](const QString& userId, SocialRowDelegate::Part part, QPoint global) {
                if (part == SocialRowDelegate::Part::menu) {
                    auto* menu = new QMenu(this);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->addAction(roleEntryFor(userId), this, [this, userId] { chooseRole(userId); });
                    menu->popup(global);
                    return;
                }
                // The row and its "Tường cá nhân" button open the member's profile.
                QPointer<GroupSocialFeedScreen> target = wall_;
                sheet_->dismiss();
                if (target)
                    target->services()->openProfile(target, userId);
            });
    rebuild();
}

QString GroupMembersSheet::title() const
{
    return title_->text();
}

QString GroupMembersSheet::emptyText() const
{
    return model_->rowCount() == 0 ? empty_->text() : QString();
}

QString GroupMembersSheet::rowName(const MatrixProfile& member) const
{
    return memberName(member, u"Thành viên"_s);
}

void GroupMembersSheet::rebuild()
{
    if (!wall_)
        return;
    MatrixSocialService& social = wall_->services()->service();
    const QString roomId = wall_->arguments().groupId;
    std::vector<SocialRow> rows;
    for (const MatrixProfile& member : filterSocialPeople(members_, search_->text())) {
        const int level = social.getUserPowerLevelInRoom(roomId, member.userId);
        SocialRow row;
        row.key = member.userId;
        row.avatarUrl = member.avatarUrl;
        row.avatarName = rowName(member);
        row.title = rowName(member) + (member.userId == ownId_ ? u" (Bạn)"_s : QString());
        if (const std::optional<SocialRoleBadge> badge = socialRoleBadge(level, isPage_)) {
            row.badge = badge->label;
            row.badgeColor = badge->color;
        }
        row.subtitle = member.userId;
        row.menu = owner_ && member.userId != ownId_ && level < 100;
        // The profile's button only where the application can show a profile.
        if (wall_->services()->can(u"SocialProfileScreen"_s))
            row.button = u"Tường cá nhân"_s;
        rows.push_back(std::move(row));
    }
    model_->set(std::move(rows));
    static_cast<QStackedLayout*>(list_->parentWidget()->layout())->setCurrentWidget(model_->rowCount() ? static_cast<QWidget*>(list_) : empty_);
}

QString GroupMembersSheet::roleEntryFor(const QString& userId) const
{
    if (!wall_)
        return {};
    const int level = wall_->services()->service().getUserPowerLevelInRoom(wall_->arguments().groupId, userId);
    return level < 50 ? u"🛡️ Cấp quyền Biên tập viên / Phó nhóm (Được đăng bài)"_s
                      : u"Gỡ quyền Biên tập viên / Phó nhóm"_s;
}

QCoro::Task<void> GroupMembersSheet::chooseRole(QString userId)
{
    QPointer<GroupMembersSheet> self = this;
    QPointer<GroupSocialFeedScreen> wall = wall_;
    if (!wall)
        co_return;
    MatrixSocialService* social = &wall->services()->service();
    const QString roomId = wall->arguments().groupId;
    const int newLevel = social->getUserPowerLevelInRoom(roomId, userId) < 50 ? 50 : 0;
    QString name = userId;
    for (const MatrixProfile& member : members_)
        if (member.userId == userId)
            name = rowName(member);
    QString failure;
    try {
        auto setting = social->setMemberSocialRole(newLevel, roomId, userId);
        co_await std::move(setting);
    } catch (const std::exception& error) {
        failure = socialErrorText(error);
    }
    if (self && failure.isEmpty())
        self->rebuild();
    if (!wall)
        co_return;
    if (!failure.isEmpty())
        SnackBarOverlay::show(wall, u"Lỗi phân quyền: "_s + failure, kWallSnackMs);
    else if (newLevel == 0)
        SnackBarOverlay::show(wall, u"Đã chuyển "_s + name + u" về quyền Thành viên thường"_s, kWallSnackMs);
    else
        SnackBarOverlay::show(wall, u"Đã cấp quyền Biên tập viên / Phó nhóm cho "_s + name, kWallSnackMs);
}

// -- invitations --

GroupInviteSheet* GroupInviteSheet::open(GroupSocialFeedScreen* wall, const QString& wallName,
    const std::vector<MatrixProfile>& members)
{
    DraggableSheet* sheet = openSocialSheet(wall, 0.75, 0.45, 0.92);
    auto* content = new GroupInviteSheet(wall, wallName, members, sheet);
    sheet->setContent(content);
    return content;
}

GroupInviteSheet::GroupInviteSheet(GroupSocialFeedScreen* wall, const QString& wallName,
    const std::vector<MatrixProfile>& members, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , wall_(wall)
    , sheet_(sheet)
{
    setObjectName(u"GroupInviteSheet"_s);
    MatrixSocialService& social = wall->services()->service();
    matrix::Client* client = social.client();
    const QString ownId = client && client->isLogged() ? client->userId() : QString();
    QSet<QString> memberIds;
    for (const MatrixProfile& member : members)
        memberIds.insert(member.userId);
    for (MatrixProfile& person : social.getKnownColleagues())
        if (!memberIds.contains(person.userId) && person.userId != ownId)
            candidates_.push_back(std::move(person));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(sheetTitle(u"Mời đồng nghiệp vào \""_s + wallName + u'"', this), 1);
    header->addWidget(closeButton(sheet_, this));
    column->addLayout(header);
    search_ = makeSearchField(u"Tìm tên đồng nghiệp hoặc @id..."_s, this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    column->addWidget(search_);
    auto* body = new QWidget(this);
    auto* stack = new QStackedLayout(body);
    model_ = new SocialRowModel(this);
    list_ = createSocialRowList(*model_, delegate_, body);
    empty_ = centredNote(body);
    empty_->setText(u"Tất cả đồng nghiệp trong danh bạ đã ở trong trang/nhóm này"_s);
    stack->addWidget(list_);
    stack->addWidget(empty_);
    column->addWidget(body, 1);
    connect(delegate_, &SocialRowDelegate::clicked, this,
            [this](const QString& userId, SocialRowDelegate::Part, QPoint) { toggle(userId); });
    send_ = wideButton(QString(), u"send"_s, this);
    send_->setObjectName(u"inviteSend"_s);
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    column->addWidget(send_);
    rebuild();
}

QString GroupInviteSheet::emptyText() const
{
    return model_->rowCount() == 0 ? empty_->text() : QString();
}

void GroupInviteSheet::toggle(const QString& userId)
{
    if (selection_.contains(userId))
        selection_.removeAll(userId);
    else
        selection_.append(userId);
    rebuild();
}

void GroupInviteSheet::rebuild()
{
    std::vector<SocialRow> rows;
    for (const MatrixProfile& person : filterSocialPeople(candidates_, search_->text())) {
        SocialRow row;
        row.key = person.userId;
        row.avatarUrl = person.avatarUrl;
        row.avatarName = memberName(person, u"Đồng nghiệp"_s);
        row.title = row.avatarName;
        row.subtitle = person.userId;
        row.checked = selection_.contains(person.userId);
        rows.push_back(std::move(row));
    }
    model_->set(std::move(rows));
    static_cast<QStackedLayout*>(list_->parentWidget()->layout())
        ->setCurrentWidget(model_->rowCount() ? static_cast<QWidget*>(list_) : empty_);
    send_->setText(selection_.isEmpty() ? u"Chọn đồng nghiệp để mời"_s
                                        : u"Mời %1 đồng nghiệp"_s.arg(selection_.size()));
    send_->setEnabled(!selection_.isEmpty() && !sending_);
    send_->setIcon(sending_ ? QIcon() : glyphIcon(u"send"_s, Qt::white, 18));
}

QCoro::Task<void> GroupInviteSheet::send()
{
    if (sending_ || selection_.isEmpty() || !wall_)
        co_return;
    QPointer<GroupInviteSheet> self = this;
    QPointer<GroupSocialFeedScreen> wall = wall_;
    QPointer<DraggableSheet> sheet = sheet_;
    sending_ = true;
    rebuild();
    MatrixSocialService* social = &wall->services()->service();
    const QString roomId = wall->arguments().groupId;
    const QStringList ids = selection_;
    try {
        auto inviting = social->inviteMembersToSocialRoom(roomId, ids);
        const int sent = co_await std::move(inviting);
        if (sheet && !sheet->isDismissed())
            sheet->dismiss();
        if (wall) {
            SnackBarOverlay::show(wall, u"Đã gửi lời mời tới %1 đồng nghiệp!"_s.arg(sent), kWallSnackMs);
            auto refreshing = wall->refreshGroupWall();
            co_await std::move(refreshing);
        }
    } catch (...) {
        if (self) {
            self->sending_ = false;
            self->rebuild();
        }
        throw;
    }
    if (self) {
        self->sending_ = false;
        self->rebuild();
    }
}

// -- about --

WallAboutSheet* WallAboutSheet::open(GroupSocialFeedScreen* wall, bool canManage, const GroupWallValues& values)
{
    DraggableSheet* sheet = openSocialSheet(wall, 0.72, 0.45, 0.92);
    auto* content = new WallAboutSheet(wall, canManage, values, sheet);
    sheet->setContent(content);
    return content;
}

WallAboutSheet::WallAboutSheet(GroupSocialFeedScreen* wall, bool canManage, const GroupWallValues& values,
    DraggableSheet* sheet)
    : QWidget(sheet->content())
    , wall_(wall)
    , sheet_(sheet)
{
    setObjectName(u"WallAboutSheet"_s);
    const AppThemeData theme = WidgetTheme::of(wall);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const bool page = values.isPage;
    const QString category = socialpages::categoryLabel(values.config.category);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(18, 4, 18, 18);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* avatar = new VanuAvatar(44, inner);
    avatar->setAvatarUrl(values.avatarUrl);
    avatar->setName(values.wallName);
    header->addWidget(avatar);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(sheetTitle(values.wallName, inner));
    titles->addWidget(WidgetTheme::plainLabel(page ? u"Giới thiệu Trang • "_s + category
                                                   : u"Giới thiệu Tường Dadu vu Nhóm"_s,
                                              QFont::Normal, 12.5, muted, inner));
    header->addLayout(titles, 1);
    if (canManage) {
        QPushButton* edit = textButton(u"Sửa"_s, inner);
        edit->setIcon(glyphIcon(u"edit"_s, AppColors::primaryOf(theme), 16));
        connect(edit, &QPushButton::clicked, this, [this] {
            QPointer<GroupSocialFeedScreen> target = wall_;
            sheet_->dismiss();
            if (target)
                target->showWallSettingsSheet();
        });
        edit_ = edit;
        header->addWidget(edit);
    }
    header->addWidget(closeButton(sheet_, inner));
    column->addLayout(header);

    column->addWidget(WidgetTheme::plainLabel(u"Mô tả & Giới thiệu chi tiết"_s, QFont::Bold, 14, text, inner));
    const QString about = groupWallAboutText(values.description);
    placeholder_ = about.isEmpty();
    QLabel* description = WidgetTheme::plainLabel(
        placeholder_ ? (page ? u"Trang này chưa cập nhật phần mô tả giới thiệu."_s
                             : u"Nhóm này chưa cập nhật phần mô tả giới thiệu."_s)
                     : about,
        QFont::Normal, 13.5, placeholder_ ? muted : text, inner);
    description->setObjectName(u"aboutDescription"_s);
    description->setWordWrap(true);
    if (placeholder_) {
        QFont italic = description->font();
        italic.setItalic(true);
        description->setFont(italic);
    } else {
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    column->addWidget(description);

    column->addWidget(WidgetTheme::plainLabel(u"Thông tin & Chế độ hoạt động"_s, QFont::Bold, 14, text, inner));
    const auto infoRow = [&](const QString& title, const QString& value) {
        auto* row = new QVBoxLayout;
        row->setSpacing(2);
        QLabel* head = WidgetTheme::plainLabel(title, QFont::DemiBold, 12.5, muted, inner);
        head->setObjectName(u"aboutRowTitle"_s);
        QLabel* body = WidgetTheme::plainLabel(value, QFont::Normal, 13.5, text, inner);
        body->setObjectName(u"aboutRowValue"_s);
        body->setWordWrap(true);
        row->addWidget(head);
        row->addWidget(body);
        column->addLayout(row);
    };
    infoRow(u"Loại hình không gian"_s, page ? u"Trang thông tin độc lập ("_s + category + u')'
                                             : u"Tường Dadu vu gắn liền với Nhóm Chat"_s);
    infoRow(u"Phạm vi hiển thị"_s, values.config.visibilityMode == u"PUBLIC"_s
                                       ? u"🌐 Công khai (Mọi thành viên công ty có thể tìm & xem)"_s
                                       : u"🔒 Nội bộ (Chỉ thành viên được mời mới xem được)"_s);
    infoRow(u"Quyền đăng bài viết"_s, values.config.postingMode == u"ADMINS_ONLY"_s
                                          ? u"📢 Kênh thông báo (Chỉ Quản trị viên & Biên tập viên được đăng)"_s
                                          : u"💬 Cộng đồng mở (Tất cả thành viên đều được đăng bài)"_s);
    auto* counts = new QHBoxLayout;
    QLabel* countText = WidgetTheme::plainLabel(
        u"%1 %2 • %3 bài viết"_s.arg(values.memberCount).arg(page ? u"người theo dõi"_s : u"thành viên"_s)
            .arg(values.posts ? values.posts->size() : 0),
        QFont::DemiBold, 13.5, text, inner);
    countText->setObjectName(u"aboutRowTitle"_s);
    counts->addWidget(countText, 1);
    QPushButton* list = textButton(u"Xem danh sách"_s, inner);
    const QString name = values.wallName;
    const std::vector<MatrixProfile> members = values.members;
    connect(list, &QPushButton::clicked, this, [this, name, members, page] {
        QPointer<GroupSocialFeedScreen> target = wall_;
        sheet_->dismiss();
        if (target)
            GroupMembersSheet::open(target, name, members, page);
    });
    members_ = list;
    counts->addWidget(list);
    column->addLayout(counts);
    column->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

QStringList WallAboutSheet::texts() const
{
    QStringList all;
    for (QLabel* label : findChildren<QLabel*>())
        if (!label->text().isEmpty())
            all << label->text();
    return all;
}

// -- settings --

WallSettingsSheet* WallSettingsSheet::open(GroupSocialFeedScreen* wall, const socialpages::SocialPageConfig& config,
    const QString& wallName, const QString& topic, bool isPage)
{
    DraggableSheet* sheet = openSocialSheet(wall, 0.85, 0.55, 0.95);
    auto* content = new WallSettingsSheet(wall, config, wallName, topic, isPage, sheet);
    sheet->setContent(content);
    return content;
}

WallSettingsSheet::WallSettingsSheet(GroupSocialFeedScreen* wall, const socialpages::SocialPageConfig& config,
    const QString& wallName, const QString& topic, bool isPage, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , wall_(wall)
    , sheet_(sheet)
    , roomId_(wall->arguments().groupId)
    , category_(config.category)
    , visibility_(config.visibilityMode)
    , posting_(config.postingMode)
    , allowComments_(config.allowComments)
{
    setObjectName(u"WallSettingsSheet"_s);
    const AppThemeData theme = WidgetTheme::of(wall);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(18, 4, 12, 0);
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphIcon(isPage ? u"flag"_s : u"tune"_s, primary, 24).pixmap(QSize(24, 24), devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerRow->addWidget(sheetTitle(isPage ? u"Cài đặt chế độ Trang (Page)"_s : u"Cài đặt chế độ Tường Nhóm"_s, this), 1);
    headerRow->addWidget(closeButton(sheet_, this));
    outer->addLayout(headerRow);

    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(18, 8, 18, 8);
    column->setSpacing(8);
    const QString fieldStyle = u"border: 1px solid %1; border-radius: 10px; padding: 8px 10px; background: transparent; color: %2;"_s
                                   .arg(AppColors::border(theme).name(), text.name());
    const auto label = [&](const QString& caption) {
        column->addWidget(WidgetTheme::plainLabel(caption, QFont::Bold, 13.5, text, inner));
    };
    label(isPage ? u"Tên Trang (Page)"_s : u"Tên Nhóm / Tường Nhóm"_s);
    name_ = new QLineEdit(wallName, inner);
    name_->setObjectName(u"settingsName"_s);
    name_->setStyleSheet(u"QLineEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(name_);
    label(u"Mô tả / Giới thiệu"_s);
    description_ = new QTextEdit(inner);
    description_->setObjectName(u"settingsDescription"_s);
    description_->setAcceptRichText(false);
    description_->setPlaceholderText(u"Giới thiệu mục đích, nội dung của trang/nhóm..."_s);
    description_->setPlainText(groupWallDescription(topic));
    description_->setFixedHeight(QFontMetrics(description_->font()).lineSpacing() * 2 + 22);
    description_->setStyleSheet(u"QTextEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(description_);

    label(u"1. Phân loại / Danh mục"_s);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& value : {u"COMPANY"_s, u"ANNOUNCEMENT"_s, u"COMMUNITY"_s, u"PROJECT"_s}) {
        auto* chip = new QPushButton(buttonText(socialpages::categoryLabel(value)), inner);
        chip->setObjectName(u"categoryChip"_s);
        chip->setProperty("category", value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(WidgetTheme::font(QFont::Medium, 12.5));
        chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 15px; padding: 5px 10px; color: %2; background: transparent; }"
                            u"QPushButton:checked { background: %3; border-color: %3; color: white; }"_s
                                .arg(AppColors::border(theme).name(), text.name(), primary.name()));
        connect(chip, &QPushButton::clicked, this, [this, value] { chooseCategory(value); });
        chips_.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    const auto radio = [&](const QString& title, const QString& detail, QButtonGroup* group) {
        auto* button = new QRadioButton(buttonText(title), inner);
        button->setFont(WidgetTheme::font(QFont::DemiBold, 13.5));
        group->addButton(button);
        column->addWidget(button);
        QLabel* line = WidgetTheme::plainLabel(detail, QFont::Normal, 12.5, muted, inner);
        line->setWordWrap(true);
        line->setContentsMargins(26, 0, 0, 4);
        column->addWidget(line);
        return button;
    };
    label(u"2. Chế độ Hiển thị & Tham gia"_s);
    auto* visibility = new QButtonGroup(this);
    public_ = radio(u"🌐 Công khai toàn công ty"_s,
                    u"Mọi đồng nghiệp trong công ty đều có thể tìm thấy, xem bài đăng và nhấn Theo dõi."_s, visibility);
    private_ = radio(u"🔒 Nội bộ / Giới hạn thành viên"_s,
                     u"Chỉ các thành viên được Quản trị viên thêm hoặc mời vào mới xem được bài viết."_s, visibility);
    connect(public_, &QRadioButton::clicked, this, [this] { setVisibility(u"PUBLIC"_s); });
    connect(private_, &QRadioButton::clicked, this, [this] { setVisibility(u"PRIVATE"_s); });
    label(u"3. Chế độ Quyền Đăng bài"_s);
    auto* posting = new QButtonGroup(this);
    adminsOnly_ = radio(u"📢 Chế độ Fanpage / Kênh thông báo (Chỉ Admin & Biên tập viên)"_s,
                        u"Chỉ Chủ trang/Trưởng nhóm (👑) và Biên tập viên/Phó nhóm (🛡️) được đăng bài. Thành viên khác chỉ "
                        u"xem, thả cảm xúc và bình luận."_s,
                        posting);
    allMembers_ = radio(u"💬 Chế độ Cộng đồng mở (Mọi thành viên đều được đăng bài)"_s,
                        u"Tất cả thành viên tham gia hoặc theo dõi đều có thể đăng bài viết thảo luận."_s, posting);
    connect(adminsOnly_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ADMINS_ONLY"_s); });
    connect(allMembers_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ALL_MEMBERS"_s); });

    auto* commentsRow = new QHBoxLayout;
    auto* commentsText = new QVBoxLayout;
    commentsText->addWidget(WidgetTheme::plainLabel(u"Cho phép thành viên bình luận dưới bài viết"_s, QFont::DemiBold,
                                                    13.5, text, inner));
    commentLine_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 12.5, muted, inner);
    commentLine_->setWordWrap(true);
    commentsText->addWidget(commentLine_);
    commentsRow->addLayout(commentsText, 1);
    comments_ = themedSwitch(inner);
    connect(comments_, &QAbstractButton::toggled, this, [this](bool on) { setAllowComments(on); });
    commentsRow->addWidget(comments_);
    column->addLayout(commentsRow);
    column->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);

    save_ = wideButton(u"Lưu cài đặt chế độ"_s, u"save"_s, this);
    save_->setObjectName(u"settingsSave"_s);
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(18, 6, 18, 0);
    saveRow->addWidget(save_);
    outer->addLayout(saveRow);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    applyChoices();
}

void WallSettingsSheet::applyChoices()
{
    for (QPushButton* chip : chips_)
        chip->setChecked(chip->property("category").toString() == category_);
    public_->setChecked(visibility_ == u"PUBLIC"_s);
    private_->setChecked(visibility_ != u"PUBLIC"_s);
    adminsOnly_->setChecked(posting_ == u"ADMINS_ONLY"_s);
    allMembers_->setChecked(posting_ != u"ADMINS_ONLY"_s);
    {
        const QSignalBlocker blocker(comments_);
        comments_->setChecked(allowComments_);
    }
    commentLine_->setText(commentLine());
    save_->setEnabled(!saving_);
    save_->setIcon(saving_ ? QIcon() : glyphIcon(u"save"_s, Qt::white, 18));
}

void WallSettingsSheet::chooseCategory(const QString& category)
{
    category_ = category;
    applyChoices();
}

QString WallSettingsSheet::selectedChip() const
{
    for (QPushButton* chip : chips_)
        if (chip->isChecked())
            return shownText(chip->text());
    return {};
}

void WallSettingsSheet::setVisibility(const QString& mode)
{
    visibility_ = mode;
    applyChoices();
}

void WallSettingsSheet::setPostingMode(const QString& mode)
{
    posting_ = mode;
    applyChoices();
}

void WallSettingsSheet::setAllowComments(bool allow)
{
    allowComments_ = allow;
    applyChoices();
}

QString WallSettingsSheet::commentLine() const
{
    return allowComments_ ? u"Mọi người có thể thảo luận và gắn thẻ @ dưới bài viết"_s
                          : u"Đã khóa bình luận đối với thành viên thường (chỉ Admin/BTV bình luận)"_s;
}

QCoro::Task<void> WallSettingsSheet::save()
{
    if (saving_ || !wall_)
        co_return;
    QPointer<WallSettingsSheet> self = this;
    QPointer<GroupSocialFeedScreen> wall = wall_;
    QPointer<DraggableSheet> sheet = sheet_;
    saving_ = true;
    applyChoices();
    MatrixSocialService::SocialWallSettings settings;
    settings.roomId = roomId_;
    settings.name = name_->text().trimmed();
    settings.topic = description_->toPlainText().trimmed();
    // A category outside the four known ones stays as it is until a chip is chosen.
    if (!selectedChip().isEmpty())
        settings.category = category_;
    settings.visibilityMode = visibility_;
    settings.postingMode = posting_;
    settings.allowComments = allowComments_;
    MatrixSocialService* social = &wall->services()->service();
    QString failure;
    try {
        auto saving = social->updateSocialPageOrWallConfig(std::move(settings));
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = socialErrorText(error);
    }
    if (failure.isEmpty()) {
        if (self) {
            self->saving_ = false;
            self->applyChoices();
        }
        if (sheet && !sheet->isDismissed())
            sheet->dismiss();
        if (wall) {
            SnackBarOverlay::show(wall, u"✅ Đã lưu cài đặt chế độ thành công!"_s, kWallSnackMs);
            auto refreshing = wall->refreshGroupWall();
            co_await std::move(refreshing);
        }
        co_return;
    }
    if (wall)
        SnackBarOverlay::show(wall, u"Không thể lưu cài đặt: "_s + failure, kWallSnackMs);
    if (self) {
        self->saving_ = false;
        self->applyChoices();
    }
}

} // namespace zv
