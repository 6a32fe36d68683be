#include "features/notifications/screens/notification_settings_screen.h"

#include "core/notifications/banners/in_app_notification_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "core/theme/app_colors.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kAmber(0xB2, 0x6A, 0x00);

// The page's on/off switch: the thumb in the primary colour when on.
class SettingSwitch : public QAbstractButton
{
public:
    explicit SettingSwitch(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor primary = AppColors::primaryOf(theme);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor track = isChecked() ? primary : AppColors::border(theme);
        if (isChecked())
            track.setAlphaF(0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(2, 5, 40, 16), 8, 8);
        painter.setBrush(isChecked() ? primary : (theme.isDark() ? QColor(0xB0, 0xB6, 0xC2) : QColor(Qt::white)));
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        const double x = isChecked() ? 22 : 2;
        painter.drawEllipse(QRectF(x, 3, 20, 20));
    }
};

// A row that reports a click anywhere on it.
class TapRow : public QWidget
{
public:
    TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString testNotificationBody(bool preview)
{
    if (preview)
        return u"🔔 Thông báo đẩy ra ngoài hệ thống thành công!"_s;
    return u"🔔 Bạn có 1 tin nhắn mới"_s;
}

// The first room the room service holds, else a placeholder room of the homeserver.
QString testRoomId(const NotificationSettingsScreenServices& services)
{
    const QStringList rooms = services.roomIds ? services.roomIds() : QStringList();
    if (!rooms.isEmpty())
        return rooms.first();
    return u"!sample_room:"_s + (services.serverName ? services.serverName() : QString());
}

// The label of the sound row: the custom file's name, else the preset's label.
QString soundSubtitle(const NotificationSettings& settings)
{
    if (settings.soundPreset == NotificationSoundPreset::customFile && settings.customSoundName
        && !settings.customSoundName->isEmpty())
        return u"📁 "_s + *settings.customSoundName;
    return NotificationSoundPresets::label(settings.soundPreset);
}

} // namespace

NotificationSettingsScreen::NotificationSettingsScreen(NotificationSettingsScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"NotificationSettingsScreen"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new VanuAppBar(u"Thông báo & Âm thanh"_s, {}, this);
    appBar_->setCanGoBack(static_cast<bool>(services_.goBack));
    connect(appBar_, &VanuAppBar::backRequested, this, [this] {
        if (services_.goBack)
            services_.goBack();
    });
    appBar_->hide();
    layout->addWidget(appBar_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_, 1);
    auto* spinner = plain(u"…"_s, this);
    spinner->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(spinner);
    load();
    checkPermissions();
    // Permissions may have changed while the app was in the background.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            checkPermissions();
    });
}

NotificationSettingsScreen::~NotificationSettingsScreen()
{
    if (sheet_)
        sheet_->dismiss();
}

QCoro::Task<void> NotificationSettingsScreen::load()
{
    std::weak_ptr<int> alive = life_;
    std::optional<QString> userId;
    if (services_.currentUserId)
        userId = services_.currentUserId();
    NotificationSettings loaded;
    if (services_.settings)
        loaded = co_await services_.settings->loadSettingsForUser(userId);
    if (alive.expired())
        co_return;
    settings_ = loaded;
    loading_ = false;
    appBar_->show();
    rebuild();
    emit this->loaded();
}

QCoro::Task<void> NotificationSettingsScreen::checkPermissions()
{
    std::weak_ptr<int> alive = life_;
    if (!services_.checkNotificationPermission)
        co_return;
    try {
        const bool allowed = co_await services_.checkNotificationPermission();
        if (!alive.expired())
            permission_ = allowed;
    } catch (...) {
    }
}

QAbstractButton* NotificationSettingsScreen::switchFor(const QString& title) const
{
    return switches_.value(title);
}

QWidget* NotificationSettingsScreen::rowFor(const QString& title) const
{
    return rows_.value(title);
}

QWidget* NotificationSettingsScreen::soundRowFor(const QString& title) const
{
    return soundRows_.value(title);
}

QWidget* NotificationSettingsScreen::switchRow(const QString& title, const QString& subtitle,
                                               bool NotificationSettings::*field)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plain(title, row);
    titleLabel->setFont(WidgetTheme::font(QFont::Medium, 14));
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    auto* subtitleLabel = plain(subtitle, row);
    subtitleLabel->setFont(WidgetTheme::font(QFont::Normal, 11.5));
    subtitleLabel->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    auto* toggle = new SettingSwitch(row);
    toggle->setChecked(settings_.*field);
    toggle->setAccessibleName(title);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    switches_.insert(title, toggle);
    connect(toggle, &QAbstractButton::toggled, this, [this, field](bool on) {
        NotificationSettings next = settings_;
        next.*field = on;
        update(next);
    });
    return row;
}

QWidget* NotificationSettingsScreen::tapRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                                            const QString& subtitleColor, bool boldSubtitle)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* row = new TapRow(std::move(onTap), nullptr);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plain(title, row);
    titleLabel->setFont(WidgetTheme::font(QFont::Medium, 14));
    titleLabel->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    auto* subtitleLabel = plain(subtitle, row);
    subtitleLabel->setObjectName(u"RowSubtitle"_s);
    subtitleLabel->setFont(WidgetTheme::font(boldSubtitle ? QFont::Bold : QFont::Normal, boldSubtitle ? 12 : 11.5));
    subtitleLabel->setStyleSheet(
        u"color: %1;"_s.arg(subtitleColor.isEmpty() ? AppColors::textSecondary(theme).name() : subtitleColor));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    layout->addLayout(texts, 1);
    auto* chevron = plain(u"›"_s, row);
    chevron->setStyleSheet(u"color: %1; font-size: 20px;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    rows_.insert(title, row);
    return row;
}

QWidget* NotificationSettingsScreen::section(const QString& caption, const QList<QWidget*>& rows)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = plain(caption, box);
    QFont font = WidgetTheme::font(QFont::Bold, 11, 0.8);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(u"color: %1; padding-left: 4px;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(label);
    auto* card = new QFrame(box);
    card->setObjectName(u"SettingsSectionCard"_s);
    card->setStyleSheet(u"QFrame#SettingsSectionCard { background: %1; border: 1px solid %2; border-radius: 14px; }"
                        u"QFrame#SettingsDivider { background: %2; border: none; }"_s
                            .arg(AppColors::surface(theme).name(), AppColors::border(theme).name()));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 2, 0, 2);
    cardLayout->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(card);
            divider->setObjectName(u"SettingsDivider"_s);
            divider->setFixedHeight(1);
            cardLayout->addWidget(divider);
        }
        rows[i]->setParent(card);
        cardLayout->addWidget(rows[i]);
    }
    layout->addWidget(card);
    return box;
}

void NotificationSettingsScreen::rebuild()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPalette page = palette();
    page.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(page);
    switches_.clear();
    rows_.clear();

    auto* content = new QWidget;
    content->setObjectName(u"NotificationSettingsContent"_s);
    content->setStyleSheet(u"QWidget#NotificationSettingsContent { background: %1; }"_s
                               .arg(AppColors::background(theme).name()));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(content);
    column->setMaximumWidth(680);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);

    using S = NotificationSettings;
    layout->addWidget(section(u"TIN NHẮN & CUỘC TRÒ CHUYỆN"_s, {
        switchRow(u"Cuộc trò chuyện cá nhân (1-1)"_s, u"Nhận thông báo khi có tin nhắn riêng từ đồng nghiệp"_s,
                  &S::enableDirectMessages),
        switchRow(u"Nhóm trò chuyện"_s, u"Nhận thông báo từ các phòng nhóm công ty"_s, &S::enableGroupMessages),
        switchRow(u"Khi được nhắc tên (@mention)"_s, u"Luôn thông báo khi ai đó nhắc tên bạn (@bạn hoặc @all)"_s,
                  &S::enableMentions),
    }));
    layout->addWidget(section(u"MẠNG XÃ HỘI & DADU VU"_s, {
        switchRow(u"Bình luận & Phản hồi"_s,
                  u"Nhận thông báo khi đồng nghiệp bình luận bài viết hoặc trả lời bình luận của bạn"_s,
                  &S::enableSocialComments),
        switchRow(u"Cảm xúc bài viết, bình luận & Trang cá nhân"_s,
                  u"Nhận thông báo khi ai đó thả cảm xúc hoặc yêu thích trang Dadu vu của bạn"_s,
                  &S::enableSocialReactions),
        switchRow(u"Nhắc tên (@mention) trên Dadu vu"_s,
                  u"Luôn thông báo khi bạn được gắn thẻ trong bài viết hoặc nhắc tên ở bình luận"_s,
                  &S::enableSocialMentions),
        switchRow(u"Bài viết mới từ bạn bè & người theo dõi"_s,
                  u"Nhận thông báo đẩy khi bạn bè kết nối hoặc người bạn theo dõi đăng bài mới"_s,
                  &S::enableSocialNewPosts),
    }));
    QList<QWidget*> soundRows{switchRow(u"Âm thanh thông báo"_s, u"Phát âm thanh khi có tin nhắn mới đến"_s,
                                        &S::enableSound)};
    if (settings_.enableSound)
        soundRows.append(tapRow(u"Kiểu âm báo tin nhắn"_s, soundSubtitle(settings_), [this] { showSoundPicker(); },
                                AppColors::primaryOf(theme).name(), true));
    soundRows.append(switchRow(u"Rung phản hồi"_s,
                               u"Rung khi nhận tin nhắn. Cuộc gọi đến luôn đổ chuông và rung theo cài đặt hệ thống."_s,
                               &S::enableVibration));
    soundRows.append(switchRow(u"Xem trước nội dung tin nhắn"_s, u"Hiển thị trích đoạn nội dung tin trên màn hình khóa"_s,
                               &S::showMessagePreview));
    layout->addWidget(section(u"ÂM BÁO & HIỆU ỨNG RUNG"_s, soundRows));
    layout->addWidget(section(u"HUY HIỆU ICON & BONG BÓNG CHAT NỔI (QUENTA STYLE)"_s, {
        switchRow(u"Huy hiệu số tin mới trên icon app"_s,
                  u"Hiển thị chấm đỏ đếm số lượng tin nhắn chưa đọc trên biểu tượng ứng dụng"_s,
                  &S::enableAppBadge),
        switchRow(u"Bong bóng chat nổi (Chat Heads)"_s,
                  u"Hiện bong bóng avatar tròn kéo thả và hít mép khi có tin nhắn mới trong ứng dụng"_s,
                  &S::enableChatBubbles),
    }));
    layout->addWidget(section(u"BỘ CÔNG CỤ THỬ NGHIỆM & CHẨN ĐOÁN THÔNG BÁO"_s, {
        tapRow(u"Thử gửi Thông báo Hệ thống ra ngoài"_s,
               u"Đẩy thông báo trực tiếp ra thanh trạng thái OS, màn hình khóa và phát chuông"_s,
               [this] { testSystemNotification(); }),
        tapRow(u"Thử nghiệm Bong bóng Chat nổi & Badge"_s,
               u"Mô phỏng tin nhắn mới để hiện Chat Head kéo thả và huy hiệu số đỏ"_s,
               [this] { testChatBubbleAndBadge(); }),
        tapRow(u"Kiểm tra Kết nối Matrix Pusher & FCM"_s, u"Đăng ký lại token đẩy thông báo với máy chủ Matrix Synapse"_s,
               [this] { testMatrixPusherConnection(); }),
    }));
    layout->addStretch(1);

    const int scrollPosition = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

QCoro::Task<void> NotificationSettingsScreen::update(NotificationSettings next)
{
    std::weak_ptr<int> alive = life_;
    const NotificationSettings previous = settings_;
    settings_ = next;
    // The sound row comes and goes with the sound switch; every other change keeps the page as it is.
    if (previous.enableSound != next.enableSound || previous.soundPreset != next.soundPreset
        || previous.customSoundName != next.customSoundName)
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    std::optional<QString> userId;
    if (services_.currentUserId)
        userId = services_.currentUserId();
    if (services_.settings)
        co_await services_.settings->updateSettings(next, userId);
    if (alive.expired())
        co_return;
    if (previous.enableSocialNewPosts != next.enableSocialNewPosts && services_.saveSocialPreference)
        services_.saveSocialPreference(u"notify_new_posts"_s, next.enableSocialNewPosts);
    const bool socialChanged = previous.enableSocialComments != next.enableSocialComments
                               || previous.enableSocialReactions != next.enableSocialReactions
                               || previous.enableSocialMentions != next.enableSocialMentions
                               || previous.enableSocialNewPosts != next.enableSocialNewPosts;
    if (socialChanged && services_.ensureSocialPushRules)
        services_.ensureSocialPushRules(next);
}

void NotificationSettingsScreen::snack(const QString& text, const QColor& color, int ms)
{
    SnackBarLook look;
    look.background = color;
    SnackBarOverlay::show(this, text, ms, look);
}

// ---- the sound picker ----

void NotificationSettingsScreen::showSoundPicker()
{
    if (sheet_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    sheet_ = new DraggableSheet(this, DraggableSheetSize{0.75, 0.4, 0.92}, AppColors::surface(theme));
    sheet_->setObjectName(u"SoundPickerSheet"_s);
    rebuildSheet();
    sheet_->show();
}

void NotificationSettingsScreen::rebuildSheet()
{
    if (!sheet_)
        return;
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    soundRows_.clear();
    auto* content = new QWidget(sheet_->content());
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 4, 20, 20);
    layout->setSpacing(4);

    auto* header = plain(u"🎵  Âm thanh thông báo"_s, content);
    header->setFont(WidgetTheme::font(QFont::Bold, 17));
    header->setStyleSheet(u"color: %1;"_s.arg(AppColors::textPrimary(theme).name()));
    layout->addWidget(header);
    auto* hint = plain(u"Chọn âm thanh phát ra khi có tin nhắn hoặc thông báo mới"_s, content);
    hint->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(hint);
    auto divider = [&] {
        auto* line = new QFrame(content);
        line->setFixedHeight(1);
        line->setStyleSheet(u"background: %1;"_s.arg(AppColors::border(theme).name()));
        layout->addSpacing(6);
        layout->addWidget(line);
        layout->addSpacing(6);
    };
    divider();

    auto radioRow = [&](const QString& title, const QString& subtitle, bool selected, const QString& tag,
                        const QString& subtitleStyle, std::function<void()> onTap) {
        auto* row = new TapRow(std::move(onTap), content);
        row->setObjectName(u"SoundRow"_s);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 8, 4, 8);
        rowLayout->setSpacing(12);
        auto* radio = plain(selected ? u"◉"_s : u"○"_s, row);
        radio->setStyleSheet(u"color: %1; font-size: 20px;"_s
                                 .arg(selected ? primary.name() : AppColors::textSecondary(theme).name()));
        rowLayout->addWidget(radio, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLine = new QHBoxLayout;
        auto* titleLabel = plain(title, row);
        titleLabel->setWordWrap(false);
        titleLabel->setFont(WidgetTheme::font(selected ? QFont::Bold : QFont::Medium, 14));
        titleLabel->setStyleSheet(u"color: %1;"_s
                                      .arg(selected ? primary.name() : AppColors::textPrimary(theme).name()));
        titleLine->addWidget(titleLabel);
        if (!tag.isEmpty()) {
            auto* tagLabel = plain(tag, row);
            tagLabel->setStyleSheet(u"color: %1; border: 1px solid %1; border-radius: 6px; padding: 0 5px;"
                                    u" font-size: 10px; font-weight: 700;"_s.arg(primary.name()));
            titleLine->addWidget(tagLabel);
        }
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        auto* subtitleLabel = plain(subtitle, row);
        subtitleLabel->setStyleSheet(subtitleStyle);
        texts->addWidget(subtitleLabel);
        rowLayout->addLayout(texts, 1);
        layout->addWidget(row);
        soundRows_.insert(title, row);
    };

    const QString grey = u"color: %1;"_s.arg(AppColors::textSecondary(theme).name());
    for (const auto preset : NotificationSoundPresets::all()) {
        if (preset == NotificationSoundPreset::customFile)
            continue;
        radioRow(NotificationSoundPresets::label(preset), NotificationSoundPresets::description(preset),
                 settings_.soundPreset == preset, {}, grey, [this, preset] { choosePreset(preset); });
    }
    divider();
    const QString name = settings_.customSoundName.value_or(QString());
    const bool hasName = !name.isEmpty();
    radioRow(u"Tệp âm thanh tùy chọn"_s,
             hasName ? u"📁 "_s + name : u"Chọn file MP3, WAV, OGG, M4A từ bộ nhớ thiết bị"_s,
             settings_.soundPreset == NotificationSoundPreset::customFile, u"TỰ CHỌN"_s,
             hasName ? u"color: #2E7D32; font-weight: 600;"_s : grey, [this] {
                 if (!settings_.customSoundPath || settings_.customSoundPath->isEmpty())
                     chooseCustomFile();
                 else
                     choosePreset(NotificationSoundPreset::customFile);
             });
    layout->addSpacing(10);
    auto* browse = new QPushButton(hasName ? u"📂  Đổi tệp âm thanh khác..."_s
                                           : u"📂  Duyệt tệp âm thanh từ thiết bị..."_s, content);
    browse->setObjectName(u"BrowseSoundButton"_s);
    browse->setMinimumHeight(42);
    browse->setCursor(Qt::PointingHandCursor);
    browse->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1.5px solid %1;"
                          u" border-radius: 10px; font-weight: 600; }"_s.arg(primary.name()));
    connect(browse, &QPushButton::clicked, this, [this] { chooseCustomFile(); });
    layout->addWidget(browse);
    layout->addStretch(1);
    sheet_->setContent(content);
}

QCoro::Task<void> NotificationSettingsScreen::choosePreset(NotificationSoundPreset preset)
{
    std::weak_ptr<int> alive = life_;
    NotificationSettings next = settings_;
    next.soundPreset = preset;
    QMetaObject::invokeMethod(this, [this] { rebuildSheet(); }, Qt::QueuedConnection);
    co_await update(next);
    if (alive.expired() || !services_.settings)
        co_return;
    co_await services_.settings->playSampleSound(preset);
}

QCoro::Task<void> NotificationSettingsScreen::chooseCustomFile()
{
    std::weak_ptr<int> alive = life_;
    std::optional<QString> path;
    try {
        if (!services_.pickSoundFile)
            throw std::runtime_error("no file picker");
        path = services_.pickSoundFile(this);
    } catch (const std::exception& error) {
        snack(u"Lỗi chọn tệp âm thanh: %1"_s.arg(QString::fromUtf8(error.what())), QColor(0xC6, 0x28, 0x28), 4000);
        co_return;
    }
    if (!path || path->isEmpty() || alive.expired())
        co_return;
    const QString name = QFileInfo(*path).fileName();
    NotificationSettings next = settings_;
    next.soundPreset = NotificationSoundPreset::customFile;
    next.customSoundPath = *path;
    next.customSoundName = name;
    QMetaObject::invokeMethod(this, [this] { rebuildSheet(); }, Qt::QueuedConnection);
    co_await update(next);
    if (alive.expired())
        co_return;
    if (services_.settings)
        co_await services_.settings->playSampleSound(NotificationSoundPreset::customFile, *path);
    if (alive.expired())
        co_return;
    snack(u"🎵 Đã chọn âm thanh tùy chọn: %1"_s.arg(name), kGreen, 3000);
}

// ---- diagnostics ----

QCoro::Task<void> NotificationSettingsScreen::testSystemNotification()
{
    std::weak_ptr<int> alive = life_;
    if (services_.requestPermission)
        co_await services_.requestPermission();
    const QString body = testNotificationBody(settings_.showMessagePreview);
    if (services_.showNotification)
        co_await services_.showNotification(u"i-Zentrivo@QVR"_s, body);
    if (alive.expired())
        co_return;
    snack(u"✅ Đã đẩy thông báo ra thanh trạng thái OS! Vui lòng vuốt từ đỉnh màn hình xuống để xem."_s, kGreen, 4000);
}

QCoro::Task<void> NotificationSettingsScreen::testChatBubbleAndBadge()
{
    std::weak_ptr<int> alive = life_;
    if (settings_.enableAppBadge && services_.updateBadgeCount)
        co_await services_.updateBadgeCount(1);
    if (alive.expired())
        co_return;
    const QString roomId = testRoomId(services_);
    if (services_.banners) {
        InAppNotification item;
        item.body = u"💬 Thử nghiệm bong bóng chat nổi kiểu Quenta!"_s;
        item.id = u"test_"_s + QString::number(QDateTime::currentMSecsSinceEpoch());
        item.roomId = roomId;
        item.title = u"Trợ lý QVR"_s;
        item.senderName = item.title;
        item.roomName = u"Phòng kiểm tra"_s;
        services_.banners->notify(item);
    }
    if (settings_.enableChatBubbles)
        snack(u"✅ Đã kích hoạt Bong bóng chat nổi (In-App & Android Bubble)!"_s, kGreen, 4000);
    else
        snack(u"ℹ️ Bạn đang tắt \"Bong bóng chat nổi\". Vui lòng bật công tắc ở mục trên để thử nghiệm."_s, kAmber,
              4000);
}

QCoro::Task<void> NotificationSettingsScreen::testMatrixPusherConnection()
{
    std::weak_ptr<int> alive = life_;
    QString token;
    try {
        if (services_.getToken)
            token = co_await services_.getToken();
        if (services_.registerMatrixPusher)
            co_await services_.registerMatrixPusher();
    } catch (const std::exception& error) {
        if (!alive.expired())
            snack(u"Lỗi kết nối Pusher: %1"_s.arg(QString::fromUtf8(error.what())), QColor(0xC6, 0x28, 0x28), 4000);
        co_return;
    }
    if (alive.expired())
        co_return;
    showPusherDialog(token);
}

void NotificationSettingsScreen::showPusherDialog(const QString& token)
{
    const std::optional<QString> userId = services_.currentUserId ? services_.currentUserId() : std::nullopt;
    const bool registered = services_.pusherRegistered && services_.pusherRegistered();
    const AppThemeData theme = WidgetTheme::of(this);

    auto* dialog = new QDialog(this);
    dialog->setObjectName(u"PusherCheckDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Kết nối Đẩy Thông báo"_s);
    dialog->setMinimumWidth(500);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    auto* title = plain(u"✅  Kết nối Đẩy Thông báo"_s, dialog);
    title->setFont(WidgetTheme::font(QFont::Bold, 17));
    layout->addWidget(title);
    const QString user = userId && !userId->isEmpty() ? *userId : u"Chưa đăng nhập"_s;
    layout->addWidget(plain(u"• Tài khoản Matrix: "_s + user, dialog));
    layout->addWidget(plain(u"• FCM Token: "_s + (token.isEmpty() ? u"Chưa khả dụng"_s : u"Đã sẵn sàng"_s), dialog));
    auto* gateway = plain(u"• Matrix Sygnal Pusher: "_s + (services_.gatewayNotifyUrl ? services_.gatewayNotifyUrl() : QString()),
                          dialog);
    gateway->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(gateway);
    auto* state = plain(registered ? u"✅ Pusher đã được máy chủ Matrix xác nhận đăng ký."_s
                                   : u"⚠️ Chưa xác nhận Pusher. Hãy mở lại ứng dụng khi có mạng rồi thử lại."_s,
                        dialog);
    state->setObjectName(u"PusherState"_s);
    state->setStyleSheet(u"color: %1; font-weight: 600;"_s.arg(registered ? kGreen.name() : kAmber.name()));
    layout->addWidget(state);
    auto* note = plain(u"Lưu ý: kiểm tra này xác nhận đăng ký thiết bị. Hãy thử gửi tin khi app bị vuốt khỏi Recent Apps "
                       u"để nghiệm thu thông báo nền."_s, dialog);
    note->setStyleSheet(u"color: %1; font-size: 11px;"_s.arg(AppColors::textSecondary(theme).name()));
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Đóng"_s, QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->open();
}

void NotificationSettingsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !loading_ && !property("rebuilding").toBool()) {
        setProperty("rebuilding", true);
        rebuild();
        setProperty("rebuilding", false);
    }
}

} // namespace zv
