#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

namespace zv {

// A sign-on page that its creator shows like a pushed page and that closes with yes (signed in) or no
// (cancelled). Escape is the back navigation: it closes the page with no.
class SignOnPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Closes the page with its result; later calls change nothing.
    void closeWith(bool result);
    bool isClosed() const { return closed_; }
    // Whether someone shows the page and waits for its result (runSignOnPage).
    bool isShownAsPage() const { return shownAsPage_; }

    // The back navigation (the app bar's back button, Escape): closes with no.
    virtual void goBack();

signals:
    void closed(bool result);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend QCoro::Task<bool> runSignOnPage(QWidget* anchor, SignOnPage* page);

    bool closed_ = false;
    bool shownAsPage_ = false;
};

// Shows `page` over the whole window of `anchor`, following the window's size, as the top page, and completes
// with the page's result when it closes: true only for yes; false when it closes with no or goes away with the
// window. Takes ownership of the page, which is deleted once it has closed.
QCoro::Task<bool> runSignOnPage(QWidget* anchor, SignOnPage* page);

} // namespace zv
