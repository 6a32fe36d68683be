#include "features/calls/call_page.h"

#include "features/calls/call_button.h"
#include "shared/widgets/on_screen_watch.h"

#include <QEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

CallPage::CallPage(QWidget* window) : QWidget(window), window_(window)
{
    setObjectName(u"call_page"_s);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The page hides what lies beneath it and takes its input: a conversation below is not on screen.
    setProperty(OnScreenWatch::kCoversWindowProperty, true);
    useDarkCallPage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

CallPage* CallPage::push(QWidget* context, QWidget* screen)
{
    if (!context || !screen)
        return nullptr;
    QWidget* window = context->window();
    auto* page = new CallPage(window);
    page->screen_ = screen;
    screen->setParent(page);
    page->layout()->addWidget(screen);
    page->show();
    page->raise();
    screen->setFocus();
    return page;
}

CallPage* CallPage::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<CallPage*>(const_cast<QWidget*>(w)))
            return page;
    }
    return nullptr;
}

bool CallPage::isShown(const QWidget* widget)
{
    const CallPage* page = of(widget);
    return page && !page->closing_;
}

bool CallPage::close(const QWidget* widget)
{
    CallPage* page = of(widget);
    return page && page->closePage();
}

bool CallPage::closePage()
{
    if (closing_)
        return false;
    closing_ = true;
    if (window_)
        window_->removeEventFilter(this);
    hide();
    emit completed();
    deleteLater();
    return true;
}

CallPage* CallPage::pushReplacement(QWidget* screen)
{
    if (closing_ || !window_) {
        delete screen;
        return nullptr;
    }
    CallPage* next = push(window_, screen);
    closePage();
    return next;
}

bool CallPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize)
        setGeometry(window_->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
