#include "core/matrix/session/matrix_session_hooks.h"

namespace zv {

MatrixSessionHooks::~MatrixSessionHooks() = default;

QCoro::Task<void> MatrixSessionHooks::loadNotificationSettings(QString) { co_return; }
void MatrixSessionHooks::setCurrentUserSource(std::function<QString()>) {}
QCoro::Task<void> MatrixSessionHooks::purgeExpiredUploads() { co_return; }
QCoro::Task<void> MatrixSessionHooks::clearUploadJournal(QString) { co_return; }
QCoro::Task<void> MatrixSessionHooks::clearDecryptedMessages(QString) { co_return; }
QCoro::Task<void> MatrixSessionHooks::clearMediaCache(QString) { co_return; }
QCoro::Task<void> MatrixSessionHooks::clearThreadReadMarkers(QString) { co_return; }
void MatrixSessionHooks::resetThreadReadState() {}
QCoro::Task<void> MatrixSessionHooks::clearConversationHistory(QString) { co_return; }
QCoro::Task<void> MatrixSessionHooks::registerMatrixPusher(matrix::Client*) { co_return; }
QCoro::Task<void> MatrixSessionHooks::unregisterMatrixPusher(matrix::Client*) { co_return; }
QCoro::Task<void> MatrixSessionHooks::clearNotificationContext() { co_return; }
QCoro::Task<void> MatrixSessionHooks::endAllCalls() { co_return; }
void MatrixSessionHooks::resetRoomService(bool) {}
void MatrixSessionHooks::autoSyncMyPublicWall() {}
void MatrixSessionHooks::reportSyncSuccess() {}
void MatrixSessionHooks::reportSyncError(std::exception_ptr) {}
QCoro::Task<void> MatrixSessionHooks::checkNewDevices(matrix::Client*) { co_return; }

} // namespace zv
