#include "shared/widgets/member_status_indicator.h"

#include "shared/widgets/presence_indicator.h"

#include <QHBoxLayout>

namespace zv {

MemberStatusIndicator::MemberStatusIndicator(const std::optional<MembershipPresentation>& membership,
                                             const PresencePresentation& presence, const QDateTime& now,
                                             QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (membership) {
        membership_ = new MembershipIndicator(*membership, this);
        layout->addWidget(membership_);
    } else {
        presence_ = new PresenceIndicator(presence, now, this);
        layout->addWidget(presence_);
    }
}

} // namespace zv
