#include "features/social/walls/group_wall_sheets.h"

#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_pages.h"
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

QHBoxLayout* categoryChips(QWidget* parent, const std::function<void(const QString&)>& choose,
                           std::vector<QPushButton*>& chips)
{
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (const QString& value : {u"COMPANY"_s, u"ANNOUNCEMENT"_s, u"COMMUNITY"_s, u"PROJECT"_s}) {
        auto* chip = new QPushButton(buttonText(socialpages::categoryLabel(value)), parent);
        chip->setObjectName(u"categoryChip"_s);
        chip->setProperty("category", value);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(WidgetTheme::font(QFont::Medium, 12.5));
        chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 15px; padding: 5px 10px; color: %2; background: transparent; }"
                            u"QPushButton:checked { background: %3; border-color: %3; color: white; }"_s
                                .arg(AppColors::border(theme).name(), AppColors::textPrimary(theme).name(),
                                     AppColors::primaryOf(theme).name()));
        QObject::connect(chip, &QPushButton::clicked, parent, [choose, value] { choose(value); });
        chips.push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    return row;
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

QPushButton* wallActionButton(const QString& label, bool primary, QWidget* parent)
{
    auto* button = new QPushButton(buttonText(label), parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(WidgetTheme::font(QFont::DemiBold, 13));
    const AppThemeData theme = WidgetTheme::of(parent);
    const QColor accent = AppColors::primaryOf(theme);
    button->setStyleSheet(primary
        ? u"QPushButton { background: %1; color: white; border: none; border-radius: 17px; padding: 7px 14px; }"_s
              .arg(accent.name())
        : u"QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 17px; padding: 6px 14px; }"_s
              .arg(AppColors::textPrimary(theme).name(), AppColors::border(theme).name()));
    return button;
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

} // namespace zv
