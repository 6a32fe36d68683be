#pragma once

#include "core/services/attendance_location_service.h"
#include "core/services/face/face_liveness_engine.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zv {

class AttendanceLocationPanel;

// The name and the description of a mode, as the mode menu and the verdict show them.
QString livenessModeName(LivenessMode mode);
QString livenessModeDescription(LivenessMode mode);

inline constexpr QRgb kLivenessGreen = 0xFF10B981;
inline constexpr QRgb kLivenessRed = 0xFFEF4444;
inline constexpr QRgb kLivenessOrange = 0xFFF59E0B;
// The colour of a verdict: green when verified, red for a mismatched identity, otherwise orange.
QColor livenessVerdictColor(const LivenessVerificationVerdict& verdict);

// The verdict of one check with its metrics, the optional location and the payload an attendance service
// would receive. Closed only by its two buttons.
class FaceLivenessResultDialog : public QDialog
{
    Q_OBJECT

public:
    struct Hooks {
        // "Thử lại lượt mới".
        std::function<void()> retry;
        // The second button; nothing is sent.
        std::function<void(bool verified)> submit;
        // The location chip.
        std::function<void()> fetchLocation;
        // The location panel's reading (none while it has none).
        std::function<void(const std::optional<AttendanceLocationSnapshot>&)> snapshotChanged;
        std::function<void(const QString&)> copyText;
    };

    FaceLivenessResultDialog(LivenessVerificationVerdict verdict, std::shared_ptr<AttendanceLocationService> location,
                             quint64 sessionToken, std::optional<AttendanceLocationSnapshot> snapshot, Hooks hooks,
                             QWidget* parent);

    void setLocating(bool locating);
    void setSnapshot(const std::optional<AttendanceLocationSnapshot>& snapshot);

    const LivenessVerificationVerdict& verdict() const { return verdict_; }
    // The payload as shown: two-space indented JSON with the location block when there is one.
    QString payloadText() const;
    QString metricValue(const QString& label) const;
    QString chipText() const;
    AttendanceLocationPanel* locationPanel() const { return panel_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* submitButton() const { return submit_; }

protected:
    void reject() override {}

private:
    void build();
    void refreshLocation();

    LivenessVerificationVerdict verdict_;
    std::optional<AttendanceLocationSnapshot> snapshot_;
    bool locating_ = false;
    Hooks hooks_;
    QHash<QString, QLabel*> metrics_;
    QPushButton* chip_ = nullptr;
    AttendanceLocationPanel* panel_ = nullptr;
    QPlainTextEdit* payload_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* submit_ = nullptr;
    std::shared_ptr<AttendanceLocationService> location_;
    quint64 sessionToken_;
};

} // namespace zv
