#pragma once

#include "core/services/face/face_engine.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <vector>

namespace zv {

// What the liveness check needs of the signed-in user's face tagging: the engine, the user's Matrix id, and
// the identity vectors the user enrolled on this device (possibly none). The face tag service provides it.
class FaceLivenessIdentity
{
public:
    virtual ~FaceLivenessIdentity() = default;

    virtual FaceEngine& engine() = 0;
    virtual QString userId() const = 0;
    virtual QCoro::Task<QList<std::vector<float>>> getMyTemplates() = 0;
};

} // namespace zv
