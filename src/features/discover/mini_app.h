#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace zv {

// One utility tile of the discover screen. `icon` is the icon font's ligature name; the tile's square is filled
// with `color` at 10 % opacity. `route` is pushed on tap; it is empty for the office tile.
struct MiniApp
{
    QString icon;
    QString label;
    QColor color;
    QString route;

    bool operator==(const MiniApp&) const = default;
};

// The ten fixed tiles, in order.
const QList<MiniApp>& discoverMiniApps();
// The office tile, recognised on tap as this very entry.
const MiniApp& officeMiniApp();
// The tiles the grid shows: the office tile first while the office is available, then the fixed ten.
QList<MiniApp> shownMiniApps(bool officeAvailable);

} // namespace zv
