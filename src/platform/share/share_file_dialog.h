#pragma once

#include "platform/share/share_service.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace zv::platform {

// The share sheet's stand-in on Linux: a small dialog that names the file (as plain text: the name may come from
// another user) and its folder, and offers "Mở bằng ứng dụng", "Mở thư mục chứa tệp", "Sao chép đường dẫn" and
// "Đóng". Each of the first three hands the file on and closes the dialog; outcome() says how it ended.
class ShareFileDialog : public QDialog
{
    Q_OBJECT

public:
    // What the actions do; an empty member takes the default (LocalFileOpener for the file and its folder, the
    // system clipboard for the path).
    struct Actions
    {
        std::function<void(const QString& path)> openFile;
        std::function<void(const QString& folder)> openFolder;
        std::function<void(const QString& path)> copyPath;
    };

    ShareFileDialog(ShareRequest request, Actions actions, QWidget* parent = nullptr);

    ShareOutcome outcome() const { return outcome_; }

    QPushButton* openButton() const { return open_; }
    QPushButton* folderButton() const { return folder_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* closeButton() const { return close_; }

private:
    void handOn(const std::function<void(const QString&)>& action, const QString& target);

    ShareRequest request_;
    Actions actions_;
    ShareOutcome outcome_ = ShareOutcome::dismissed;
    QLabel* name_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* folder_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The share service the host registers: shows a ShareFileDialog over the active window for each request.
class DialogShareService final : public ShareService
{
public:
    void shareFile(const ShareRequest& request, std::function<void(ShareOutcome)> done) override;
};

} // namespace zv::platform
