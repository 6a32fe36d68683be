#include "features/security_setup/screens/recovery_key_restore_screen.h"

#include "core/matrix/providers/e2ee_notifier.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/room_service.h"
#include "core/theme/app_colors.h"
#include "features/security_setup/logic/other_devices.h"
#include "features/security_setup/logic/recovery_key_input.h"
#include "features/security_setup/logic/session_owner_check.h"
#include "features/security_setup/widgets/security_widgets.h"
#include "platform/router/router.h"
#include "platform/router/router_back.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/tooltip_delay.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kRestoreFailed = u"Không thể khôi phục. Vui lòng kiểm tra lại thông tin và thử lại."_s;
const QString kSlowNotice = u"Khôi phục đang mất nhiều thời gian hơn dự kiến. Thao tác vẫn đang chạy; vui lòng chờ, "
                            u"không thử lại lúc này."_s;

// One device of the other-device tab: a painted row that opens a verification for it when clicked.
class DeviceRow : public ForwardCard
{
public:
    DeviceRow(const matrix::StoredDevice& device, const QHash<QString, matrix::Device>& records, QWidget* parent)
        : ForwardCard(parent)
        , verified_(device.verified)
    {
        name_ = otherDeviceName(device.deviceId, records);
        idLine_ = u"ID: "_s + device.deviceId;
        const auto record = records.constFind(device.deviceId);
        if (record != records.constEnd()) {
            if (!record->lastSeenIp.isEmpty())
                idLine_ += u" · IP: "_s + record->lastSeenIp;
            if (record->lastSeenTs)
                activity_ = otherDeviceActivity(*record->lastSeenTs);
        }
        setText(name_);
        setFixedHeight(activity_.isEmpty() ? 68 : 86);
    }

protected:
    QColor restingEdge(const AppThemeData& theme) const override
    {
        return verified_ ? AccountColors::success(theme) : AppColors::border(theme);
    }

    void paintContent(QPainter& painter, const AppThemeData& theme) override
    {
        const QColor success = AccountColors::success(theme);
        const QRectF circle(14, (height() - 40) / 2.0, 40, 40);
        QColor tint = verified_ ? success : AppColors::textSecondary(theme);
        tint.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
        drawMaterialGlyph(painter, circle, verified_ ? glyph::verifiedUser : glyph::devices,
            verified_ ? success : AppColors::textSecondary(theme), 22);

        const qreal left = 66;
        const qreal right = width() - 40;
        qreal y = activity_.isEmpty() ? 14 : 12;
        QFont bold = WidgetTheme::font(700, 14);
        painter.setFont(bold);
        painter.setPen(theme.text);
        const QFontMetricsF boldMetrics(bold);
        const QString name = boldMetrics.elidedText(name_, Qt::ElideRight, right - left - (verified_ ? 96 : 0));
        painter.drawText(QPointF(left, y + boldMetrics.ascent()), name);
        if (verified_) {
            QFont small = WidgetTheme::font(600, 11);
            const QFontMetricsF smallMetrics(small);
            const QString badge = u"Đã xác thực"_s;
            const QRectF badgeBox(left + boldMetrics.horizontalAdvance(name) + 8, y + 1,
                smallMetrics.horizontalAdvance(badge) + 12, smallMetrics.height() + 2);
            QColor badgeFill = success;
            badgeFill.setAlphaF(0.15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(badgeFill);
            painter.drawRoundedRect(badgeBox, 8, 8);
            painter.setFont(small);
            painter.setPen(success);
            painter.drawText(badgeBox, Qt::AlignCenter, badge);
        }
        y += boldMetrics.height() + 4;
        QFont detail = WidgetTheme::font(400, 12);
        const QFontMetricsF detailMetrics(detail);
        painter.setFont(detail);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(QPointF(left, y + detailMetrics.ascent()),
            detailMetrics.elidedText(idLine_, Qt::ElideRight, right - left));
        if (!activity_.isEmpty()) {
            y += detailMetrics.height() + 2;
            painter.drawText(QPointF(left, y + detailMetrics.ascent()), activity_);
        }
    }

private:
    bool verified_;
    QString name_;
    QString idLine_;
    QString activity_;
};

QFont keyFieldFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(15);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QWidget* scrollingPage(QWidget* content, QWidget* parent)
{
    auto* page = new CenteredColumn(560, 24, parent);
    page->column()->addWidget(content);
    page->column()->addStretch(1);
    return page;
}

} // namespace

RecoveryKeyRestoreScreen::RecoveryKeyRestoreScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, int initialTab, QWidget* parent)
    : QWidget(parent)
    , providers_(providers)
    , router_(router)
{
    setObjectName(u"RecoveryKeyRestoreScreen"_s);
    slowTimer_.setSingleShot(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    topBar_ = new AccountTopBar(u"Khôi phục bảo mật"_s, this);
    connect(topBar_, &AccountTopBar::backRequested, this, &RecoveryKeyRestoreScreen::goBack);
    outer->addWidget(topBar_);
    tabs_ = new QTabBar(this);
    tabs_->setExpanding(true);
    tabs_->setDrawBase(true);
    tabs_->setFont(WidgetTheme::font(600, 14));
    tabs_->addTab(u"Khóa"_s);
    tabs_->addTab(u"Mật khẩu"_s);
    tabs_->addTab(u"Thiết bị khác"_s);
    outer->addWidget(tabs_);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(scrollingPage(buildKeyTab(), pages_));
    pages_->addWidget(scrollingPage(buildPassphraseTab(), pages_));
    devicesPage_ = buildDevicesTab();
    pages_->addWidget(devicesPage_);
    outer->addWidget(pages_, 1);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    tabs_->setCurrentIndex(std::clamp(initialTab, 0, 2));
    pages_->setCurrentIndex(tabs_->currentIndex());

    refresh();
    QPointer<RecoveryKeyRestoreScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->loadOtherDevices();
    }, Qt::QueuedConnection);
}

RecoveryKeyRestoreScreen::~RecoveryKeyRestoreScreen()
{
    // A run still inside the engine ends without touching a screen that is gone.
    ++restoreGeneration_;
    slowTimer_.stop();
}

int RecoveryKeyRestoreScreen::currentTab() const
{
    return tabs_->currentIndex();
}

E2EENotifier& RecoveryKeyRestoreScreen::notifier() const
{
    return providers_.read(e2eeProvider);
}

QWidget* RecoveryKeyRestoreScreen::header(char16_t glyph, const QString& title, const QString& description,
    QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new IconTile(glyph, 64, 32, 32, box), 0, Qt::AlignHCenter);
    auto* heading = new ThemedLabel(title, 700, 20, ThemedLabel::Role::text, box);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new ThemedLabel(description, 400, 14, ThemedLabel::Role::muted, box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    TabStatus status;
    status.slow = new ThemedLabel(kSlowNotice, 500, 13, ThemedLabel::Role::primary, box);
    status.slow->setWordWrap(true);
    status.slow->setAlignment(Qt::AlignCenter);
    column->addWidget(status.slow);
    status.error = new MessageCard(glyph::errorOutline, QString(), MessageCard::Tone::error, box);
    column->addWidget(status.error);
    statuses_.append(status);
    return box;
}

SecurityButton* RecoveryKeyRestoreScreen::resetLink(QWidget* parent)
{
    auto* link = new SecurityButton(u"Quên khóa & không còn thiết bị cũ? Tạo khóa bảo mật mới"_s,
        SecurityButtonKind::dangerText, security_glyph::restartAlt, parent);
    connect(link, &QPushButton::clicked, this, [this] {
        if (router_)
            router_->push(u"/recovery-key-setup"_s);
    });
    resetLinks_.append(link);
    return link;
}

MessageCard* RecoveryKeyRestoreScreen::helpCard(const QString& title, const QString& text, QWidget* parent)
{
    auto* card = new MessageCard(glyph::helpOutline, title, MessageCard::Tone::neutral, parent);
    card->setDetail(text);
    return card;
}

QWidget* RecoveryKeyRestoreScreen::buildKeyTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(header(glyph::vpnKey, u"Nhập khóa phục hồi"_s,
        u"Nhập khóa 48 ký tự (bắt đầu bằng Es...) mà bạn đã lưu khi thiết lập mã hóa."_s, tab));
    keyField_ = new QPlainTextEdit(tab);
    keyField_->setObjectName(u"recovery-key-field"_s);
    keyField_->setFont(keyFieldFont());
    keyField_->setPlaceholderText(u"EsXX XXXX XXXX XXXX..."_s);
    keyField_->setTabChangesFocus(true);
    const int lines = QFontMetrics(keyField_->font()).lineSpacing() * 3;
    keyField_->setFixedHeight(lines + 24);
    connect(keyField_, &QPlainTextEdit::textChanged, this, &RecoveryKeyRestoreScreen::clearError);
    column->addWidget(keyField_);
    keyButton_ = new SecurityButton(u"Khôi phục"_s, SecurityButtonKind::primary, std::nullopt, tab);
    keyButton_->setObjectName(u"restore-with-key"_s);
    connect(keyButton_, &QPushButton::clicked, this, &RecoveryKeyRestoreScreen::restoreWithKey);
    column->addWidget(keyButton_);
    column->addWidget(helpCard(u"Không tìm thấy khóa?"_s, u"Kiểm tra file đã lưu hoặc trình quản lý mật khẩu."_s, tab));
    column->addWidget(resetLink(tab), 0, Qt::AlignLeft);
    return tab;
}

QWidget* RecoveryKeyRestoreScreen::buildPassphraseTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(header(glyph::password, u"Nhập cụm từ bảo mật"_s,
        u"Nhập mật khẩu hoặc cụm từ bảo mật bạn đã đặt cho tài khoản này."_s, tab));
    passphraseField_ = new SecretField(QString(), u"Nhập mật khẩu bảo mật..."_s, glyph::password, tab);
    passphraseField_->setObjectName(u"passphrase-field"_s);
    connect(passphraseField_, &SecretField::edited, this, &RecoveryKeyRestoreScreen::clearError);
    connect(passphraseField_, &SecretField::submitted, this, [this] {
        if (!restoring_)
            restoreWithPassphrase();
    });
    column->addWidget(passphraseField_);
    passphraseButton_ = new SecurityButton(u"Khôi phục"_s, SecurityButtonKind::primary, std::nullopt, tab);
    passphraseButton_->setObjectName(u"restore-with-passphrase"_s);
    connect(passphraseButton_, &QPushButton::clicked, this, &RecoveryKeyRestoreScreen::restoreWithPassphrase);
    column->addWidget(passphraseButton_);
    column->addWidget(helpCard(u"Quên mật khẩu?"_s,
        u"Nếu bạn quên mật khẩu, hãy thử sử dụng Khóa phục hồi (Recovery Key)."_s, tab));
    column->addWidget(resetLink(tab), 0, Qt::AlignLeft);
    return tab;
}

QWidget* RecoveryKeyRestoreScreen::buildDevicesTab()
{
    devicesState_ = new QStackedWidget(this);

    devicesLoading_ = new QWidget(devicesState_);
    auto* loading = new QVBoxLayout(devicesLoading_);
    loading->addStretch(1);
    loading->addWidget(new BusySpinner(32, devicesLoading_), 0, Qt::AlignCenter);
    loading->addStretch(1);
    devicesState_->addWidget(devicesLoading_);

    auto* empty = new QWidget(devicesState_);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(new IconTile(security_glyph::devicesOther, 96, 56, 48, empty), 0, Qt::AlignHCenter);
    auto* none = new ThemedLabel(u"Không tìm thấy thiết bị khác"_s, 700, 18, ThemedLabel::Role::text, empty);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    auto* needOne = new ThemedLabel(u"Bạn cần có ít nhất một thiết bị khác đang đăng nhập để xác thực."_s, 400, 14,
        ThemedLabel::Role::muted, empty);
    needOne->setAlignment(Qt::AlignCenter);
    needOne->setWordWrap(true);
    emptyColumn->addWidget(needOne);
    auto* reload = new SecurityButton(u"Làm mới"_s, SecurityButtonKind::outlined, glyph::refresh, empty);
    connect(reload, &QPushButton::clicked, this, [this] { loadOtherDevices(); });
    emptyColumn->addWidget(reload, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(resetLink(empty), 0, Qt::AlignHCenter);
    devicesEmpty_ = scrollingPage(empty, devicesState_);
    devicesState_->addWidget(devicesEmpty_);

    auto* list = new QWidget(devicesState_);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(12);
    listColumn->addWidget(header(security_glyph::phonelinkLock, u"Xác thực từ thiết bị khác"_s,
        u"Chọn thiết bị đang mở ứng dụng để nhận tín hiệu xác thực chéo (Emoji SAS hoặc mã QR). Danh sách đã được "
        u"sắp xếp theo thiết bị vừa hoạt động gần nhất."_s,
        list));
    sendRequest_ = new SecurityButton(QString(), SecurityButtonKind::primary, security_glyph::phonelinkLock, list);
    sendRequest_->setObjectName(u"send-verification-request"_s);
    connect(sendRequest_, &QPushButton::clicked, this, [this] {
        if (!otherDevices_.empty())
            openDeviceVerification(otherDevices_.front().deviceId);
    });
    listColumn->addWidget(sendRequest_);
    auto* rows = new QWidget(list);
    deviceRows_ = new QVBoxLayout(rows);
    deviceRows_->setContentsMargins(0, 0, 0, 0);
    deviceRows_->setSpacing(12);
    listColumn->addWidget(rows);
    auto* reloadList = new SecurityButton(u"Làm mới"_s, SecurityButtonKind::text, glyph::refresh, list);
    connect(reloadList, &QPushButton::clicked, this, [this] { loadOtherDevices(); });
    listColumn->addWidget(reloadList, 0, Qt::AlignLeft);
    listColumn->addWidget(resetLink(list), 0, Qt::AlignLeft);
    devicesList_ = scrollingPage(list, devicesState_);
    devicesState_->addWidget(devicesList_);
    return devicesState_;
}

void RecoveryKeyRestoreScreen::refresh()
{
    for (const TabStatus& status : statuses_) {
        status.slow->setVisible(restoreSlow_);
        status.error->setVisible(errorText_.has_value());
        status.error->setText(errorText_.value_or(QString()));
    }
    for (SecurityButton* button : {keyButton_, passphraseButton_}) {
        button->setEnabled(!restoring_);
        button->setText(restoring_ ? u"Đang khôi phục..."_s : u"Khôi phục"_s);
    }
    for (SecurityButton* link : resetLinks_)
        link->setEnabled(!restoring_);
}

void RecoveryKeyRestoreScreen::refreshDevices()
{
    while (QLayoutItem* item = deviceRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (loadingDevices_) {
        devicesState_->setCurrentWidget(devicesLoading_);
        return;
    }
    if (otherDevices_.empty()) {
        devicesState_->setCurrentWidget(devicesEmpty_);
        return;
    }
    const matrix::StoredDevice& first = otherDevices_.front();
    const QString label = u"Gửi yêu cầu tới "_s + otherDeviceName(first.deviceId, deviceInfo_) + u" ("_s
        + first.deviceId + u")"_s;
    sendRequest_->setLabel(sendRequest_->fontMetrics().elidedText(label, Qt::ElideRight, 440));
    sendRequest_->setToolTip(plainToolTip(label));
    for (const matrix::StoredDevice& device : otherDevices_) {
        auto* row = new DeviceRow(device, deviceInfo_, deviceRows_->parentWidget());
        const QString id = device.deviceId;
        connect(row, &QAbstractButton::clicked, this, [this, id] { openDeviceVerification(id); });
        deviceRows_->addWidget(row);
    }
    devicesState_->setCurrentWidget(devicesList_);
}

void RecoveryKeyRestoreScreen::clearError()
{
    if (!errorText_)
        return;
    errorText_.reset();
    refresh();
}

void RecoveryKeyRestoreScreen::restoreWithKey()
{
    if (restoring_)
        return;
    const QString key = normalizeRecoveryKey(keyField_->toPlainText());
    if (!isValidRecoveryKey(key)) {
        errorText_ = u"Khóa không hợp lệ. Vui lòng kiểm tra lại."_s;
        refresh();
        return;
    }
    performRestore(true, key);
}

void RecoveryKeyRestoreScreen::restoreWithPassphrase()
{
    if (restoring_)
        return;
    const QString passphrase = passphraseField_->text().trimmed();
    if (passphrase.isEmpty()) {
        errorText_ = u"Vui lòng nhập mật khẩu bảo mật."_s;
        refresh();
        return;
    }
    performRestore(false, passphrase);
}

bool RecoveryKeyRestoreScreen::isCurrentRestore(int generation) const
{
    return generation == restoreGeneration_;
}

QCoro::Task<void> RecoveryKeyRestoreScreen::performRestore(bool withKey, QString secret)
{
    if (restoring_)
        co_return;
    QPointer<RecoveryKeyRestoreScreen> self(this);
    QPointer<E2EENotifier> holder(&notifier());
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    const SessionOwnerCheck owner = SessionOwnerCheck::capture(session);
    if (!owner.stillCurrent())
        co_return;
    const int generation = ++restoreGeneration_;
    // Current: the screen is shown, no newer run started, the same session and the same state holder.
    const auto current = [self, generation, owner, holder, this]() {
        return self && isCurrentRestore(generation) && owner.stillCurrent() && holder
            && &providers_.read(e2eeProvider) == holder.data();
    };
    restoring_ = true;
    restoreSlow_ = false;
    errorText_.reset();
    slowTimer_.disconnect();
    slowTimer_.stop();
    connect(&slowTimer_, &QTimer::timeout, this, [this, current] {
        if (current() && restoring_) {
            restoreSlow_ = true;
            refresh();
        }
    });
    slowTimer_.start(slowDelay_);
    refresh();
    MatrixCryptoService& engine = holder->engine();
    // The empty-backup verdict belongs to this run alone: one left from an earlier run or account must not show.
    engine.lastRestoreBackupEmpty = false;

    try {
        if (!engine.isEncryptionEnabled()) {
            qDebug() << "Restore: starting the encryption of the account first";
            auto starting = engine.initializeEncryption(session->currentClient());
            co_await std::move(starting);
        }
        if (current()) {
            bool restored = false;
            if (withKey) {
                auto restoring = holder->restoreFromBackup(secret);
                restored = co_await std::move(restoring);
            } else {
                auto restoring = holder->restoreFromPassphrase(secret);
                restored = co_await std::move(restoring);
            }
            if (current() && restored) {
                if (MatrixRoomService* rooms = session->roomService()) {
                    auto reloading = rooms->reloadActiveTimelinesAfterKeyRestore();
                    co_await std::move(reloading);
                }
            }
            if (current() && !restored) {
                errorText_ = kRestoreFailed;
            } else if (current()) {
                if (withKey && engine.lastRestoreBackupEmpty) {
                    showSecuritySnack(window(), u"Đã mở khoá bảo mật, nhưng bản sao lưu trên máy chủ chưa có khoá tin "
                                                u"nhắn nào — tin nhắn cũ vẫn chưa đọc được."_s,
                        AccountColors::warning(WidgetTheme::of(this)), 8000);
                } else {
                    showSecuritySnack(window(), u"Khôi phục thành công!"_s,
                        AccountColors::success(WidgetTheme::of(this)), 4000);
                }
                if (router_)
                    router_->go(u"/"_s);
            }
        }
    } catch (...) {
        if (current())
            errorText_ = kRestoreFailed;
    }
    if (!self)
        co_return;
    if (isCurrentRestore(generation)) {
        slowTimer_.stop();
        restoring_ = false;
        restoreSlow_ = false;
        refresh();
    }
}

QCoro::Task<void> RecoveryKeyRestoreScreen::loadOtherDevices()
{
    QPointer<RecoveryKeyRestoreScreen> self(this);
    QPointer<E2EENotifier> holder(&notifier());
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    loadingDevices_ = true;
    refreshDevices();
    try {
        auto reading = holder->getOtherDevices();
        std::vector<matrix::StoredDevice> devices = co_await std::move(reading);
        if (!self || !holder)
            co_return;
        try {
            auto records = holder->engine().getDevicesDeduped(session->currentClient());
            const std::optional<std::vector<matrix::Device>> list = co_await std::move(records);
            if (!self)
                co_return;
            if (list) {
                QHash<QString, matrix::Device> info;
                for (const matrix::Device& device : *list)
                    info.insert(device.deviceId, device);
                self->deviceInfo_ = std::move(info);
            }
        } catch (const std::exception& failure) {
            qDebug() << "Failed to get device display names:" << failure.what();
        }
        if (!self)
            co_return;
        self->otherDevices_ = sortOtherDevices(std::move(devices), self->deviceInfo_);
    } catch (...) {
        // The previous list stays; the tab offers "Làm mới".
    }
    if (!self)
        co_return;
    self->loadingDevices_ = false;
    self->refreshDevices();
}

QCoro::Task<void> RecoveryKeyRestoreScreen::openDeviceVerification(QString deviceId)
{
    if (!router_)
        co_return;
    QPointer<RecoveryKeyRestoreScreen> self(this);
    MatrixSessionAccess* session = providers_.read(matrixServiceProvider);
    auto pushing = router_->push(u"/verify-device/"_s + deviceId);
    const std::optional<QVariant> result = co_await std::move(pushing);
    if (!self)
        co_return;
    if (result && result->toBool()) {
        try {
            if (MatrixRoomService* rooms = session->roomService()) {
                auto reloading = rooms->reloadActiveTimelinesAfterKeyRestore();
                co_await std::move(reloading);
            }
        } catch (...) {
            // The verification stands; the timelines catch up with the next sync.
        }
        if (!self)
            co_return;
        showSecuritySnack(self->window(), u"Đã xác thực thiết bị thành công! Đang đồng bộ tin nhắn mã hóa..."_s,
            AccountColors::success(WidgetTheme::of(self)), 4000);
        if (self->router_)
            self->router_->go(u"/"_s);
        co_return;
    }
    auto reloading = self->loadOtherDevices();
    co_await std::move(reloading);
}

void RecoveryKeyRestoreScreen::goBack()
{
    if (router_)
        platform::router::popOrGo(*router_, u"/"_s);
}

} // namespace zv
