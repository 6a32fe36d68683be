#pragma once

#include "core/matrix/presence/presence_formatter.h"
#include "core/matrix/presence/presence_presentation.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zv {

class ElapsedTimeNotifier;

// A dot and a label telling whether a user is online, away or offline, and for an offline user how long ago
// they were last active. While a last-active time is shown, the indicator re-draws itself at the moment the
// label would change (the next whole minute, hour or day since that time).
class PresenceIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit PresenceIndicator(PresencePresentation presence, std::optional<QDateTime> now = std::nullopt,
                               QWidget* parent = nullptr);
    ~PresenceIndicator() override;

    void setPresence(PresencePresentation presence, std::optional<QDateTime> now = std::nullopt);
    const PresencePresentation& presence() const { return presence_; }

    QString label() const;
    // The dot's colour; none for an unknown presence and for a membership shown instead of presence.
    std::optional<QColor> dotColor() const;
    // Whether a ticker re-draws the label (exactly while a last-active time is shown).
    bool hasTicker() const { return ticker_ != nullptr; }

    // The dot colour of a presence: green online, amber away, grey offline, none otherwise.
    static std::optional<QColor> dotColorFor(const PresencePresentation& presence, PresenceVisualState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PresenceFormattedValue formatted() const;
    void updateTicker(const std::optional<QDateTime>& previousLastActive);
    void refresh();

    PresencePresentation presence_;
    std::optional<QDateTime> now_;
    ElapsedTimeNotifier* ticker_ = nullptr;
};

} // namespace zv
