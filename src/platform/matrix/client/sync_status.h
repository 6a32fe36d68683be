#pragma once

#include <QMetaType>
#include <QString>

#include <exception>

namespace matrix {

// The phase a sync cycle is in. A cycle runs WaitingForResponse -> Processing -> CleaningUp -> Finished, or
// ends in Error (no answer, an error answer, or an answer that could not be processed).
enum class SyncStatus { WaitingForResponse, Processing, CleaningUp, Finished, Error };

// "waitingForResponse", "processing", "cleaningUp", "finished", "error".
QString toString(SyncStatus status);

// One status report of the sync loop; an Error report carries what went wrong.
struct SyncStatusUpdate {
    SyncStatus status = SyncStatus::Finished;
    std::exception_ptr error;

    // The error's what() text; empty without an error.
    QString errorMessage() const;
};

} // namespace matrix

Q_DECLARE_METATYPE(matrix::SyncStatusUpdate)
