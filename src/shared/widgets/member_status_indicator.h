#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "shared/widgets/membership_indicator.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace zv {

class PresenceIndicator;

// The status line of a member row: the membership label when the member is banned, gone or invited, else
// the member's presence.
class MemberStatusIndicator : public QWidget
{
    Q_OBJECT

public:
    MemberStatusIndicator(const std::optional<MembershipPresentation>& membership, const PresencePresentation& presence,
                          const QDateTime& now, QWidget* parent = nullptr);

    // Exactly one of the two is there.
    MembershipIndicator* membershipIndicator() const { return membership_; }
    PresenceIndicator* presenceIndicator() const { return presence_; }

private:
    MembershipIndicator* membership_ = nullptr;
    PresenceIndicator* presence_ = nullptr;
};

} // namespace zv
