#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Read receipts, the read marker and typing notifications. Each call throws MatrixException or NetworkError.
namespace matrix {

enum class ReceiptType { Read, ReadPrivate, FullyRead };

// "m.read", "m.read.private", "m.fully_read".
QString toString(ReceiptType type);

// The thread a receipt belongs to: "main" for the main timeline, or a thread root's event id.
inline const QString kMainThread = QStringLiteral("main");

// POST /rooms/{roomId}/receipt/{type}/{eventId} {"thread_id": threadId}. A thread id is sent only when the
// server is known to take threaded receipts (Api::serverVersions: v1.4 or org.matrix.msc3771) or when the
// versions were never asked; otherwise the receipt goes out unthreaded.
QCoro::Task<void> sendReceipt(Api& api, QString roomId, ReceiptType type, QString eventId,
    std::optional<QString> threadId = std::nullopt, RequestOptions options = {});

// The body of POST /rooms/{roomId}/read_markers; unset markers are left where they are.
struct ReadMarkers {
    std::optional<QString> fullyRead;    // m.fully_read
    std::optional<QString> read;         // m.read: the public receipt
    std::optional<QString> readPrivate;  // m.read.private: seen by the user's own devices only
};

QCoro::Task<void> setReadMarkers(Api& api, QString roomId, ReadMarkers markers, RequestOptions options = {});

// How long typing lasts unless renewed or stopped.
inline constexpr std::chrono::milliseconds kDefaultTypingTimeout{30000};
// How long the typing request itself may take, unless the caller's options say otherwise.
inline constexpr std::chrono::milliseconds kTypingRequestTimeout{8000};

// PUT /rooms/{roomId}/typing/{userId} {"typing": true, "timeout": ms} or {"typing": false}.
QCoro::Task<void> setTyping(Api& api, QString roomId, QString userId, bool typing,
    std::chrono::milliseconds timeout = kDefaultTypingTimeout, RequestOptions options = {});

} // namespace matrix
