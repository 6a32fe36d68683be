#include "features/sign_on/widgets/sign_on_page.h"

#include "features/sign_on/logic/one_shot.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace zv {

namespace {

// Keeps the page as large as the window it covers.
class FollowWindowSize final : public QObject
{
public:
    FollowWindowSize(QWidget* window, QWidget* page) : QObject(page), page_(page)
    {
        window->installEventFilter(this);
        page_->setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            page_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* page_;
};

} // namespace

void SignOnPage::closeWith(bool result)
{
    if (closed_)
        return;
    closed_ = true;
    emit closed(result);
}

void SignOnPage::goBack()
{
    closeWith(false);
}

void SignOnPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<bool> runSignOnPage(QWidget* anchor, SignOnPage* page)
{
    if (!page)
        co_return false;
    QWidget* window = anchor ? anchor->window() : nullptr;
    page->shownAsPage_ = true;
    if (window) {
        page->setParent(window);
        new FollowWindowSize(window, page);
    }
    page->show();
    page->raise();
    page->setFocus();

    sign_on::OneShot<bool> result;
    QObject::connect(page, &SignOnPage::closed, page, [result](bool value) mutable { result.set(value); });
    QObject::connect(page, &QObject::destroyed, [result]() mutable { result.set(false); });
    const QPointer<SignOnPage> alive(page);
    if (page->isClosed())
        result.set(false);
    const bool value = co_await result;
    if (alive)
        alive->deleteLater();
    co_return value;
}

} // namespace zv
