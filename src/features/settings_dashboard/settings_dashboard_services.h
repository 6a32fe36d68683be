#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zv {

// The session services the settings dashboard uses; the application connects them to the Matrix service and
// the account switcher.
class SettingsDashboardServices
{
public:
    virtual ~SettingsDashboardServices() = default;

    // The signed-in user id of the Matrix client; empty when there is no client or no id.
    virtual QString signedInUserId() const = 0;
    // Whether the account keeps a server-side backup of its message keys.
    virtual QCoro::Task<bool> hasKeyBackup() = 0;
    // Signs the current account out.
    virtual QCoro::Task<void> logout() = 0;
    virtual void showAccountSwitcher(QWidget* context) = 0;
};

} // namespace zv
