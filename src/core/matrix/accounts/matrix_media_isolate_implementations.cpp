#include "core/matrix/accounts/matrix_media_isolate_implementations.h"

namespace zv {

bool MatrixMediaIsolateImplementations::runsInBackground(matrix::HeavyOperation operation)
{
    return operation == matrix::HeavyOperation::ImageResize;
}

void MatrixMediaIsolateImplementations::applyTo(matrix::ClientOptions& options)
{
    options.runsInBackground = &MatrixMediaIsolateImplementations::runsInBackground;
}

} // namespace zv
