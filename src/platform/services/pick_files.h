#pragma once
// The file picker's answer as a pending result, for coroutines: the picked files, or none when the user
// cancelled.

#include "platform/services/file_picker_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace zv::platform {

inline QCoro::Task<QList<PickedFile>> pickFiles(FilePickerService& picker, FilePickRequest request)
{
    auto promise = std::make_shared<QPromise<QList<PickedFile>>>();
    QFuture<QList<PickedFile>> answer = promise->future();
    promise->start();
    picker.pickFiles(request, [promise](QList<PickedFile> files) {
        promise->addResult(std::move(files));
        promise->finish();
    });
    co_await answer;
    co_return answer.resultCount() > 0 ? answer.result() : QList<PickedFile>{};
}

} // namespace zv::platform
