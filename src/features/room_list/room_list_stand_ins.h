#pragma once

// Stand-ins for services of neighbouring subsystems that the room list reaches but that are not part of this
// build yet: each keeps the room list's side of the contract and is replaced by its subsystem.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace zv {

// Stand-in of the birthday banner above the room list: takes no space and shows nothing.
class BirthdayTodayBanner final : public QWidget
{
    Q_OBJECT

public:
    explicit BirthdayTodayBanner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 0}; }
};

} // namespace zv
