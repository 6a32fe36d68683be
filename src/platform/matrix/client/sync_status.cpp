#include "platform/matrix/client/sync_status.h"

using namespace Qt::StringLiterals;

namespace matrix {

QString toString(SyncStatus status)
{
    switch (status) {
    case SyncStatus::WaitingForResponse:
        return u"waitingForResponse"_s;
    case SyncStatus::Processing:
        return u"processing"_s;
    case SyncStatus::CleaningUp:
        return u"cleaningUp"_s;
    case SyncStatus::Finished:
        return u"finished"_s;
    case SyncStatus::Error:
        return u"error"_s;
    }
    return {};
}

QString SyncStatusUpdate::errorMessage() const
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace matrix
