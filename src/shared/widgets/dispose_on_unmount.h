#pragma once

#include <QWidget>

#include <functional>

namespace zv {

// Shows one child and calls a dispose callback exactly once when it leaves the view tree: when it is destroyed
// or taken out of its window (its parent set to none). For resources a dialog's content holds that must not
// outlive it.
class DisposeOnUnmount : public QWidget
{
public:
    DisposeOnUnmount(std::function<void()> dispose, QWidget* child, QWidget* parent = nullptr);
    ~DisposeOnUnmount() override;

    QWidget* child() const { return child_; }
    bool isDisposed() const { return !dispose_; }

protected:
    bool event(QEvent* event) override;

private:
    void runDispose();

    std::function<void()> dispose_;
    QWidget* child_ = nullptr;
};

} // namespace zv
