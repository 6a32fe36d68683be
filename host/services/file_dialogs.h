#pragma once

#include "platform/services/file_selector_service.h"

#include <QFileDialog>

#include <functional>

namespace zv::host {

// Name filter text of a panel ("Images (*.png *.jpg)") for the given groups; all files when empty.
QStringList nameFilters(const QList<platform::FileTypeGroup>& types);

// Opens a non-blocking panel over the active window and calls done with the chosen paths (empty when
// cancelled). The panel deletes itself when closed.
void runFileDialog(QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, const QString& title,
                   const QString& directory, const QStringList& filters, const QString& suggestedName,
                   std::function<void(QStringList)> done);

} // namespace zv::host
