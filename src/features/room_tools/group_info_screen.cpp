#include "features/room_tools/group_info_screen.h"

#include "core/matrix/providers/member_providers.h"
#include "core/theme/app_colors.h"
#include "features/room_tools/group_member_list.h"
#include "features/room_tools/room_tool_labels.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

} // namespace

GroupInfoScreen::GroupInfoScreen(platform::state::ProviderContainer& providers, platform::router::Router* router,
                                 QString groupId, QWidget* parent)
    : RoomToolPage(router, QStringLiteral("Thông tin nhóm"), parent)
    , providers_(providers)
    , groupId_(std::move(groupId))
{
    build();
}

void GroupInfoScreen::build()
{
    setObjectName(u"GroupInfoScreen"_s);
    const AppThemeData theme = WidgetTheme::of(this);
    QWidget* page = body();
    auto* content = new QVBoxLayout;
    bodyLayout()->addLayout(content);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(0);

    auto* header = new QWidget(page);
    header->setAccessibleDescription(u"heading"_s);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto* circle = new QLabel(header);
    circle->setFixedSize(80, 80);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(glyphIcon(u"group"_s, AppColors::primaryOf(theme), 40).pixmap(40, 40));
    circle->setStyleSheet(u"background: %1; border-radius: 40px;"_s.arg(primaryWash(AppColors::primaryOf(theme))));
    headerColumn->addWidget(circle, 0, Qt::AlignHCenter);
    title_ = plainLabel(QString(), 700, 20, ThemedLabel::Role::text, header);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    headerColumn->addWidget(title_);
    subtitle_ = plainLabel(QString(), 400, 14, ThemedLabel::Role::muted, header);
    subtitle_->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(subtitle_);
    content->addWidget(header);
    content->addSpacing(24);

    auto* section = new QFrame(page);
    section->setObjectName(u"groupMembersSection"_s);
    section->setStyleSheet(u"QFrame#groupMembersSection { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(16, 16, 16, 16);
    sectionColumn->setSpacing(8);
    sectionColumn->addWidget(plainLabel(u"Thành viên"_s, 600, 16, ThemedLabel::Role::text, section));
    memberLabel_ = plainLabel(QString(), 400, 14, ThemedLabel::Role::text, section);
    sectionColumn->addWidget(memberLabel_);
    progress_ = plainLabel(QString(), 400, 13, ThemedLabel::Role::muted, section);
    sectionColumn->addWidget(progress_);
    loadButton_ = new QPushButton(section);
    loadButton_->setObjectName(u"loadMembersButton"_s);
    loadButton_->setCursor(Qt::PointingHandCursor);
    loadButton_->setStyleSheet(
        u"QPushButton { border: 1px solid %1; color: %1; border-radius: 8px; padding: 8px 16px; background: transparent; }"
        "QPushButton:disabled { color: %2; border-color: %2; }"_s.arg(AppColors::primaryOf(theme).name(),
                                                                      AppColors::textSecondary(theme).name()));
    connect(loadButton_, &QPushButton::clicked, this, [this] { loadFullMembers(); });
    sectionColumn->addWidget(loadButton_, 0, Qt::AlignLeft);
    errorLabel_ = plainLabel(QString(), 400, 12, ThemedLabel::Role::error, section);
    errorLabel_->setStyleSheet(u"color: #EF4444; margin-top: 8px;"_s);
    errorLabel_->setWordWrap(true);
    sectionColumn->addWidget(errorLabel_);

    model_ = new GroupMemberModel(this);
    view_ = new QListView(section);
    view_->setObjectName(u"groupMemberList"_s);
    view_->setModel(model_);
    view_->setItemDelegate(new GroupMemberDelegate(theme, view_));
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setStyleSheet(u"QListView { background: transparent; }"_s);
    sectionColumn->addWidget(view_, 100);
    // Keeps the lines together at the top while no member is listed.
    sectionColumn->addStretch(1);
    content->addWidget(section, 1);

    const auto follow = [this](const platform::state::ProviderBase& provider) {
        try {
            follows_.push_back(providers_.listen(provider, [this] { refresh(); }));
        } catch (const std::exception& error) {
            qWarning().noquote() << u"⚠️ Group info: "_s + QString::fromUtf8(error.what());
        }
    };
    follow(roomPresentationProvider(groupId_));
    follow(roomMembersSnapshotProvider(groupId_));
    refresh();
}

void GroupInfoScreen::refresh()
{
    RoomPresentation presentation = RoomPresentation::group(0);
    std::optional<RoomMembersSnapshot> snapshot;
    try {
        presentation = providers_.read(roomPresentationProvider(groupId_));
        snapshot = providers_.read(roomMembersSnapshotProvider(groupId_));
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Group info: "_s + QString::fromUtf8(error.what());
    }
    title_->setText(presentation.title);
    title_->parentWidget()->setAccessibleName(presentation.title);
    subtitle_->setText(presentation.mobileSubtitle());
    memberLabel_->setText(presentation.memberLabel());

    const bool showProgress = !presentation.membersComplete && !fullLoaded_;
    progress_->setVisible(showProgress);
    loadButton_->setVisible(showProgress);
    progress_->setText(u"Đã tải %1/%2 thành viên"_s.arg(presentation.loadedMemberCount)
                           .arg(presentation.joinedMemberCount ? QString::number(*presentation.joinedMemberCount)
                                                               : u"?"_s));
    loadButton_->setText(loading_ ? u"Đang tải thành viên…"_s : u"Tải đầy đủ thành viên"_s);
    loadButton_->setEnabled(!loading_);
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));

    QStringList ids;
    if (snapshot)
        for (const RoomMemberEntry& entry : snapshot->entries)
            ids.append(entry.userId);
    model_->setUserIds(std::move(ids));
    view_->setVisible(model_->rowCount() > 0);
}

QCoro::Task<void> GroupInfoScreen::loadFullMembers()
{
    if (loading_)
        co_return;
    QPointer<GroupInfoScreen> self(this);
    loading_ = true;
    error_.reset();
    refresh();
    try {
        EnsureFullMembers ensure = providers_.read(ensureFullRoomMembersProvider);
        co_await ensure(groupId_);
        if (!self)
            co_return;
        refresh();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qWarning().noquote() << u"⚠️ Group info: full member load failed: "_s + QString::fromUtf8(error.what());
        error_ = u"Không thể tải danh sách thành viên. Vui lòng thử lại."_s;
    }
    if (!self)
        co_return;
    if (!error_)
        fullLoaded_ = true;
    refresh();
    loading_ = false;
    refresh();
}

} // namespace zv
