#include "features/discover/mini_app.h"

using namespace Qt::StringLiterals;

namespace zv {

const QList<MiniApp>& discoverMiniApps()
{
    static const QList<MiniApp> apps{
        {u"assignment"_s, u"Lịch & Task"_s, QColor(0x3F, 0x51, 0xB5), u"/tasks"_s},
        {u"cake"_s, u"Sinh nhật"_s, QColor(0xF4, 0x3F, 0x5E), u"/ai/birthdays"_s},
        {u"smart_display"_s, u"Vanor Video"_s, QColor(0xF4, 0x43, 0x36), u"/media/view"_s},
        {u"sports_esports"_s, u"Game Center"_s, QColor(0xFF, 0x98, 0x00), u"/discover"_s},
        {u"emoji_emotions"_s, u"Sticker"_s, QColor(0x9C, 0x27, 0xB0), u"/sticker-picker"_s},
        {u"account_balance_wallet"_s, u"Ví QR"_s, QColor(0x21, 0x96, 0xF3), u"/qr-code"_s},
        {u"phonelink_ring"_s, u"Nạp tiền"_s, QColor(0x4C, 0xAF, 0x50), u"/discover"_s},
        {u"receipt_long"_s, u"Tiện ích"_s, QColor(0x00, 0x96, 0x88), u"/discover"_s},
        {u"local_shipping"_s, u"Giao hàng"_s, QColor(0xFF, 0xC1, 0x07), u"/discover"_s},
        {u"dynamic_feed"_s, u"Newsfeed"_s, QColor(0x3F, 0x51, 0xB5), u"/feed"_s},
    };
    return apps;
}

const MiniApp& officeMiniApp()
{
    static const MiniApp office{u"work"_s, u"Korvo"_s, QColor(0x03, 0xA9, 0xF4), QString()};
    return office;
}

QList<MiniApp> shownMiniApps(bool officeAvailable)
{
    QList<MiniApp> apps;
    if (officeAvailable)
        apps.append(officeMiniApp());
    apps.append(discoverMiniApps());
    return apps;
}

} // namespace zv
