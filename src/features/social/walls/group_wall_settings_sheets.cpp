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

constexpr int kSettingsSnackMs = 4000;

} // namespace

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
    column->addLayout(categoryChips(inner, [this](const QString& value) { chooseCategory(value); }, chips_));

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
            SnackBarOverlay::show(wall, u"✅ Đã lưu cài đặt chế độ thành công!"_s, kSettingsSnackMs);
            auto refreshing = wall->refreshGroupWall();
            co_await std::move(refreshing);
        }
        co_return;
    }
    if (wall)
        SnackBarOverlay::show(wall, u"Không thể lưu cài đặt: "_s + failure, kSettingsSnackMs);
    if (self) {
        self->saving_ = false;
        self->applyChoices();
    }
}

} // namespace zv
