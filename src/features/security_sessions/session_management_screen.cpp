#include "features/security_sessions/session_management_screen.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/crypto/devices/device_records.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/session_client_facts.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_sessions/other_sessions_list.h"
#include "features/security_sessions/session_device_kinds.h"
#include "features/security_sessions/session_widgets.h"
#include "platform/async/timeout.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/session_auth_prompts.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kLoadErrorPrefix = u"Không thể tải danh sách thiết bị: "_s;

QString screenTitle(L10n::Language language)
{
    return L10n::pickFor(language, u"Quản lý thiết bị & Phiên đăng nhập"_s, u"Device & Session Management"_s,
        u"ការគ្រប់គ្រងឧបករណ៍ និងសម័យចូល"_s, u"设备与登录会话管理"_s);
}

DeviceSessionInfo rowOfDeviceKeys(const matrix::StoredDevice& device, const QString& currentDeviceId,
    bool verified)
{
    DeviceSessionInfo row;
    row.deviceId = device.deviceId.isEmpty() ? u"Unknown"_s : device.deviceId;
    const QString name = device.displayName().trimmed();
    row.displayName = name.isEmpty() ? u"Thiết bị "_s + row.deviceId : name;
    row.isCurrent = device.deviceId == currentDeviceId;
    row.isVerified = verified;
    if (!device.curve25519().isEmpty())
        row.curve25519Key = device.curve25519();
    if (!device.ed25519().isEmpty())
        row.ed25519Key = device.ed25519();
    return row;
}

} // namespace

SessionManagementScreen::SessionManagementScreen(SessionManagementServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"SessionManagementScreen"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* refresh = new GlyphButton(glyph::refresh, u"Tải lại danh sách thiết bị"_s, this);
    refresh->setObjectName(u"SessionsRefresh"_s);
    refresh_ = refresh;
    connect(refresh, &QAbstractButton::clicked, this, [this] { loadSessions(); });
    appBar_ = new VanuAppBar(screenTitle(services_.language), {refresh}, this);
    appBar_->setCanGoBack(static_cast<bool>(services_.back));
    connect(appBar_, &VanuAppBar::backRequested, this, [this] {
        if (services_.back)
            services_.back();
    });
    layout->addWidget(appBar_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_, 1);
    rebuild();
    QTimer::singleShot(0, this, [this] { loadSessions(); });
}

SessionManagementScreen::~SessionManagementScreen()
{
    if (keySheet_)
        keySheet_->dismiss();
}

std::vector<DeviceSessionInfo> SessionManagementScreen::sessions() const
{
    const auto list = snapshots_.devices();
    return list ? *list : std::vector<DeviceSessionInfo>{};
}

std::vector<DeviceSessionInfo> SessionManagementScreen::otherSessions() const
{
    std::vector<DeviceSessionInfo> others;
    for (const DeviceSessionInfo& row : sessions()) {
        if (!row.isCurrent && (!currentDeviceId_ || row.deviceId != *currentDeviceId_))
            others.push_back(row);
    }
    return others;
}

std::optional<QString> SessionManagementScreen::currentDeviceIdOnScreen() const
{
    for (const DeviceSessionInfo& row : sessions()) {
        if (row.isCurrent || (currentDeviceId_ && row.deviceId == *currentDeviceId_))
            return row.deviceId;
    }
    return std::nullopt;
}

QWidget* SessionManagementScreen::cardOf(const QString& deviceId) const
{
    return body_ ? body_->findChild<QWidget*>(u"SessionCard:"_s + deviceId) : nullptr;
}

QAbstractButton* SessionManagementScreen::cardButton(const QString& deviceId, const QString& text) const
{
    QWidget* card = cardOf(deviceId);
    if (!card)
        return nullptr;
    for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
        if (button->text() == text || button->toolTip() == text)
            return button;
    }
    return nullptr;
}

void SessionManagementScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !rebuilding_) {
        rebuild();
    }
}

// -- load

bool SessionManagementScreen::ticketAccepted(const Owner& owner) const
{
    matrix::Client* client = services_.currentClient ? services_.currentClient() : nullptr;
    return client && snapshots_.accepts(owner, *client);
}

QCoro::Task<void> SessionManagementScreen::loadSessions()
{
    QPointer<SessionManagementScreen> self(this);
    matrix::Client* client = services_.currentClient ? services_.currentClient() : nullptr;
    if (!client || !services_.crypto) {
        // Without a session there is nothing to wait for: say so instead of spinning.
        isLoading_ = false;
        selectionMode_ = false;
        snapshots_.selectedIds().clear();
        loadError_ = kLoadErrorPrefix + MatrixServiceError(u"Matrix client not initialized"_s).toString();
        rebuild();
        emit loadFinished();
        co_return;
    }
    const Owner owner = snapshots_.begin(*client);
    isLoading_ = true;
    loadError_.reset();
    selectionMode_ = false;
    currentDeviceId_ = owner.deviceId;
    rebuild();

    std::vector<DeviceSessionInfo> rows;
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        auto detailed = services_.crypto->getDetailedSessions();
        rows = co_await platform::async::withTimeout(std::move(detailed), services_.loadLimit);
    } catch (const platform::async::TimeoutError&) {
        timedOut = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (timedOut && self) {
        try {
            auto fallback = fallbackRows(owner);
            rows = co_await std::move(fallback);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || !ticketAccepted(owner)) {
        if (self)
            emit loadFinished();
        co_return;
    }
    if (failure) {
        AppLogService::warn(u"Không tải được danh sách phiên: "_s + server_detail::errorText(failure),
            {.tag = u"SESSION"_s});
        loadError_ = kLoadErrorPrefix + server_detail::errorText(failure);
        isLoading_ = false;
        rebuild();
        emit loadFinished();
        co_return;
    }
    if (snapshots_.publish(owner, *services_.currentClient(), std::move(rows))) {
        isLoading_ = false;
        rebuild();
    }
    emit loadFinished();
}

QCoro::Task<std::vector<DeviceSessionInfo>> SessionManagementScreen::fallbackRows(Owner owner)
{
    QPointer<SessionManagementScreen> self(this);
    if (!self || !ticketAccepted(owner))
        throw std::runtime_error("Session changed");
    MatrixCryptoService* crypto = services_.crypto;
    auto listing = crypto->getMyDevices();
    std::vector<matrix::StoredDevice> devices = co_await std::move(listing);
    if (!self || !ticketAccepted(owner))
        throw std::runtime_error("Session changed");
    matrix::Client* client = services_.currentClient();
    std::vector<DeviceSessionInfo> rows;
    for (const matrix::StoredDevice& device : devices)
        rows.push_back(rowOfDeviceKeys(device, owner.deviceId, isStoredDeviceVerified(*crypto, client, device)));
    co_return rows;
}

// -- views

void SessionManagementScreen::rebuild()
{
    rebuilding_ = true;
    const int scrolled = scroll_->verticalScrollBar()->value();
    QWidget* view = nullptr;
    if (isLoading_)
        view = buildLoadingView();
    else if (loadError_)
        view = buildErrorView();
    else
        view = buildListView();
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    body_ = view;
    scroll_->setWidget(view);
    QTimer::singleShot(0, scroll_, [bar = QPointer<QScrollBar>(scroll_->verticalScrollBar()), scrolled] {
        if (bar)
            bar->setValue(scrolled);
    });
    rebuilding_ = false;
}

QWidget* SessionManagementScreen::buildLoadingView()
{
    auto* view = new QWidget;
    view->setObjectName(u"SessionsLoading"_s);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* spinner = new BusySpinner(36, view);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = sessionLabel(u"Đang tải danh sách thiết bị & phiên đăng nhập..."_s, view);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
    return view;
}

QWidget* SessionManagementScreen::buildErrorView()
{
    auto* view = new QWidget;
    view->setObjectName(u"SessionsError"_s);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(glyphLabel(u"error_outline"_s, kSessionRed, 56, view), 0, Qt::AlignHCenter);
    auto* text = sessionLabel(*loadError_, view);
    text->setObjectName(u"SessionsErrorText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(u"color: #EF4444;"_s);
    layout->addWidget(text);
    auto* retry = sessionButton(u"Thử lại"_s, u"refresh"_s, SessionButtonTone::primary, view);
    connect(retry, &QAbstractButton::clicked, this, [this] { loadSessions(); });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget* SessionManagementScreen::buildSectionHeader(const QString& text)
{
    auto* label = sessionLabel(text, nullptr);
    label->setWordWrap(false);
    QFont font = WidgetTheme::font(QFont::Bold, 12, 0.8);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(this).name()));
    return label;
}

QWidget* SessionManagementScreen::buildListView()
{
    auto* view = new QWidget;
    view->setObjectName(u"SessionsList"_s);
    auto* outer = new QHBoxLayout(view);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* column = new QWidget(view);
    column->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(column, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const std::vector<DeviceSessionInfo> others = otherSessions();
    const auto unverified = std::count_if(others.begin(), others.end(),
        [](const DeviceSessionInfo& row) { return !row.isVerified; });
    if (unverified > 0) {
        auto* banner = new SessionTintedBox(kSessionAmber, column);
        banner->setObjectName(u"UnverifiedBanner"_s);
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(glyphLabel(u"warning_amber"_s, kSessionAmber, 26, banner), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* heading = sessionLabel(u"Có "_s + QString::number(unverified) + u" thiết bị chưa xác thực bảo mật"_s,
            banner);
        heading->setObjectName(u"UnverifiedBannerText"_s);
        heading->setFont(WidgetTheme::font(QFont::DemiBold, 14));
        heading->setStyleSheet(u"color: #F59E0B;"_s);
        texts->addWidget(heading);
        texts->addWidget(sessionLabel(
            u"Hãy xác thực chéo giữa các thiết bị để đảm bảo an toàn mã hóa đầu cuối E2EE."_s, banner));
        row->addLayout(texts, 1);
        layout->addWidget(banner);
    }

    for (const DeviceSessionInfo& row : sessions()) {
        if (row.isCurrent || (currentDeviceId_ && row.deviceId == *currentDeviceId_)) {
            layout->addWidget(buildSectionHeader(u"THIẾT BỊ NÀY"_s));
            layout->addWidget(buildCurrentDeviceCard(row));
            break;
        }
    }

    auto* header = new QWidget(column);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 0);
    auto* othersHeader = buildSectionHeader(u"CÁC PHIÊN ĐĂNG NHẬP KHÁC ("_s + QString::number(others.size()) + u")"_s);
    othersHeader->setObjectName(u"OtherSessionsHeader"_s);
    headerRow->addWidget(othersHeader, 1);
    bulkMenu_ = nullptr;
    if (!others.empty())
        headerRow->addWidget(buildBulkActionsMenu());
    layout->addWidget(header);

    if (selectionMode_ && !others.empty())
        layout->addWidget(buildSelectionToolbar());

    if (others.empty()) {
        auto* empty = new SessionTintedBox(sessionSecondaryText(this), column);
        empty->setObjectName(u"NoOtherSessions"_s);
        auto* box = new QVBoxLayout(empty);
        box->setContentsMargins(16, 28, 16, 28);
        box->addWidget(glyphLabel(u"devices"_s, sessionSecondaryText(this), 40, empty), 0, Qt::AlignHCenter);
        auto* text = sessionLabel(u"Không có thiết bị hoặc phiên đăng nhập nào khác"_s, empty);
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        layout->addWidget(empty);
    }
    otherList_ = nullptr;
    if (!others.empty())
        layout->addWidget(buildOtherSessions(others));
    layout->addStretch(1);
    return view;
}

QWidget* SessionManagementScreen::buildInfoLine(const QString& glyph, const QString& label, const QString& value)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(glyphLabel(glyph, sessionSecondaryText(this), 18, line));
    auto* text = sessionLabel(label + u": "_s + value, line);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    return line;
}

QWidget* SessionManagementScreen::buildCurrentDeviceCard(const DeviceSessionInfo& row)
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* card = new SessionCard(this);
    card->setObjectName(u"SessionCard:"_s + row.deviceId);
    card->setProperty("currentDevice", true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->addWidget(glyphLabel(sessionDeviceGlyph(sessionDeviceKind(row.displayName, row.deviceId)),
        AppColors::primaryOf(theme), 34, card), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    auto* name = new SessionNameLabel(row.displayName, card);
    name->setFont(WidgetTheme::font(QFont::Bold, 17));
    names->addWidget(name);
    auto* badge = new SessionBadge(u"Thiết bị này ("_s + row.deviceId + u")"_s, kSessionGreen, {}, card);
    badge->setObjectName(u"CurrentDeviceBadge"_s);
    names->addWidget(badge, 0, Qt::AlignLeft);
    auto* idRow = new QHBoxLayout;
    auto* id = sessionLabel(u"ID: "_s + row.deviceId, card);
    id->setFont(sessionMonospace(12));
    idRow->addWidget(id);
    const QString deviceId = row.deviceId;
    auto* copy = sessionIconButton(u"content_copy"_s, u"Sao chép ID"_s, card);
    connect(copy, &QAbstractButton::clicked, this, [this, deviceId] {
        copyText(deviceId, u"Đã sao chép ID thiết bị này!"_s);
    });
    idRow->addWidget(copy);
    idRow->addStretch(1);
    names->addLayout(idRow);
    top->addLayout(names, 1);
    auto* rename = sessionIconButton(u"edit"_s, u"Đổi tên thiết bị"_s, card);
    connect(rename, &QAbstractButton::clicked, this, [this, row] { renameDevice(row); });
    top->addWidget(rename, 0, Qt::AlignTop);
    layout->addLayout(top);

    const ClientIdentity client = clientIdentity(services_.currentClient ? services_.currentClient() : nullptr);
    QString homeserver = client.homeserver.toString();
    if (homeserver.isEmpty())
        homeserver = services_.defaultHomeserver;
    layout->addWidget(buildInfoLine(u"person"_s, u"Tài khoản"_s, client.userId));
    layout->addWidget(buildInfoLine(u"cloud"_s, u"Máy chủ"_s, homeserver));
    auto* encryption = buildInfoLine(u"lock"_s, u"Mã hóa E2EE"_s,
        services_.encryptionImplementation + u" Megolm v1 (Chia sẻ tất cả)"_s);
    encryption->setObjectName(u"EncryptionInfo"_s);
    layout->addWidget(encryption);

    auto* actions = new QHBoxLayout;
    auto* keys = sessionButton(u"Xem mã khóa E2EE"_s, u"vpn_key"_s, SessionButtonTone::outline, card);
    connect(keys, &QAbstractButton::clicked, this, [this, row] { showKeyDetailsModal(row); });
    actions->addWidget(keys);
    QAbstractButton* sync = nullptr;
    if (isSyncingKeys_) {
        sync = sessionButton(u"Đang đồng bộ..."_s, QString(), SessionButtonTone::primary, card);
        sync->setEnabled(false);
        if (auto* spinning = qobject_cast<SessionButton*>(sync))
            spinning->setBusy(true);
    } else {
        sync = sessionButton(u"Đồng bộ khóa (OTKs)"_s, u"sync"_s, SessionButtonTone::primary, card);
        connect(sync, &QAbstractButton::clicked, this, [this] { syncDeviceKeys(); });
    }
    sync->setObjectName(u"SyncKeysButton"_s);
    actions->addWidget(sync);
    actions->addStretch(1);
    layout->addLayout(actions);
    return card;
}

OtherSessionsList* SessionManagementScreen::buildOtherSessions(const std::vector<DeviceSessionInfo>& others)
{
    auto* list = new OtherSessionsList;
    list->setSessions(others, selectionMode_, snapshots_.selectedIds(), removalInProgress_);
    connect(list, &OtherSessionsList::actionTriggered, this,
        [this](const DeviceSessionInfo& row, SessionCardAction action) {
            switch (action) {
            case SessionCardAction::rename:
                renameDevice(row);
                break;
            case SessionCardAction::keys:
                showKeyDetailsModal(row);
                break;
            case SessionCardAction::verify:
                openVerification(row.deviceId);
                break;
            case SessionCardAction::signOut:
                removeSession(row);
                break;
            case SessionCardAction::toggle:
                toggleSelection(row.deviceId);
                break;
            }
        });
    otherList_ = list;
    return list;
}

// -- actions on one device

void SessionManagementScreen::showSnack(const QString& text, const QColor& background, bool check, int durationMs)
{
    SnackBarLook look;
    look.background = background;
    if (check)
        look.iconGlyph = u'\ue86c'; // check_circle
    SnackBar snack;
    snack.text = text;
    snack.duration = std::chrono::milliseconds(durationMs);
    snack.style = background == kSessionRed ? SnackBar::Style::error : SnackBar::Style::success;
    SnackBarOverlay::show(this, snack, look);
}

void SessionManagementScreen::copyText(const QString& text, const QString& notice)
{
    QGuiApplication::clipboard()->setText(text);
    showSnack(notice, kSessionGreen, false, 2000);
}

QCoro::Task<void> SessionManagementScreen::syncDeviceKeys()
{
    if (isSyncingKeys_ || !services_.crypto)
        co_return;
    QPointer<SessionManagementScreen> self(this);
    isSyncingKeys_ = true;
    rebuild();
    std::exception_ptr failure;
    try {
        auto upload = services_.crypto->forceSyncAndUploadDeviceKeys();
        co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    isSyncingKeys_ = false;
    if (failure) {
        rebuild();
        AppLogService::warn(u"Đồng bộ khóa thất bại: "_s + server_detail::errorText(failure), {.tag = u"SESSION"_s});
        showSnack(u"Lỗi đồng bộ khóa: "_s + server_detail::errorText(failure), kSessionRed);
        co_return;
    }
    showSnack(u"Đã đồng bộ và đăng tải khóa mã hóa (OTKs) lên máy chủ Matrix thành công!"_s, kSessionGreen, true);
    co_await loadSessions();
}

QCoro::Task<void> SessionManagementScreen::renameDevice(DeviceSessionInfo row)
{
    QPointer<SessionManagementScreen> self(this);
    auto asking = SessionRenameDialog::ask(this, row.displayName);
    std::optional<QString> answer = co_await std::move(asking);
    if (!self || !answer || answer->isEmpty() || *answer == row.displayName || !services_.crypto)
        co_return;
    const QString name = *answer;
    std::exception_ptr failure;
    try {
        matrix::Client* client = services_.currentClient ? services_.currentClient() : nullptr;
        auto renaming = services_.crypto->updateDeviceDisplayName(client, row.deviceId, name);
        co_await std::move(renaming);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        AppLogService::warn(u"Đổi tên thiết bị thất bại: "_s + server_detail::errorText(failure), {.tag = u"SESSION"_s});
        showSnack(u"Lỗi đổi tên: "_s + server_detail::errorText(failure), kSessionRed);
        co_return;
    }
    showSnack(u"Đã đổi tên thiết bị thành "_s + quotedName(name), kSessionGreen);
    co_await loadSessions();
}

void SessionManagementScreen::showKeyDetailsModal(const DeviceSessionInfo& row)
{
    if (keySheet_)
        keySheet_->dismiss();
    QPointer<SessionManagementScreen> self(this);
    keySheet_ = showSessionKeySheet(this, row, [self](const QString& text, const QString& notice) {
        if (self)
            self->copyText(text, notice);
    });
}

QCoro::Task<void> SessionManagementScreen::openVerification(QString deviceId)
{
    if (!services_.push)
        co_return;
    QPointer<SessionManagementScreen> self(this);
    auto pushing = services_.push(u"/verify-device/"_s + deviceId);
    co_await std::move(pushing);
    if (self)
        co_await loadSessions();
}

} // namespace zv
