#pragma once

#include "core/matrix/crypto/devices/device_session_info.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace zv {

// What a click on a session card of the list does.
enum class SessionCardAction { rename, keys, verify, signOut, toggle };

// The texts a session card draws, in order: name, "ID: ...", the verification badge, "Hoạt động: ...", and the
// last address when there is one.
QStringList sessionCardTexts(const DeviceSessionInfo& row);

// The other sessions of the account as a painted list: one card per session with its kind, name, id,
// verification badge, last activity and address; outside selection mode the actions "Xem mã khóa", "Xác thực"
// (unverified sessions only) and "Đăng xuất"; in selection mode a checkbox, a tap anywhere toggling the card,
// selected cards tinted red. The list is as tall as its cards: the page around it scrolls.
class OtherSessionsList : public QListView
{
    Q_OBJECT

public:
    explicit OtherSessionsList(QWidget* parent = nullptr);

    // Replaces what the list shows.
    void setSessions(std::vector<DeviceSessionInfo> rows, bool selectionMode, QSet<QString> selected,
        bool removalInProgress);

    int count() const;
    const DeviceSessionInfo* session(const QString& deviceId) const;
    // Where a card's action is, in the viewport's coordinates; none when the card does not offer it now.
    std::optional<QRect> actionRect(const QString& deviceId, SessionCardAction action) const;

    QSize sizeHint() const override;

signals:
    void actionTriggered(const DeviceSessionInfo& row, SessionCardAction action);

protected:
    bool viewportEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Model;
    class Delegate;
    friend class Delegate;

    int cardHeight() const;
    void fitHeight();

    Model* model_ = nullptr;
    bool selectionMode_ = false;
    bool removalInProgress_ = false;
    QSet<QString> selected_;
    // The action under the pointer, for its hover tint.
    std::optional<std::pair<int, SessionCardAction>> hovered_;
};

} // namespace zv
