#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

class VanuAppBar;

// A page of the room tools: the window's background and a title bar whose back button closes the page; a page
// opened on its own (nothing under it) goes to `fallback` instead.
class RoomToolPage : public QWidget
{
    Q_OBJECT

public:
    RoomToolPage(platform::router::Router* router, const QString& title, QWidget* parent = nullptr,
                 const QList<QWidget*>& actions = {}, QString fallback = QStringLiteral("/chat"));

    VanuAppBar* appBar() const { return bar_; }

protected:
    // Closes the page, handing `result` to whoever opened it.
    void closeWith(std::optional<QVariant> result);
    // The area under the title bar; its layout is a column without margins.
    QWidget* body() const { return body_; }
    QVBoxLayout* bodyLayout() const;

    QPointer<platform::router::Router> router_;

private:
    QString fallback_;
    VanuAppBar* bar_ = nullptr;
    QWidget* body_ = nullptr;
};

} // namespace zv
