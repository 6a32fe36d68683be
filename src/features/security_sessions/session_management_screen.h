#pragma once

#include "core/matrix/crypto/devices/device_session_info.h"
#include "core/matrix/crypto/devices/device_session_snapshots.h"
#include "core/matrix/server/session_removal_uia.h"
#include "features/security_sessions/other_sessions_list.h"
#include "features/security_sessions/session_management_services.h"
#include "shared/widgets/draggable_sheet.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QScrollArea;

namespace zv {

class VanuAppBar;

// Every device (login session) of the signed-in account: this device first, then the others with their
// verification state, last activity and address. Renames devices, shows and copies a device's keys, uploads this
// device's keys again, opens the verification of an unverified device, and signs other sessions out (one, the
// selected ones, the unverified ones or all) through the server's user-interactive authentication.
//
// Every load takes a ticket of the session it loads for; only the newest load's ticket publishes a list or an
// error, and a sign-out acts only while the ticket of the list on screen is still current, so nothing is removed
// or reported on the strength of a list a newer load or another account replaced. Main thread only.
class SessionManagementScreen : public QWidget
{
    Q_OBJECT

public:
    using Snapshots = DeviceSessionSnapshots;
    using Owner = Snapshots::Owner;

    static constexpr int kMaxContentWidth = 860;

    // The first load starts once the event loop runs.
    explicit SessionManagementScreen(SessionManagementServices services, QWidget* parent = nullptr);
    ~SessionManagementScreen() override;

    // Loads the list again; returns when this load has ended.
    QCoro::Task<void> loadSessions();

    bool isLoading() const { return isLoading_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool selectionMode() const { return selectionMode_; }
    bool removalInProgress() const { return removalInProgress_; }
    const Snapshots& snapshots() const { return snapshots_; }
    // The published rows; empty while nothing is published.
    std::vector<DeviceSessionInfo> sessions() const;
    // The sessions other than this device, in list order.
    std::vector<DeviceSessionInfo> otherSessions() const;

    VanuAppBar* appBar() const { return appBar_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    // The card of this device, or null.
    QWidget* cardOf(const QString& deviceId) const;
    // A button of this device's card by its text or tooltip ("Xem mã khóa E2EE", "Đổi tên thiết bị"...), or null.
    QAbstractButton* cardButton(const QString& deviceId, const QString& text) const;
    // The painted list of the other sessions; null while there is none on screen.
    OtherSessionsList* otherSessionsList() const { return otherList_; }
    // The bulk-actions menu of the other sessions' header; null while it is not shown.
    QMenu* bulkActionsMenu() const { return bulkMenu_; }
    QWidget* body() const { return body_; }

signals:
    // A load ended: a list or an error was published, or the load was overtaken.
    void loadFinished();
    // A sign-out ended, whatever its outcome.
    void removalFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    using EngineCall = SessionRemovalUia::DeleteDevices;

    // -- load and views
    bool ticketAccepted(const Owner& owner) const;
    QCoro::Task<std::vector<DeviceSessionInfo>> fallbackRows(Owner owner);
    void rebuild();
    QWidget* buildLoadingView();
    QWidget* buildErrorView();
    QWidget* buildListView();
    QWidget* buildCurrentDeviceCard(const DeviceSessionInfo& row);
    OtherSessionsList* buildOtherSessions(const std::vector<DeviceSessionInfo>& others);
    QWidget* buildSectionHeader(const QString& text);
    QWidget* buildInfoLine(const QString& glyph, const QString& label, const QString& value);
    QWidget* buildBulkActionsMenu();
    QWidget* buildSelectionToolbar();
    std::optional<QString> currentDeviceIdOnScreen() const;

    // -- actions on one device
    QCoro::Task<void> syncDeviceKeys();
    QCoro::Task<void> renameDevice(DeviceSessionInfo row);
    void showKeyDetailsModal(const DeviceSessionInfo& row);
    QCoro::Task<void> openVerification(QString deviceId);
    void copyText(const QString& text, const QString& notice);
    void showSnack(const QString& text, const QColor& background, bool check = false, int durationMs = 4000);

    // -- sign-out and selection
    bool removalOwnerGuard(const Owner& owner) const;
    bool publishedGuard() const;
    void toggleSelection(const QString& deviceId);
    void setSelectionMode(bool on);
    void selectAllOrNone();
    QCoro::Task<void> withRemovalLock(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> removeSession(DeviceSessionInfo row);
    QCoro::Task<void> removeSelectedSessions();
    QCoro::Task<void> removeUnverifiedSessions();
    QCoro::Task<void> removeAllOtherSessions();
    QCoro::Task<void> removeSessionLocked(DeviceSessionInfo row);
    QCoro::Task<void> removeSelectedSessionsLocked();
    QCoro::Task<void> removeUnverifiedSessionsLocked();
    QCoro::Task<void> removeAllOtherSessionsLocked();
    QCoro::Task<void> confirmAndRemove(QString title, QString text, QString confirmLabel, QString promptText,
        QStringList ids, EngineCall call, std::function<QString(int)> successMessage);
    QCoro::Task<void> runBulkRemoval(Owner owner, EngineCall call, std::function<QString(int)> successMessage,
        QStringList ids, QString promptText);
    QCoro::Task<bool> browserStep(Owner owner, QUrl page);

    SessionManagementServices services_;
    Snapshots snapshots_;
    bool isLoading_ = true;
    bool isSyncingKeys_ = false;
    std::optional<QString> loadError_;
    std::optional<QString> currentDeviceId_;
    bool selectionMode_ = false;
    bool removalInProgress_ = false;
    std::shared_ptr<SessionRemovalUia> removalUia_ = std::make_shared<SessionRemovalUia>();

    VanuAppBar* appBar_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QMenu> bulkMenu_;
    QPointer<OtherSessionsList> otherList_;
    QPointer<DraggableSheet> keySheet_;
    bool rebuilding_ = false;
};

} // namespace zv
