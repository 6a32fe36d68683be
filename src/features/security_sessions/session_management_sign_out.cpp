#include "features/security_sessions/session_management_screen.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/session_client_facts.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "features/security_sessions/session_widgets.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/session_auth_prompts.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

// The sign-out of other sessions and the selection of the session list: the bulk actions, the selection
// toolbar, and the four sign-outs under one lock, each tied to the ticket of the list the user confirmed.

namespace zv {

namespace {

const QString kRemovalFailed =
    u"Không thể đăng xuất thiết bị. Xác thực chưa hoàn tất hoặc máy chủ từ chối yêu cầu."_s;

bool containsDevice(const std::shared_ptr<const std::vector<DeviceSessionInfo>>& list, const QString& deviceId)
{
    return list && std::any_of(list->begin(), list->end(),
        [&](const DeviceSessionInfo& row) { return row.deviceId == deviceId; });
}

// A row of the list built from a device's keys alone: no last activity, no address.
} // namespace

QWidget* SessionManagementScreen::buildBulkActionsMenu()
{
    if (selectionMode_) {
        auto* done = sessionButton(u"Xong"_s, QString(), SessionButtonTone::text, nullptr);
        done->setObjectName(u"SelectionDone"_s);
        done->setEnabled(!removalInProgress_);
        connect(done, &QAbstractButton::clicked, this, [this] { setSelectionMode(false); });
        return done;
    }
    auto* button = new QToolButton;
    button->setObjectName(u"BulkActions"_s);
    button->setToolTip(u"Thao tác hàng loạt"_s);
    button->setIcon(glyphIcon(u"more_vert"_s, kSessionRed));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    button->setEnabled(!removalInProgress_);
    auto* menu = new QMenu(button);
    bulkMenu_ = menu;
    const std::vector<DeviceSessionInfo> others = otherSessions();
    const auto unverified = std::count_if(others.begin(), others.end(),
        [](const DeviceSessionInfo& row) { return !row.isVerified; });
    const std::optional<Owner> builtFor = snapshots_.publishedOwner();
    // An entry chosen from a menu built for an older list does nothing.
    auto guarded = [this, builtFor](std::function<void()> action) {
        return [this, builtFor, action] {
            if (!removalInProgress_ && builtFor && removalOwnerGuard(*builtFor))
                action();
        };
    };
    QAction* select = addSessionMenuEntry(menu, u"checklist"_s, sessionSecondaryText(this), u"Chọn nhiều thiết bị"_s);
    select->setData(u"select"_s);
    connect(select, &QAction::triggered, this, guarded([this] { setSelectionMode(true); }));
    const QString count = unverified > 0 ? QString::number(unverified) + u" thiết bị"_s : u"Không có thiết bị nào"_s;
    QAction* unverifiedAction = addSessionMenuEntry(menu, u"shield"_s,
        unverified > 0 ? kSessionAmber : sessionSecondaryText(this), u"Đăng xuất phiên chưa xác thực"_s, QColor(),
        false, count);
    unverifiedAction->setData(u"unverified"_s);
    unverifiedAction->setEnabled(unverified > 0);
    connect(unverifiedAction, &QAction::triggered, this, guarded([this] { removeUnverifiedSessions(); }));
    menu->addSeparator();
    QAction* all = addSessionMenuEntry(menu, u"logout"_s, kSessionRed, u"Đăng xuất tất cả"_s, kSessionRed, true);
    all->setData(u"all"_s);
    connect(all, &QAction::triggered, this, guarded([this] { removeAllOtherSessions(); }));
    button->setMenu(menu);
    return button;
}

QWidget* SessionManagementScreen::buildSelectionToolbar()
{
    auto* bar = new SessionTintedBox(sessionSecondaryText(this), nullptr);
    bar->setObjectName(u"SelectionToolbar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 10, 6);
    const int others = static_cast<int>(otherSessions().size());
    const int selected = static_cast<int>(snapshots_.selectedIds().size());
    const bool allSelected = selected == others && selected > 0;
    auto* toggleAll = sessionButton(allSelected ? u"Bỏ chọn tất cả"_s : u"Chọn tất cả"_s,
        allSelected ? u"check_box"_s : u"check_box_outline_blank"_s, SessionButtonTone::text, bar);
    toggleAll->setObjectName(u"SelectAll"_s);
    toggleAll->setEnabled(!removalInProgress_);
    connect(toggleAll, &QAbstractButton::clicked, this, [this] { selectAllOrNone(); });
    row->addWidget(toggleAll);
    row->addStretch(1);
    auto* count = sessionLabel(u"Đã chọn "_s + QString::number(selected), bar);
    count->setObjectName(u"SelectedCount"_s);
    count->setWordWrap(false);
    row->addWidget(count);
    auto* signOut = sessionButton(u"Đăng xuất"_s, u"logout"_s, SessionButtonTone::dangerFilled, bar);
    signOut->setObjectName(u"SignOutSelected"_s);
    if (removalInProgress_) {
        if (auto* busy = qobject_cast<SessionButton*>(signOut))
            busy->setBusy(true);
    }
    signOut->setEnabled(selected > 0 && !removalInProgress_);
    connect(signOut, &QAbstractButton::clicked, this, [this] { removeSelectedSessions(); });
    row->addWidget(signOut);
    return bar;
}

// -- selection

bool SessionManagementScreen::removalOwnerGuard(const Owner& owner) const
{
    matrix::Client* client = services_.currentClient ? services_.currentClient() : nullptr;
    return client && snapshots_.isCurrent(owner, *client);
}

bool SessionManagementScreen::publishedGuard() const
{
    const auto& owner = snapshots_.publishedOwner();
    return owner && removalOwnerGuard(*owner);
}

void SessionManagementScreen::setSelectionMode(bool on)
{
    if (removalInProgress_)
        return;
    selectionMode_ = on;
    snapshots_.selectedIds().clear();
    rebuild();
}

void SessionManagementScreen::toggleSelection(const QString& deviceId)
{
    if (removalInProgress_ || !publishedGuard())
        return;
    QSet<QString>& selected = snapshots_.selectedIds();
    if (selected.contains(deviceId))
        selected.remove(deviceId);
    else
        selected.insert(deviceId);
    rebuild();
}

void SessionManagementScreen::selectAllOrNone()
{
    if (removalInProgress_ || !publishedGuard())
        return;
    const std::vector<DeviceSessionInfo> others = otherSessions();
    QSet<QString>& selected = snapshots_.selectedIds();
    const bool allSelected = static_cast<size_t>(selected.size()) == others.size() && !others.empty();
    selected.clear();
    if (!allSelected) {
        for (const DeviceSessionInfo& row : others)
            selected.insert(row.deviceId);
    }
    rebuild();
}

// -- sign-out

QCoro::Task<void> SessionManagementScreen::withRemovalLock(std::function<QCoro::Task<void>()> action)
{
    if (removalInProgress_)
        co_return;
    const std::optional<Owner> owner = snapshots_.publishedOwner();
    if (!owner || !removalOwnerGuard(*owner))
        co_return;
    QPointer<SessionManagementScreen> self(this);
    removalInProgress_ = true;
    rebuild();
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    removalInProgress_ = false;
    rebuild();
    emit removalFinished();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SessionManagementScreen::removeSession(DeviceSessionInfo row)
{
    // Made into a task before it is awaited: GCC 12 destroys a capturing lambda that sits inside the co_await
    // expression twice, and this one holds the row's strings.
    auto removal = withRemovalLock([this, row] { return removeSessionLocked(row); });
    co_await std::move(removal);
}

QCoro::Task<void> SessionManagementScreen::removeSelectedSessions()
{
    co_await withRemovalLock([this] { return removeSelectedSessionsLocked(); });
}

QCoro::Task<void> SessionManagementScreen::removeUnverifiedSessions()
{
    co_await withRemovalLock([this] { return removeUnverifiedSessionsLocked(); });
}

QCoro::Task<void> SessionManagementScreen::removeAllOtherSessions()
{
    co_await withRemovalLock([this] { return removeAllOtherSessionsLocked(); });
}

QCoro::Task<void> SessionManagementScreen::removeSessionLocked(DeviceSessionInfo row)
{
    if (!containsDevice(snapshots_.devices(), row.deviceId))
        co_return;
    MatrixCryptoService* crypto = services_.crypto;
    const QString name = quotedName(row.displayName);
    EngineCall call = [crypto](QStringList ids, std::optional<nlohmann::json> auth) -> QCoro::Task<int> {
        co_await crypto->removeSession(ids.value(0), std::move(auth));
        co_return 1;
    };
    // Built before the co_await: GCC 12 cannot hold a braced list alive across the suspension.
    QStringList ids{row.deviceId};
    co_await confirmAndRemove(u"Đăng xuất "_s + name + u"?"_s,
        u"Bạn có chắc chắn muốn hủy phiên đăng nhập trên thiết bị ["_s + row.deviceId
            + u"]?\n\nThiết bị này sẽ bị ngắt kết nối và không thể gửi hoặc đọc tin nhắn mã hóa nữa."_s,
        u"Đăng xuất thiết bị"_s, u"đăng xuất thiết bị "_s + name, std::move(ids), std::move(call),
        [name](int) { return u"Đã đăng xuất thiết bị "_s + name + u" thành công."_s; });
}

QCoro::Task<void> SessionManagementScreen::removeSelectedSessionsLocked()
{
    const QStringList ids(snapshots_.selectedIds().begin(), snapshots_.selectedIds().end());
    if (ids.isEmpty())
        co_return;
    MatrixCryptoService* crypto = services_.crypto;
    EngineCall call = [crypto](QStringList ids, std::optional<nlohmann::json> auth) {
        return crypto->removeSessions(std::move(ids), std::move(auth));
    };
    const QString n = QString::number(ids.size());
    co_await confirmAndRemove(u"Đăng xuất "_s + n + u" thiết bị đã chọn?"_s,
        u"Các thiết bị này sẽ bị đăng xuất khỏi tài khoản của bạn.\n\nThiết bị hiện tại không bị ảnh hưởng."_s,
        u"Đăng xuất "_s + n + u" thiết bị"_s, u"đăng xuất "_s + n + u" thiết bị đã chọn"_s, ids, std::move(call),
        [](int count) { return u"Đã đăng xuất "_s + QString::number(count) + u" thiết bị đã chọn."_s; });
}

QCoro::Task<void> SessionManagementScreen::removeUnverifiedSessionsLocked()
{
    QStringList ids;
    for (const DeviceSessionInfo& row : sessions()) {
        if (!row.isCurrent && !row.isVerified)
            ids.append(row.deviceId);
    }
    if (ids.isEmpty()) {
        showSnack(u"Không có thiết bị chưa xác thực nào."_s, kSessionAmber);
        co_return;
    }
    MatrixCryptoService* crypto = services_.crypto;
    EngineCall call = [crypto](QStringList ids, std::optional<nlohmann::json> auth) {
        return crypto->removeAllOtherSessions(std::move(ids), std::move(auth));
    };
    const QString n = QString::number(ids.size());
    co_await confirmAndRemove(u"Đăng xuất "_s + n + u" thiết bị chưa xác thực?"_s,
        u"Toàn bộ phiên đăng nhập CHƯA được xác thực chéo sẽ bị đăng xuất. Các thiết bị đã xác thực và thiết bị "
        u"hiện tại được giữ nguyên.\n\nĐây là cách dọn dẹp các phiên cũ tích tụ sau mỗi lần xóa dữ liệu trình "
        u"duyệt hoặc cài lại ứng dụng."_s,
        u"Đăng xuất "_s + n + u" thiết bị"_s, u"đăng xuất toàn bộ thiết bị chưa xác thực"_s, ids, std::move(call),
        [](int count) { return u"Đã đăng xuất "_s + QString::number(count) + u" thiết bị chưa xác thực."_s; });
}

QCoro::Task<void> SessionManagementScreen::removeAllOtherSessionsLocked()
{
    QStringList ids;
    for (const DeviceSessionInfo& row : otherSessions())
        ids.append(row.deviceId);
    MatrixCryptoService* crypto = services_.crypto;
    EngineCall call = [crypto](QStringList ids, std::optional<nlohmann::json> auth) {
        return crypto->removeAllOtherSessions(std::move(ids), std::move(auth));
    };
    co_await confirmAndRemove(u"Đăng xuất tất cả thiết bị khác?"_s,
        u"Hành động này sẽ đăng xuất tài khoản của bạn khỏi TOÀN BỘ các trình duyệt web, máy tính và điện thoại "
        u"khác.\n\nChỉ duy nhất thiết bị này sẽ được giữ lại đăng nhập."_s,
        u"Đăng xuất tất cả"_s, u"đăng xuất toàn bộ các thiết bị khác"_s, ids, std::move(call),
        [](int count) { return u"Đã đăng xuất thành công "_s + QString::number(count) + u" thiết bị khác."_s; });
}

QCoro::Task<void> SessionManagementScreen::confirmAndRemove(QString title, QString text, QString confirmLabel,
    QString promptText, QStringList ids, EngineCall call, std::function<QString(int)> successMessage)
{
    QPointer<SessionManagementScreen> self(this);
    const std::optional<Owner> owner = snapshots_.publishedOwner();
    if (!owner || !removalOwnerGuard(*owner) || !services_.crypto)
        co_return;
    auto asking = SessionAuthPrompts::confirmRemoval(this, title, text, confirmLabel);
    const bool yes = co_await std::move(asking);
    if (!yes || !self || !removalOwnerGuard(*owner))
        co_return;
    auto running = runBulkRemoval(*owner, std::move(call), std::move(successMessage), ids, promptText);
    co_await std::move(running);
}

QCoro::Task<bool> SessionManagementScreen::browserStep(Owner owner, QUrl page)
{
    QPointer<SessionManagementScreen> self(this);
    if (!self || !services_.openUrl || !services_.openUrl(page) || !removalOwnerGuard(owner))
        co_return false;
    auto asking = SessionAuthPrompts::confirmBrowserStep(this);
    const bool done = co_await std::move(asking);
    co_return done && self && removalOwnerGuard(owner);
}

QCoro::Task<void> SessionManagementScreen::runBulkRemoval(Owner owner, EngineCall call,
    std::function<QString(int)> successMessage, QStringList ids, QString promptText)
{
    QPointer<SessionManagementScreen> self(this);
    auto guard = [self, owner] { return self && self->removalOwnerGuard(owner); };
    if (!guard())
        co_return;
    std::optional<int> count;
    bool failed = false;
    try {
        const ClientIdentity client = clientIdentity(services_.currentClient());
        const QUrl homeserver = client.homeserver;
        const QString userId = client.userId;
        if (homeserver.isEmpty() || userId.isEmpty())
            co_return;
        bool sso = false;
        if (services_.isSsoSession) {
            auto asking = services_.isSsoSession(userId);
            sso = co_await std::move(asking);
        }
        if (!guard())
            co_return;
        SessionRemovalUia::Request request;
        request.openFallback = [self, owner](QUrl page) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            auto step = self->browserStep(owner, std::move(page));
            const bool done = co_await std::move(step);
            co_return done;
        };
        request.homeserver = homeserver;
        request.isCurrent = guard;
        request.askPassword = [self, promptText]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            auto asking = SessionAuthPrompts::promptPassword(self.data(), promptText);
            std::optional<QString> password = co_await std::move(asking);
            co_return password;
        };
        request.preferSso = sso;
        request.deleteDevices = std::move(call);
        request.deviceIds = ids;
        request.userId = userId;
        std::shared_ptr<SessionRemovalUia> uia = removalUia_;
        auto running = uia->run(std::move(request));
        count = co_await std::move(running);
    } catch (...) {
        failed = true;
        AppLogService::warn(u"Đăng xuất thiết bị thất bại: "_s + server_detail::errorText(std::current_exception()),
            {.tag = u"SESSION"_s});
    }
    if (failed) {
        if (guard())
            showSnack(kRemovalFailed, kSessionRed, false, 4000);
        co_return;
    }
    if (!guard() || !count)
        co_return;
    showSnack(successMessage(*count), kSessionGreen, true);
    selectionMode_ = false;
    snapshots_.selectedIds().clear();
    co_await loadSessions();
}

} // namespace zv
