#pragma once

#include <QWidget>

#include <functional>

namespace zv {

// "Thông báo hệ thống": the system notices of the app, here a fixed sample list of five cards.
class SystemNotificationsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSampleCount = 5;

    explicit SystemNotificationsScreen(std::function<void()> goBack = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();

    std::function<void()> goBack_;
    QWidget* content_ = nullptr;
};

} // namespace zv
