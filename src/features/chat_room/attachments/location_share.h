#pragma once

#include "platform/geolocation/geolocation_service.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zv {

class DraggableSheet;

// The choice of what location to share: the current position, or a live location.
class ShareLocationSheet final : public QWidget
{
    Q_OBJECT

public:
    enum class Answer
    {
        currentLocation,
        liveLocation,
    };

    static ShareLocationSheet* show(QWidget* page, std::function<void(Answer answer)> onAnswer);

    DraggableSheet* sheet() const { return sheet_; }
    QAbstractButton* entry(Answer answer) const;

private:
    ShareLocationSheet(DraggableSheet* sheet, std::function<void(Answer)> onAnswer);
    void applyColors();

    DraggableSheet* sheet_;
    std::function<void(Answer)> onAnswer_;
    QAbstractButton* current_ = nullptr;
    QAbstractButton* live_ = nullptr;
    class QLabel* title_ = nullptr;
};

// Sharing a location from the conversation: the current position, one fix within kFixTimeoutMs, sent as a
// location message "Vị trí hiện tại" with its geo URI through the room service. A live location is not offered
// by this build. Failures are told on the screen's snack bar; nothing throws.
class LocationShare
{
public:
    static constexpr int kFixTimeoutMs = 15000;

    struct Context
    {
        QPointer<QWidget> screen;
        std::function<QString()> roomId = [] { return QString(); };
        std::function<bool()> isMounted = [] { return true; };
        // The device's position; null where none is registered.
        std::function<platform::GeolocationService*()> geolocation;
        // The room service's location send (room, body, geo URI).
        std::function<QCoro::Task<std::optional<QString>>(QString roomId, QString body, QString geoUri)> send;
        // A snack bar: the text and whether it is an error.
        std::function<void(const QString& text, bool error)> showSnack = [](const QString&, bool) {};
        std::function<void()> scrollToBottom = [] {};
    };

    explicit LocationShare(Context context);

    // Opens the choice; the answer runs answer().
    ShareLocationSheet* show();
    QCoro::Task<void> answer(ShareLocationSheet::Answer answer);

    // "geo:<lat>,<lon>" with six decimals (about 10 cm).
    static QString geoUriOf(const platform::GeoFix& fix);

private:
    Context context_;
};

} // namespace zv
