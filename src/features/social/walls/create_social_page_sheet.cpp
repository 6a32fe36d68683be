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

constexpr int kCreatePageSnackMs = 4000;

} // namespace

// -- page creation --

CreateSocialPageSheet* CreateSocialPageSheet::open(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source)
{
    DraggableSheet* sheet = openSocialSheet(context, 0.88, 0.60, 0.95);
    auto* content = new CreateSocialPageSheet(context, std::move(services), std::move(source), sheet);
    sheet->setContent(content);
    return content;
}

CreateSocialPageSheet::CreateSocialPageSheet(QWidget* context, std::shared_ptr<SocialWallServices> services,
    std::shared_ptr<SocialDirectorySource> source, DraggableSheet* sheet)
    : QWidget(sheet->content())
    , context_(context)
    , services_(std::move(services))
    , source_(std::move(source))
    , sheet_(sheet)
{
    setObjectName(u"CreateSocialPageSheet"_s);
    colleagues_ = source_->knownColleagues({});
    const AppThemeData theme = WidgetTheme::of(context);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 4, 12, 0);
    auto* flag = new QLabel(this);
    flag->setPixmap(glyphIcon(u"flag"_s, primary, 26).pixmap(QSize(26, 26), devicePixelRatioF()));
    header->addWidget(flag, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(sheetTitle(u"Tạo Trang (Page) mới"_s, this));
    QLabel* subtitle = WidgetTheme::plainLabel(
        u"Bất kỳ nhân viên nào cũng có thể tạo Trang thông tin, Phòng ban hoặc Cộng đồng (tách biệt với danh sách Chat)"_s,
        QFont::Normal, 12.5, muted, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    header->addWidget(closeButton(sheet_, this), 0, Qt::AlignTop);
    outer->addLayout(header);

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
        QLabel* widget = WidgetTheme::plainLabel(caption, QFont::Bold, 13.5, text, inner);
        column->addWidget(widget);
        return widget;
    };
    label(u"Tên Trang (bắt buộc) *"_s);
    name_ = new QLineEdit(inner);
    name_->setObjectName(u"createPageName"_s);
    name_->setPlaceholderText(u"VD: Thông báo Nhân sự QVR, CLB Chạy bộ, Dự án AI..."_s);
    name_->setStyleSheet(u"QLineEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(name_);
    label(u"Mô tả giới thiệu Trang"_s);
    description_ = new QTextEdit(inner);
    description_->setAcceptRichText(false);
    description_->setPlaceholderText(u"Giới thiệu mục đích hoạt động hoặc nội dung chính của Trang..."_s);
    description_->setFixedHeight(QFontMetrics(description_->font()).lineSpacing() * 2 + 22);
    description_->setStyleSheet(u"QTextEdit { "_s + fieldStyle + u" }"_s);
    column->addWidget(description_);

    label(u"1. Phân loại Trang"_s);
    column->addLayout(categoryChips(inner, [this](const QString& value) { chooseCategory(value); }, chips_));

    label(u"2. Chế độ hiển thị (Quyền truy cập)"_s);
    auto* publicRow = new QHBoxLayout;
    auto* publicText = new QVBoxLayout;
    publicTitle_ = WidgetTheme::plainLabel(QString(), QFont::DemiBold, 13.5, text, inner);
    publicLine_ = WidgetTheme::plainLabel(QString(), QFont::Normal, 12.5, muted, inner);
    publicLine_->setWordWrap(true);
    publicText->addWidget(publicTitle_);
    publicText->addWidget(publicLine_);
    publicRow->addLayout(publicText, 1);
    publicSwitch_ = themedSwitch(inner);
    connect(publicSwitch_, &QAbstractButton::toggled, this, &CreateSocialPageSheet::setPublic);
    publicRow->addWidget(publicSwitch_);
    column->addLayout(publicRow);

    label(u"3. Chế độ đăng bài trên Trang"_s);
    auto* group = new QButtonGroup(this);
    const auto radio = [&](const QString& title, const QString& detail) {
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
    adminsOnly_ = radio(u"📢 Chỉ Quản trị viên & Biên tập viên được đăng bài"_s,
                        u"Chuẩn Fanpage / Kênh thông báo chính thức (thành viên khác chỉ xem, thả tim & bình luận)"_s);
    allMembers_ = radio(u"💬 Tất cả thành viên đều được đăng bài"_s,
                        u"Chuẩn Trang cộng đồng mở để mọi người cùng chia sẻ bài viết"_s);
    connect(adminsOnly_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ADMINS_ONLY"_s); });
    connect(allMembers_, &QRadioButton::clicked, this, [this] { setPostingMode(u"ALL_MEMBERS"_s); });
    auto* commentsRow = new QHBoxLayout;
    commentsRow->addWidget(WidgetTheme::plainLabel(u"💬 Cho phép thành viên bình luận dưới bài viết"_s, QFont::DemiBold,
                                                   13.5, text, inner), 1);
    commentsSwitch_ = themedSwitch(inner);
    connect(commentsSwitch_, &QAbstractButton::toggled, this, &CreateSocialPageSheet::setCommentsAllowed);
    commentsRow->addWidget(commentsSwitch_);
    column->addLayout(commentsRow);

    auto* inviteHead = new QHBoxLayout;
    inviteHead->addWidget(WidgetTheme::plainLabel(u"4. Mời thành viên & Cấp quyền Biên tập viên (tùy chọn)"_s,
                                                  QFont::Bold, 13.5, text, inner), 1);
    selected_ = WidgetTheme::plainLabel(QString(), QFont::DemiBold, 12.5, primary, inner);
    inviteHead->addWidget(selected_);
    column->addLayout(inviteHead);
    memberSearch_ = makeSearchField(u"Tìm đồng nghiệp để mời hoặc chọn làm Biên tập viên..."_s, inner);
    connect(memberSearch_, &QLineEdit::textChanged, this, [this] { applyChoices(); });
    column->addWidget(memberSearch_);
    auto* box = new QStackedWidget(inner);
    box->setFixedHeight(200);
    model_ = new SocialRowModel(this);
    list_ = createSocialRowList(*model_, delegate_, box);
    empty_ = centredNote(box);
    empty_->setText(u"Không tìm thấy đồng nghiệp phù hợp"_s);
    box->addWidget(list_);
    box->addWidget(empty_);
    column->addWidget(box);
    connect(delegate_, &SocialRowDelegate::clicked, this,
            [this](const QString& userId, SocialRowDelegate::Part part, QPoint) {
                if (part == SocialRowDelegate::Part::chip)
                    toggleEditor(userId);
                else
                    toggleInvitee(userId);
            });
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    submit_ = wideButton(u"Tạo Trang ngay"_s, u"rocket_launch"_s, this);
    submit_->setObjectName(u"createPageSubmit"_s);
    auto* submitRow = new QHBoxLayout;
    submitRow->setContentsMargins(18, 6, 18, 0);
    submitRow->addWidget(submit_);
    outer->addLayout(submitRow);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    applyChoices();
}

void CreateSocialPageSheet::applyChoices()
{
    for (QPushButton* chip : chips_)
        chip->setChecked(chip->property("category").toString() == category_);
    {
        const QSignalBlocker blockPublic(publicSwitch_);
        publicSwitch_->setChecked(public_);
        const QSignalBlocker blockComments(commentsSwitch_);
        commentsSwitch_->setChecked(comments_);
    }
    publicTitle_->setText(public_ ? u"🌐 Công khai toàn công ty"_s : u"🔒 Nội bộ (Chỉ thành viên được mời)"_s);
    publicLine_->setText(public_ ? u"Mọi đồng nghiệp có thể tìm thấy, theo dõi Trang và xem bài đăng trên Bảng tin Công ty"_s
                                 : u"Chỉ những thành viên được mời vào Trang mới xem được bài viết"_s);
    adminsOnly_->setChecked(posting_ == u"ADMINS_ONLY"_s);
    allMembers_->setChecked(posting_ == u"ALL_MEMBERS"_s);
    selected_->setText(selectedCountText());
    std::vector<SocialRow> rows;
    const QString needle = memberSearch_->text().trimmed().toLower();
    for (const MatrixProfile& person : colleagues_) {
        const QString name = person.displayName && !person.displayName->trimmed().isEmpty() ? *person.displayName
                                                                                            : u"Đồng nghiệp"_s;
        if (!needle.isEmpty() && !person.displayName.value_or(QString()).toLower().contains(needle)
            && !person.userId.toLower().contains(needle))
            continue;
        SocialRow row;
        row.key = person.userId;
        row.avatarUrl = person.avatarUrl;
        row.title = name;
        row.avatarName = name;
        row.subtitle = person.userId;
        row.checked = invitees_.contains(person.userId);
        if (*row.checked) {
            row.chipSelected = editors_.contains(person.userId);
            row.chip = row.chipSelected ? u"🛡️ Biên tập viên"_s : u"Thành viên"_s;
        }
        rows.push_back(std::move(row));
    }
    model_->set(std::move(rows));
    static_cast<QStackedWidget*>(list_->parentWidget())->setCurrentWidget(model_->rowCount() ? static_cast<QWidget*>(list_) : empty_);
    submit_->setEnabled(!submitting_);
    submit_->setText(submitting_ ? u"Đang khởi tạo Trang..."_s : u"Tạo Trang ngay"_s);
    submit_->setIcon(submitting_ ? QIcon() : glyphIcon(u"rocket_launch"_s, Qt::white, 18));
}

void CreateSocialPageSheet::chooseCategory(const QString& category)
{
    category_ = category;
    if (category == u"COMMUNITY"_s)
        posting_ = u"ALL_MEMBERS"_s;
    else if (category == u"ANNOUNCEMENT"_s)
        posting_ = u"ADMINS_ONLY"_s;
    applyChoices();
}

void CreateSocialPageSheet::setPostingMode(const QString& mode)
{
    posting_ = mode;
    applyChoices();
}

void CreateSocialPageSheet::setPublic(bool on)
{
    public_ = on;
    applyChoices();
}

void CreateSocialPageSheet::setCommentsAllowed(bool on)
{
    comments_ = on;
    applyChoices();
}

void CreateSocialPageSheet::toggleInvitee(const QString& userId)
{
    if (invitees_.contains(userId)) {
        invitees_.removeAll(userId);
        editors_.removeAll(userId);
    } else {
        invitees_.append(userId);
    }
    applyChoices();
}

void CreateSocialPageSheet::toggleEditor(const QString& userId)
{
    if (!invitees_.contains(userId))
        return;
    if (editors_.contains(userId))
        editors_.removeAll(userId);
    else
        editors_.append(userId);
    applyChoices();
}

QString CreateSocialPageSheet::selectedCountText() const
{
    return invitees_.isEmpty() ? QString() : u"Đã chọn %1"_s.arg(invitees_.size());
}

QCoro::Task<void> CreateSocialPageSheet::submit()
{
    if (submitting_)
        co_return;
    QPointer<CreateSocialPageSheet> self = this;
    QPointer<QWidget> context = context_;
    QPointer<DraggableSheet> sheet = sheet_;
    std::shared_ptr<SocialWallServices> services = services_;
    std::shared_ptr<SocialDirectorySource> source = source_;
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        if (context)
            SnackBarOverlay::show(context, u"Vui lòng nhập tên Trang trước khi tạo"_s, kCreatePageSnackMs);
        co_return;
    }
    submitting_ = true;
    applyChoices();
    MatrixSocialService::NewSocialPage page;
    page.name = name;
    page.topic = description_->toPlainText().trimmed();
    page.category = category_;
    page.visibilityMode = public_ ? u"PUBLIC"_s : u"PRIVATE"_s;
    page.postingMode = posting_;
    page.allowComments = comments_;
    page.memberUserIds = invitees_;
    page.editorUserIds = editors_;
    QString failure;
    QString roomId;
    try {
        auto creating = source->createPage(std::move(page));
        roomId = co_await std::move(creating);
    } catch (const std::exception& error) {
        failure = socialErrorText(error);
    }
    if (!failure.isEmpty()) {
        if (self) {
            self->submitting_ = false;
            self->applyChoices();
        }
        if (context)
            SnackBarOverlay::show(context, u"Không thể tạo Trang: "_s + failure, kCreatePageSnackMs);
        co_return;
    }
    // Closed meanwhile: the page exists, nothing is shown.
    if (!sheet || sheet->isDismissed())
        co_return;
    sheet->dismiss();
    if (!context)
        co_return;
    SnackBarOverlay::show(context, u"🎉 Đã tạo Trang \""_s + name + u"\" thành công!"_s, kCreatePageSnackMs);
    services->openWall(context, roomId, name, std::nullopt);
}

} // namespace zv
