#include "features/room_list/room_list_stand_ins.h"

namespace zv {

BirthdayTodayBanner::BirthdayTodayBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("birthday_today_banner"));
    setFixedHeight(0);
}

} // namespace zv
