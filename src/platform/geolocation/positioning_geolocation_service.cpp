#include "platform/geolocation/positioning_geolocation_service.h"

#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

QGeoPositionInfoSource* makeSource(const QString& name, const QVariantMap& parameters)
{
    if (name.isEmpty())
        return QGeoPositionInfoSource::createDefaultSource(parameters, nullptr);
    return QGeoPositionInfoSource::createSource(name, parameters, nullptr);
}

} // namespace

PositioningGeolocationService::PositioningGeolocationService()
    : sourceName_(qEnvironmentVariable("ZV_GEOLOCATION_SOURCE"))
{
    const QString nmea = qEnvironmentVariable("ZV_GEOLOCATION_NMEA_SOURCE");
    if (!nmea.isEmpty())
        parameters_.insert(u"nmea.source"_s, nmea);
}

bool PositioningGeolocationService::isAvailable() const
{
    if (!sourceName_.isEmpty())
        return QGeoPositionInfoSource::availableSources().contains(sourceName_);
    return !QGeoPositionInfoSource::availableSources().isEmpty();
}

QString PositioningGeolocationService::unavailableReason() const
{
    return isAvailable() ? QString() : u"no position source is installed"_s;
}

void PositioningGeolocationService::requestCurrentPosition(int timeoutMs, Done done)
{
    QGeoPositionInfoSource* source = makeSource(sourceName_, parameters_);
    if (!source) {
        done(std::nullopt, u"no position source is installed"_s);
        return;
    }
    // One answer, whichever comes first; the source goes with it.
    auto answered = std::make_shared<bool>(false);
    auto finish = [source, answered, done](std::optional<GeoFix> fix, QString error) {
        if (*answered)
            return;
        *answered = true;
        source->deleteLater();
        done(std::move(fix), std::move(error));
    };
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
        [finish](const QGeoPositionInfo& info) {
            if (!info.isValid()) {
                finish(std::nullopt, u"the position source gave no valid fix"_s);
                return;
            }
            GeoFix fix;
            fix.latitude = info.coordinate().latitude();
            fix.longitude = info.coordinate().longitude();
            if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                fix.accuracyMeters = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
            fix.timestamp = info.timestamp();
            finish(fix, QString());
        });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
        [finish](QGeoPositionInfoSource::Error error) {
            switch (error) {
            case QGeoPositionInfoSource::AccessError:
                finish(std::nullopt, u"location access was refused"_s);
                return;
            case QGeoPositionInfoSource::UpdateTimeoutError:
                finish(std::nullopt, u"no position fix in time"_s);
                return;
            case QGeoPositionInfoSource::ClosedError:
                finish(std::nullopt, u"the position source closed"_s);
                return;
            case QGeoPositionInfoSource::NoError:
                return;
            case QGeoPositionInfoSource::UnknownSourceError:
                break;
            }
            finish(std::nullopt, u"the position source failed"_s);
        });
    source->requestUpdate(timeoutMs);
}

} // namespace zv::platform
