#include "features/room_list/room_list_stand_ins.h"

#include <QDebug>

namespace zv {

QCoro::Task<int> markAllRoomThreadsOpenedDirect(QString roomId)
{
    Q_UNUSED(roomId);
    co_return 0;
}

void AccountSwitcherSheet::show(QWidget* context)
{
    Q_UNUSED(context);
    qDebug() << "Account switcher requested from the room list";
}

BirthdayTodayBanner::BirthdayTodayBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("birthday_today_banner"));
    setFixedHeight(0);
}

} // namespace zv
