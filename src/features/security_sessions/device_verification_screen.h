#pragma once

#include <QListView>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace zv {

class VanuAppBar;

// One of the user's own devices that is not verified yet, as its keys name it.
struct UnverifiedDevice
{
    std::optional<QString> deviceId;
    std::optional<QString> displayName;
};

// The unverified devices as a painted list of cards: the kind's tile, the name ("Thiết bị không tên" without
// one), "ID: " and the id ("Unknown" without one) and a shield; a click on a card chooses its device.
class UnverifiedDeviceList : public QListView
{
    Q_OBJECT

public:
    enum Role { IdLineRole = Qt::UserRole + 1, DeviceIdRole };

    UnverifiedDeviceList(std::vector<UnverifiedDevice> devices, QWidget* parent = nullptr);

signals:
    // The chosen device's id; empty for a device the keys name no id for.
    void deviceChosen(const QString& deviceId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};


// The device picker of device verification: the user's own unverified devices (this one excluded); a tap opens
// the verification of that device. It exchanges nothing with the other device itself.
class DeviceVerificationScreen : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        // Refreshes the own devices' keys and gives the unverified ones.
        std::function<QCoro::Task<std::vector<UnverifiedDevice>>()> refreshDevices;
        // Pushes a location with an extra value on the router.
        std::function<void(const QString& location, const QVariant& extra)> push;
        // Leaves the screen; unset: no back arrow.
        std::function<void()> back;
    };

    // The first load starts once the event loop runs.
    explicit DeviceVerificationScreen(Services services, QWidget* parent = nullptr);

    QCoro::Task<void> loadDevices();

    bool isLoading() const { return loading_; }
    const std::vector<UnverifiedDevice>& devices() const { return devices_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    VanuAppBar* appBar() const { return appBar_; }
    QWidget* body() const { return body_; }
    // The list of devices while it is shown, else null.
    UnverifiedDeviceList* deviceList() const { return list_; }

signals:
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void startVerification(const QString& deviceId);
    void rebuild();
    QWidget* buildContent();
    QWidget* buildDeviceList();
    QWidget* buildCentred(const QString& glyph, const QColor& tint, const QString& heading, const QString& text,
        bool isError);

    Services services_;
    std::vector<UnverifiedDevice> devices_;
    bool loading_ = true;
    // Set when a load failed before any list was obtained: there is nothing true to show but the failure.
    std::optional<QString> loadError_;
    bool loadedOnce_ = false;
    VanuAppBar* appBar_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<UnverifiedDeviceList> list_;
    bool rebuilding_ = false;
};

} // namespace zv
