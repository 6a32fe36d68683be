#include "features/room_admin/room_settings_dialog.h"

#include "core/matrix/room_administration.h"
#include "features/room_admin/dialog_barrier.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_avatar.h"
#include "shared/widgets/widget_theme.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using Level = RoomSettingsServices::Level;
using AiConsent = RoomSettingsServices::AiConsent;

constexpr int kMaxSide = 680;

QLabel* textLabel(const QString& text, QWidget* parent, int weight = 400, double size = 13)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(WidgetTheme::font(weight, size));
    return label;
}

QLabel* glyphLabel(char16_t glyph, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    label->setFont(iconGlyphFont(size));
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    label->setFixedSize(size + 8, size + 8);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setProperty("zvRole", u"divider"_s);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// A tab page that scrolls when the dialog is short, on the dialog's own background.
QWidget* scrollingPage(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
    return area;
}

// A row that acts as one choice: its children lay out the texts; it paints the hover and chosen tint.
class ChoiceTile : public QAbstractButton
{
public:
    explicit ChoiceTile(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isChecked() && !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::primaryOf(WidgetTheme::of(this)), isChecked() ? 0.10 : 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    void nextCheckState() override {}
};

} // namespace

RoomSettingsDialog::RoomSettingsDialog(Dependencies dependencies, bool canEdit, RoomInfo info, QWidget* parent)
    : QDialog(parent)
    , dependencies_(dependencies)
    , canEdit_(canEdit)
    , info_(std::move(info))
{
    setObjectName(u"room_settings_dialog"_s);
    if (dependencies_.administration) {
        if (const std::optional<RoomAdminState> state = dependencies_.administration->roomState(info_.roomId))
            initialTopic_ = state->topic;
    }
    if (RoomSettingsServices* services = dependencies_.services) {
        level_ = services->notificationLevel(info_.roomId);
        soundPreset_ = services->soundPreset(info_.roomId);
        consent_ = services->aiConsent(info_.roomId);
    }
    buildUi();
}

RoomSettingsDialog* RoomSettingsDialog::show(QWidget* context, Dependencies dependencies, bool canEdit, RoomInfo info)
{
    auto* dialog = new RoomSettingsDialog(dependencies, canEdit, std::move(info), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogBarrier::open(dialog, context);
    return dialog;
}

QString RoomSettingsDialog::pick(const QString& vi, const QString& en, const QString& km, const QString& zh) const
{
    return L10n::pickFor(dependencies_.language, vi, en, km, zh);
}

RoomSettingsDialog::Role RoomSettingsDialog::role() const
{
    if (info_.ownPowerLevel >= 100)
        return Role::admin;
    if (info_.ownPowerLevel >= 50)
        return Role::moderator;
    return Role::member;
}

QString RoomSettingsDialog::versionText() const
{
    if (dependencies_.administration) {
        if (const std::optional<RoomAdminState> state = dependencies_.administration->roomState(info_.roomId)) {
            if (!state->roomVersion.isEmpty())
                return u"v"_s + state->roomVersion;
        }
    }
    return u"Không rõ"_s;
}

void RoomSettingsDialog::buildUi()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setWindowTitle(isGroup() ? pick(u"Cài đặt nhóm trò chuyện"_s, u"Group Chat Settings"_s, u"ការកំណត់ក្រុមជជែក"_s,
                                   u"群聊会话设置"_s)
                             : pick(u"Cài đặt cuộc trò chuyện"_s, u"Direct Chat Settings"_s,
                                   u"ការកំណត់ការសន្ទនាផ្ទាល់ខ្លួន"_s, u"私聊会话设置"_s));
    setMaximumSize(kMaxSide, kMaxSide);
    resize(kMaxSide, kMaxSide);
    setStyleSheet(u"QDialog#room_settings_dialog { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::surface(theme).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(u"room_settings_tabs"_s);
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setUsesScrollButtons(true);
    tabs_->addTab(scrollingPage(buildGeneralTab(), tabs_), pick(u"Chung"_s, u"General"_s, u"ទូទៅ"_s, u"常规"_s));
    tabs_->addTab(scrollingPage(buildNotificationTab(), tabs_),
        pick(u"Thông báo"_s, u"Notifications"_s, u"ការជូនដំណឹង"_s, u"通知"_s));
    tabs_->addTab(scrollingPage(buildSecurityTab(), tabs_),
        pick(u"Bảo mật"_s, u"Security"_s, u"សុវត្ថិភាព"_s, u"安全"_s));
    tabs_->addTab(scrollingPage(buildPermissionTab(), tabs_),
        pick(u"Quyền hạn"_s, u"Permissions"_s, u"សិទ្ធិ"_s, u"权限"_s));
    column->addWidget(tabs_, 1);
}

QWidget* RoomSettingsDialog::buildHeader()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* avatar = new VanuAvatar(38, header);
    avatar->setObjectName(u"room_settings_avatar"_s);
    avatar->setAvatarUrl(info_.avatarUrl);
    avatar->setName(info_.name);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = textLabel(windowTitle(), header, 700, 17);
    title->setObjectName(u"room_settings_title"_s);
    titles->addWidget(title);
    if (isGroup()) {
        QString badge;
        QColor color;
        switch (role()) {
        case Role::admin:
            badge = u"👑 Bạn là Trưởng nhóm (Toàn quyền)"_s;
            color = VanuColors::defaultsFor(theme.brightness).warning;
            break;
        case Role::moderator:
            badge = u"🛡️ Bạn là Phó nhóm (Quản trị viên)"_s;
            color = VanuColors::defaultsFor(theme.brightness).info;
            break;
        case Role::member:
            badge = u"👤 Bạn là Thành viên"_s;
            color = AppColors::textSecondary(theme);
            break;
        }
        roleBadge_ = textLabel(badge, header, 600, 12);
        roleBadge_->setObjectName(u"room_settings_role_badge"_s);
        setTextColor(roleBadge_, color);
        titles->addWidget(roleBadge_);
    }
    row->addLayout(titles, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(u"room_settings_close"_s);
    close->setToolTip(u"Đóng"_s);
    close->setText(QString(QChar(glyph::close)));
    close->setFont(iconGlyphFont(20));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget* RoomSettingsDialog::buildGeneralTab()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 16, 4, 16);
    column->setSpacing(10);
    column->addWidget(textLabel(u"Thông tin phòng"_s, page, 700, 15));
    column->addWidget(textLabel(u"Tên phòng"_s, page, 600, 12));
    name_ = new QLineEdit(info_.name, page);
    name_->setObjectName(u"room_settings_name"_s);
    name_->setEnabled(canEdit_);
    column->addWidget(name_);
    column->addWidget(textLabel(u"Mô tả / chủ đề"_s, page, 600, 12));
    topic_ = new QPlainTextEdit(initialTopic_, page);
    topic_->setObjectName(u"room_settings_topic"_s);
    topic_->setEnabled(canEdit_);
    const int lineHeight = topic_->fontMetrics().lineSpacing();
    topic_->setFixedHeight(lineHeight * 3 + 18);
    column->addWidget(topic_);

    QString note;
    if (!isGroup())
        note = u"Tên và ảnh đại diện cuộc trò chuyện 1-1 lấy từ hồ sơ cá nhân của liên hệ."_s;
    else if (!canEdit_)
        note = u"👤 Bạn là Thành viên: Chỉ Trưởng nhóm hoặc Phó nhóm mới có quyền đổi tên và chủ đề phòng. Các cài đặt cá nhân ở Tab Thông báo vẫn do bạn toàn quyền quyết định."_s;
    else if (info_.ownPowerLevel >= 100)
        note = u"👑 Bạn là Trưởng nhóm: Thay đổi này sẽ cập nhật ngay cho toàn bộ thành viên trong nhóm."_s;
    else
        note = u"🛡️ Bạn là Phó nhóm: Thay đổi này sẽ cập nhật ngay cho toàn bộ thành viên trong nhóm."_s;
    note_ = textLabel(note, page, 400, 12);
    note_->setObjectName(u"room_settings_note"_s);
    setTextColor(note_, canEdit_ ? AppColors::textSecondary(theme) : VanuColors::defaultsFor(theme.brightness).warning);
    column->addWidget(note_);

    if (canEdit_) {
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        saveSpinner_ = new BusySpinner(16, page);
        saveSpinner_->hide();
        actions->addWidget(saveSpinner_);
        save_ = new QPushButton(u"Lưu thay đổi"_s, page);
        save_->setObjectName(u"room_settings_save"_s);
        connect(save_, &QPushButton::clicked, this, [this] { saveGeneral(); });
        actions->addWidget(save_);
        column->addLayout(actions);
    }
    column->addStretch(1);
    return page;
}

QWidget* RoomSettingsDialog::buildNotificationTab()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 16, 4, 16);
    column->setSpacing(8);
    column->addWidget(textLabel(u"Thông báo riêng cho phòng này"_s, page, 700, 15));
    auto* note = textLabel(u"Các lựa chọn này là cá nhân, không làm thay đổi cài đặt của thành viên khác."_s, page, 400, 12);
    setTextColor(note, AppColors::textSecondary(theme));
    column->addWidget(note);
    levelRows_ = {
        buildNotificationRadioTile(u"Thông báo tất cả tin nhắn"_s, u"Nhận thông báo theo cài đặt âm thanh bên dưới"_s,
            Level::notify),
        buildNotificationRadioTile(u"Chỉ khi được nhắc tên"_s, u"Giảm nhiễu, vẫn nhận @mention và @room"_s,
            Level::mentionsOnly),
        buildNotificationRadioTile(u"Tắt thông báo"_s, u"Tin nhắn vẫn xuất hiện trong danh sách chưa đọc"_s,
            Level::dontNotify),
    };
    for (QAbstractButton* row : levelRows_)
        column->addWidget(row);
    column->addWidget(divider(page));
    column->addWidget(textLabel(u"Âm thanh riêng"_s, page, 700, 15));
    column->addWidget(textLabel(u"Kiểu âm báo"_s, page, 600, 12));
    sound_ = new QComboBox(page);
    sound_->setObjectName(u"room_settings_sound"_s);
    for (const NotificationSoundPreset preset : NotificationSoundPresets::all()) {
        if (preset != NotificationSoundPreset::customFile)
            sound_->addItem(NotificationSoundPresets::label(preset), static_cast<int>(preset));
    }
    // A room that plays the user's own file keeps it until another sound is chosen.
    if (soundPreset_ == NotificationSoundPreset::customFile)
        sound_->addItem(NotificationSoundPresets::label(soundPreset_), static_cast<int>(soundPreset_));
    sound_->setCurrentIndex(sound_->findData(static_cast<int>(soundPreset_)));
    connect(sound_, &QComboBox::activated, this, [this](int index) {
        chooseSoundPreset(static_cast<NotificationSoundPreset>(sound_->itemData(index).toInt()));
    });
    column->addWidget(sound_);
    sample_ = new QPushButton(u"Nghe thử âm báo"_s, page);
    sample_->setObjectName(u"room_settings_sample"_s);
    sample_->setProperty("variant", u"outlined"_s);
    connect(sample_, &QPushButton::clicked, this, [this] {
        if (dependencies_.services)
            dependencies_.services->playSample(soundPreset_);
    });
    auto* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(sample_);
    sampleRow->addStretch(1);
    column->addLayout(sampleRow);
    column->addStretch(1);
    refreshLevelRows();
    return page;
}

QAbstractButton* RoomSettingsDialog::buildNotificationRadioTile(const QString& title, const QString& subtitle, Level level)
{
    auto* row = new ChoiceTile(this);
    row->setObjectName(u"room_settings_level_%1"_s.arg(static_cast<int>(level)));
    row->setProperty("level", static_cast<int>(level));
    row->setAccessibleName(title);
    row->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* mark = new QLabel(row);
    mark->setObjectName(u"mark"_s);
    mark->setFont(iconGlyphFont(22));
    mark->setFixedWidth(30);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = textLabel(title, row, 500, 14);
    titleLabel->setObjectName(u"title"_s);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* subtitleLabel = textLabel(subtitle, row, 400, 12);
    setTextColor(subtitleLabel, AppColors::textSecondary(WidgetTheme::of(this)));
    subtitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    connect(row, &QAbstractButton::clicked, this, [this, level] { updateNotification(level); });
    return row;
}

void RoomSettingsDialog::refreshLevelRows()
{
    const AppThemeData theme = WidgetTheme::of(this);
    for (QAbstractButton* row : levelRows_) {
        const bool chosen = row->property("level").toInt() == static_cast<int>(level_);
        row->setChecked(chosen);
        auto* mark = row->findChild<QLabel*>(u"mark"_s);
        mark->setText(QString(QChar(chosen ? char16_t(0xe837) : char16_t(0xe836)))); // radio checked / unchecked
        setTextColor(mark, chosen ? AppColors::primaryOf(theme) : AppColors::textSecondary(theme));
        row->findChild<QLabel*>(u"title"_s)->setFont(WidgetTheme::font(chosen ? 700 : 500, 14));
    }
    const bool sounding = level_ != Level::dontNotify;
    if (sound_)
        sound_->setEnabled(sounding);
    if (sample_)
        sample_->setEnabled(sounding);
}

QWidget* RoomSettingsDialog::buildSecurityTab()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 16, 4, 16);
    column->setSpacing(12);
    const auto infoRow = [&](char16_t glyph, const QColor& color, const QString& title, const QString& subtitle,
                             QLabel** subtitleOut) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(glyphLabel(glyph, 22, color, page), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(title, page, 600, 14));
        auto* sub = textLabel(subtitle, page, 400, 12);
        setTextColor(sub, AppColors::textSecondary(theme));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        if (subtitleOut)
            *subtitleOut = sub;
        column->addLayout(row);
        return row;
    };
    if (info_.isEncrypted) {
        infoRow(glyph::lock, VanuColors::defaultsFor(theme.brightness).success, u"Đã bật mã hóa đầu cuối"_s,
            u"Tin nhắn và tệp đính kèm được bảo vệ giữa các thiết bị thành viên."_s, nullptr);
    } else {
        infoRow(char16_t(0xe898), VanuColors::defaultsFor(theme.brightness).warning, u"Chưa bật mã hóa đầu cuối"_s, // lock open
            u"Chỉ quản trị viên nên thay đổi chính sách mã hóa của phòng."_s, nullptr);
    }
    column->addWidget(divider(page));
    infoRow(char16_t(0xe889), AppColors::textSecondary(theme), u"Lịch sử trò chuyện"_s, // history
        u"Chính sách xem lịch sử được quản trị tại máy chủ Matrix. Thay đổi cần được phê duyệt rõ vì có thể ảnh hưởng bảo mật thành viên cũ và mới."_s,
        nullptr);
    column->addWidget(divider(page));
    QHBoxLayout* consentRow = infoRow(char16_t(0xea4b), VanuColors::defaultsFor(theme.brightness).info, u"Quyền phân tích AI (Media AI)"_s,
        QString(), &consentText_); // psychology
    consentText_->setObjectName(u"room_settings_ai_consent"_s);
    revoke_ = new QPushButton(u"Thu hồi"_s, page);
    revoke_->setObjectName(u"room_settings_revoke_ai_consent_button"_s);
    revoke_->setProperty("variant", u"outlined"_s);
    revoke_->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 4px 12px; }"_s
                               .arg(VanuColors::defaultsFor(theme.brightness).error.name()));
    connect(revoke_, &QPushButton::clicked, this, [this] { revokeAiConsent(); });
    consentRow->addWidget(revoke_, 0, Qt::AlignVCenter);
    column->addStretch(1);
    refreshConsent();
    return page;
}

void RoomSettingsDialog::refreshConsent()
{
    switch (consent_) {
    case AiConsent::alwaysForRoom:
        consentText_->setText(u"Đã cho phép: Các tệp trong phòng này có thể gửi tới AI khi bạn nhấn Hỏi AI."_s);
        break;
    case AiConsent::oneTime:
        consentText_->setText(u"Cấp quyền tạm thời: Sẽ hỏi lại khi sang phiên mới."_s);
        break;
    case AiConsent::none:
        consentText_->setText(u"Chưa cấp quyền: Ứng dụng sẽ hỏi ý kiến bạn trước mỗi lần phân tích."_s);
        break;
    }
    revoke_->setVisible(consent_ != AiConsent::none);
}

QWidget* RoomSettingsDialog::buildPermissionTab()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 16, 4, 16);
    column->setSpacing(10);
    column->addWidget(textLabel(u"Quyền hạn của bạn trong phòng"_s, page, 700, 15));
    QString roleText = u"Cuộc trò chuyện 1-1: Cả hai bên có quyền trao đổi bình đẳng."_s;
    if (isGroup()) {
        switch (role()) {
        case Role::admin:
            roleText = u"Bạn là Trưởng nhóm (Admin): Có toàn quyền cấu hình, phân vai trò và kiểm duyệt phòng."_s;
            break;
        case Role::moderator:
            roleText = u"Bạn là Phó nhóm (Quản trị viên): Có quyền đổi thông tin, ghim tin, mời và kiểm duyệt thành viên."_s;
            break;
        case Role::member:
            roleText = u"Bạn là Thành viên: Có toàn quyền cài đặt cá nhân (thông báo, âm báo riêng, ghim yêu thích)."_s;
            break;
        }
    }
    auto* roleLabel = textLabel(roleText, page, 400, 13);
    roleLabel->setObjectName(u"room_settings_role_text"_s);
    setTextColor(roleLabel, AppColors::textSecondary(theme));
    column->addWidget(roleLabel);

    const QString managers = u"Trưởng/Phó nhóm"_s;
    const bool moderator = info_.ownPowerLevel >= 50;
    buildPermissionRow(column, u"Gửi tin nhắn & tệp đính kèm"_s, u"Nhắn tin, gửi ảnh, video, tài liệu, bình chọn"_s,
        true, QString());
    buildPermissionRow(column, u"Cài đặt thông báo & âm báo riêng"_s,
        u"Tùy chỉnh thông báo cá nhân không ảnh hưởng người khác"_s, true, QString());
    if (isGroup()) {
        buildPermissionRow(column, u"Chỉnh sửa tên & chủ đề nhóm"_s, u"Đồng bộ tên và mô tả mới đến toàn bộ thành viên"_s,
            canEdit_, managers);
        buildPermissionRow(column, u"Ghim tin nhắn lên đầu phòng"_s, u"Ghim các chỉ đạo hoặc thông báo quan trọng"_s,
            moderator, managers);
        buildPermissionRow(column, u"Mời thành viên mới vào nhóm"_s, u"Thêm đồng nghiệp bằng Matrix ID hoặc danh bạ"_s,
            moderator, managers);
        buildPermissionRow(column, u"Xóa hoặc kích thành viên vi phạm"_s, u"Dọn dẹp thành viên không còn tham gia dự án"_s,
            moderator, managers);
        buildPermissionRow(column, u"Bổ nhiệm & phân quyền Phó nhóm"_s, u"Ủy quyền quản trị cho các thành viên nòng cốt"_s,
            info_.ownPowerLevel >= 100, u"Chỉ Trưởng nhóm"_s);
    }
    column->addWidget(divider(page));
    column->addWidget(textLabel(u"Thông số kỹ thuật Matrix"_s, page, 700, 15));
    const auto fact = [&](const QString& title, const QString& value, const char* name, bool selectable) {
        column->addWidget(textLabel(title, page, 600, 12));
        auto* valueLabel = textLabel(value, page, 400, 13);
        valueLabel->setObjectName(QString::fromLatin1(name));
        setTextColor(valueLabel, AppColors::textSecondary(theme));
        if (selectable)
            valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(valueLabel);
    };
    fact(u"Mã định danh phòng (Room ID)"_s, info_.roomId, "room_settings_room_id", true);
    fact(u"Phiên bản phòng Matrix (Room Version)"_s, versionText(), "room_settings_room_version", false);
    column->addWidget(divider(page));
    fact(u"Liên thông Matrix (Federation)"_s,
        u"Phòng dùng giao thức Matrix. Tùy chính sách homeserver, các thành viên ở máy chủ khác có thể tham gia qua lời mời hoặc alias."_s,
        "room_settings_federation", false);
    column->addStretch(1);
    return page;
}

void RoomSettingsDialog::buildPermissionRow(QVBoxLayout* column, const QString& title, const QString& description,
    bool allowed, const QString& chip)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QString chipText = allowed ? pick(u"Cho phép"_s, u"Allowed"_s, u"បានអនុញ្ញាត"_s, u"已允许"_s) : chip;
    permissions_.append({title, allowed, chipText});
    auto* row = new QWidget(column->parentWidget());
    row->setObjectName(u"room_settings_permission"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    const QColor tone = allowed ? VanuColors::defaultsFor(theme.brightness).success : VanuColors::defaultsFor(theme.brightness).neutral;
    auto* icon = glyphLabel(allowed ? glyph::check : glyph::lock, 18, tone, row);
    icon->setStyleSheet(u"color: %1; background: %2; border-radius: 8px;"_s.arg(tone.name(),
        withAlpha(tone, 0.15).name(QColor::HexArgb)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, row, 600, 13));
    auto* descriptionLabel = textLabel(description, row, 400, 12);
    setTextColor(descriptionLabel, AppColors::textSecondary(theme));
    texts->addWidget(descriptionLabel);
    layout->addLayout(texts, 1);
    auto* chipLabel = textLabel(chipText, row, 600, 11);
    chipLabel->setWordWrap(false);
    chipLabel->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"_s.arg(tone.name(),
        withAlpha(tone, 0.12).name(QColor::HexArgb)));
    layout->addWidget(chipLabel, 0, Qt::AlignVCenter);
    column->addWidget(row);
}

void RoomSettingsDialog::setSaving(bool saving)
{
    saving_ = saving;
    if (save_)
        save_->setEnabled(!saving);
    if (saveSpinner_)
        saveSpinner_->setVisible(saving);
}

void RoomSettingsDialog::showSnack(const QString& text, bool error)
{
    SnackBar snack;
    snack.text = text;
    if (error)
        snack.style = SnackBar::Style::error;
    SnackBarOverlay::show(this, snack);
}

QCoro::Task<void> RoomSettingsDialog::saveGeneral()
{
    if (!canEdit_ || saving_ || !dependencies_.administration)
        co_return;
    QPointer<RoomSettingsDialog> self(this);
    RoomAdministration* administration = dependencies_.administration;
    setSaving(true);
    const QString roomId = info_.roomId;
    const QString name = name_->text().trimmed();
    const QString topic = topic_->toPlainText().trimmed();
    QString currentTopic = initialTopic_;
    if (const std::optional<RoomAdminState> state = administration->roomState(roomId))
        currentTopic = state->topic;
    try {
        if (!name.isEmpty() && name != info_.name) {
            auto renaming = administration->setName(roomId, name);
            co_await std::move(renaming);
        }
        if (self && topic != currentTopic) {
            auto writing = administration->setTopic(roomId, topic);
            co_await std::move(writing);
        }
        if (self)
            showSnack(u"Đã lưu thông tin phòng"_s);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        AppLogService::info(u"Room info not saved: "_s + text, u"ROOM"_s);
        if (self)
            showSnack(u"Không thể lưu thông tin phòng: "_s + text, true);
    }
    if (self)
        setSaving(false);
}

QCoro::Task<void> RoomSettingsDialog::updateNotification(Level level)
{
    if (!dependencies_.services)
        co_return;
    // Each change starts from the rules the previous one left: a tap while one runs waits for it.
    if (levelChanging_) {
        queuedLevel_ = level;
        co_return;
    }
    QPointer<RoomSettingsDialog> self(this);
    RoomSettingsServices* services = dependencies_.services;
    const QString roomId = info_.roomId;
    levelChanging_ = true;
    std::optional<Level> next = level;
    while (next) {
        const Level wanted = *next;
        bool applied = false;
        try {
            auto setting = services->setNotificationLevel(roomId, wanted);
            applied = co_await std::move(setting);
        } catch (const std::exception& error) {
            AppLogService::info(u"Room notification level not set: "_s + QString::fromUtf8(error.what()), u"ROOM"_s);
        }
        if (!self)
            co_return;
        if (applied) {
            level_ = wanted;
            refreshLevelRows();
            showSnack(u"Đã cập nhật thông báo cho phòng này"_s);
        } else {
            showSnack(u"Không thể cập nhật thông báo. Vui lòng thử lại."_s, true);
        }
        next = std::exchange(queuedLevel_, std::nullopt);
    }
    levelChanging_ = false;
}

QCoro::Task<void> RoomSettingsDialog::chooseSoundPreset(NotificationSoundPreset preset)
{
    if (!dependencies_.services)
        co_return;
    QPointer<RoomSettingsDialog> self(this);
    try {
        auto storing = dependencies_.services->setSoundPreset(info_.roomId, preset);
        co_await std::move(storing);
        if (self)
            soundPreset_ = preset;
    } catch (const std::exception& error) {
        AppLogService::info(u"Room sound not stored: "_s + QString::fromUtf8(error.what()), u"ROOM"_s);
        if (self)
            sound_->setCurrentIndex(sound_->findData(static_cast<int>(soundPreset_)));
    }
}

void RoomSettingsDialog::revokeAiConsent()
{
    if (!dependencies_.services)
        return;
    const std::optional<QString> failure = dependencies_.services->revokeAiConsent(info_.roomId);
    // What the store holds now, whatever the removal answered.
    consent_ = dependencies_.services->aiConsent(info_.roomId);
    refreshConsent();
    if (failure)
        showSnack(u"Lỗi: "_s + *failure, true);
    else
        showSnack(u"Đã thu hồi quyền phân tích AI cho phòng này"_s);
}

} // namespace zv
