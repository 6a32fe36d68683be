#include "host/app_view.h"

#include "app/app_entry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QTimer>
#include <QVBoxLayout>

namespace zv::host {

AppView::AppView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppView"));
}

AppView::~AppView() = default;

QString AppView::libraryPath()
{
    const QString overridden = qEnvironmentVariable("ZV_APP_LIBRARY");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so");
}

void AppView::startWhenIdle()
{
    QTimer::singleShot(0, this, &AppView::start);
}

void AppView::start()
{
    library_ = new QLibrary(libraryPath(), this);
    if (!library_->load()) {
        showFailure(library_->errorString());
        return;
    }
    auto entry = reinterpret_cast<ZvAppEntry>(library_->resolve(ZV_APP_ENTRY_SYMBOL));
    if (!entry) {
        showFailure(library_->errorString());
        return;
    }
    const int result = entry(&registry_, this);
    if (result != 0) {
        showFailure(QStringLiteral("the application library did not start (code %1)").arg(result));
        return;
    }
    Q_EMIT started();
}

void AppView::showFailure(const QString& reason)
{
    qCritical("i_Zentrivo: cannot start the application: %s", qUtf8Printable(reason));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Zentrivo could not start.\n%1").arg(reason), this);
    label->setObjectName(QStringLiteral("startFailure"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    Q_EMIT failed(reason);
}

} // namespace zv::host
