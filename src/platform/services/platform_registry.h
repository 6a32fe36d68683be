#pragma once

#include "platform/services/platform_service.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace zv::platform {

// Raised when code asks for a service that is missing, unavailable or of another interface.
class PlatformServiceMissing : public std::runtime_error
{
public:
    PlatformServiceMissing(const QString& name, const QString& why)
        : std::runtime_error(QStringLiteral("platform service \"%1\": %2").arg(name, why).toStdString())
        , name_(name)
        , why_(why)
    {
    }

    QString name() const { return name_; }
    QString why() const { return why_; }

private:
    QString name_;
    QString why_;
};

// The named channels between the host and the application library. The host asks for one registrar per
// service name and installs the service through it; the application reaches a service only by its name
// and its abstract interface. Header-only on purpose: the host and the library each compile it, and
// neither links the other.
class PlatformRegistry
{
public:
    class Registrar
    {
    public:
        const QString& name() const { return name_; }
        void provide(std::shared_ptr<PlatformService> service) const { registry_->install(name_, std::move(service)); }

    private:
        friend class PlatformRegistry;
        Registrar(PlatformRegistry* registry, QString name) : registry_(registry), name_(std::move(name)) {}

        PlatformRegistry* registry_;
        QString name_;
    };

    // A registrar for one service name; the name takes its place in the registration order on first ask.
    Registrar registrarFor(const QString& name)
    {
        if (!services_.contains(name)) {
            order_.append(name);
            services_.insert(name, nullptr);
        }
        return Registrar(this, name);
    }

    // The registered service itself, available or not; null when nothing was provided under the name.
    std::shared_ptr<PlatformService> entry(const QString& name) const { return services_.value(name); }

    // The service as interface T, or null when it is missing, unavailable or of another interface.
    template <class T>
    std::shared_ptr<T> service(const QString& name) const
    {
        auto found = entry(name);
        if (!found || !found->isAvailable() || std::strcmp(found->interfaceId(), T::kInterfaceId) != 0)
            return {};
        return std::static_pointer_cast<T>(found);
    }

    // Like service(), but throws PlatformServiceMissing with the reason.
    template <class T>
    std::shared_ptr<T> require(const QString& name) const
    {
        auto found = entry(name);
        if (!found)
            throw PlatformServiceMissing(name, QStringLiteral("not registered"));
        if (!found->isAvailable())
            throw PlatformServiceMissing(name, found->unavailableReason());
        if (std::strcmp(found->interfaceId(), T::kInterfaceId) != 0)
            throw PlatformServiceMissing(name, QStringLiteral("registered as %1, not %2")
                                                   .arg(QLatin1String(found->interfaceId()), QLatin1String(T::kInterfaceId)));
        return std::static_pointer_cast<T>(found);
    }

    // Names in the order of registration.
    QStringList names() const { return order_; }

private:
    void install(const QString& name, std::shared_ptr<PlatformService> service) { services_.insert(name, std::move(service)); }

    QStringList order_;
    QHash<QString, std::shared_ptr<PlatformService>> services_;
};

// The registry the host handed to the application library. Set once by the library's entry point before
// anything else runs; tests install one of their own.
PlatformRegistry& registry();
void setRegistry(PlatformRegistry* registry);

} // namespace zv::platform
