#pragma once

#include "core/matrix/crypto/verification/verification_coordinator.h"

#include <QMetaType>

#include <memory>

// A verification under way travels to its screen as the route's extra value.
Q_DECLARE_METATYPE(std::shared_ptr<zv::VerificationCoordinator>)
