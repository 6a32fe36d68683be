#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zv {

namespace platform::router {
class Router;
}

// One link of the security pages: a title, an optional subtitle and the location it pushes.
struct SecurityLink
{
    QString title;
    QString subtitle;
    QString location;
};

// The encryption, recovery and session screens the security settings lead to, in order.
const QList<SecurityLink>& securityLinks();

// A settings page listing the security links under `title`; a click pushes the link's location on the router.
// It stands in for the privacy and backup pages of the settings dashboard while those are not part of the build.
class SecurityLinksPage : public QWidget
{
    Q_OBJECT

public:
    SecurityLinksPage(const QString& title, platform::router::Router* router, QWidget* parent = nullptr);

    // The clickable rows, in the order of securityLinks().
    const QList<QWidget*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<platform::router::Router> router_;
    QList<QWidget*> rows_;
};

} // namespace zv
