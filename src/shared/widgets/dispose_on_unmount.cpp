#include "shared/widgets/dispose_on_unmount.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zv {

DisposeOnUnmount::DisposeOnUnmount(std::function<void()> dispose, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , dispose_(std::move(dispose))
    , child_(child)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_)
        layout->addWidget(child_);
}

DisposeOnUnmount::~DisposeOnUnmount()
{
    runDispose();
}

bool DisposeOnUnmount::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && !parentWidget())
        runDispose();
    return QWidget::event(event);
}

void DisposeOnUnmount::runDispose()
{
    if (!dispose_)
        return;
    // Taken out first, so that a callback that reaches this wrapper again finds nothing left to run.
    auto dispose = std::move(dispose_);
    dispose_ = nullptr;
    dispose();
}

} // namespace zv
