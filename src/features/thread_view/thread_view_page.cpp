#include "features/thread_view/thread_view_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

FullWindowPage::FullWindowPage(QWidget* window)
    : QWidget(window)
{
    setObjectName(u"full_window_page"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

FullWindowPage* FullWindowPage::show(QWidget* context, QWidget* content)
{
    auto* page = new FullWindowPage(context->window());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    content->setParent(page);
    column->addWidget(content);
    page->content_ = content;
    page->QWidget::show();
    page->raise();
    content->setFocus();
    return page;
}

bool FullWindowPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void FullWindowPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

ThreadViewScreen* openThreadViewPage(QWidget* context, ThreadViewScreen::Dependencies dependencies,
    ThreadViewScreen::Arguments arguments)
{
    auto holder = std::make_shared<QPointer<FullWindowPage>>();
    std::function<void()> back = dependencies.onBack;
    dependencies.onBack = [holder, back] {
        if (back)
            back();
        if (*holder)
            (*holder)->close();
    };
    arguments.embedded = false;
    auto* screen = new ThreadViewScreen(std::move(dependencies), std::move(arguments));
    *holder = FullWindowPage::show(context, screen);
    return screen;
}

} // namespace zv
