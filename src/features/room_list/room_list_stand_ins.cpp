#include "features/room_list/room_list_stand_ins.h"

#include "core/services/app_log_service.h"

namespace zv {

void AccountSwitcherSheet::show(QWidget* context)
{
    Q_UNUSED(context);
    AppLogService::info(QStringLiteral("Account switcher is not available in this build"), QStringLiteral("APP"));
}

BirthdayTodayBanner::BirthdayTodayBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("birthday_today_banner"));
    setFixedHeight(0);
}

} // namespace zv
