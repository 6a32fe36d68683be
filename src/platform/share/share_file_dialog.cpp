#include "platform/share/share_file_dialog.h"

#include "platform/share/local_file_opener.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

QCoro::Task<void> openQuietly(QString path)
{
    auto opening = LocalFileOpener::open(std::move(path));
    co_await std::move(opening);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* actionButton(const QString& text, QStyle::StandardPixmap icon, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setMinimumHeight(36);
    return button;
}

} // namespace

ShareFileDialog::ShareFileDialog(ShareRequest request, Actions actions, QWidget* parent)
    : QDialog(parent), request_(std::move(request)), actions_(std::move(actions))
{
    if (!actions_.openFile)
        actions_.openFile = [](const QString& path) { openQuietly(path); };
    if (!actions_.openFolder)
        actions_.openFolder = [](const QString& folder) { openQuietly(folder); };
    if (!actions_.copyPath)
        actions_.copyPath = [](const QString& path) { QApplication::clipboard()->setText(path); };

    setObjectName(u"ShareFileDialog"_s);
    setWindowTitle(u"Chia sẻ tệp"_s);
    setMinimumWidth(380);

    const QFileInfo file(request_.path);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    const QString shownName = request_.subject.isEmpty() ? file.fileName() : request_.subject;
    name_ = plainLabel(shownName, this);
    name_->setObjectName(u"shareFileName"_s);
    name_->setWordWrap(true);
    QFont nameFont = name_->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.1);
    name_->setFont(nameFont);
    names->addWidget(name_);
    folderLabel_ = plainLabel(QFontMetrics(font()).elidedText(file.absolutePath(), Qt::ElideMiddle, 300), this);
    folderLabel_->setObjectName(u"shareFileFolder"_s);
    folderLabel_->setToolTip(file.absolutePath());
    folderLabel_->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(folderLabel_);
    header->addLayout(names, 1);
    layout->addLayout(header);

    open_ = actionButton(u"Mở bằng ứng dụng"_s, QStyle::SP_ArrowForward, u"shareOpenFile"_s, this);
    folder_ = actionButton(u"Mở thư mục chứa tệp"_s, QStyle::SP_DirOpenIcon, u"shareOpenFolder"_s, this);
    copy_ = actionButton(u"Sao chép đường dẫn"_s, QStyle::SP_FileLinkIcon, u"shareCopyPath"_s, this);
    for (QPushButton* button : {open_, folder_, copy_})
        layout->addWidget(button);

    auto* footer = new QHBoxLayout();
    footer->addStretch();
    close_ = new QPushButton(u"Đóng"_s, this);
    close_->setObjectName(u"shareClose"_s);
    close_->setDefault(true);
    footer->addWidget(close_);
    layout->addSpacing(4);
    layout->addLayout(footer);

    const QString path = file.absoluteFilePath();
    const QString folder = file.absolutePath();
    connect(open_, &QPushButton::clicked, this, [this, path] { handOn(actions_.openFile, path); });
    connect(folder_, &QPushButton::clicked, this, [this, folder] { handOn(actions_.openFolder, folder); });
    connect(copy_, &QPushButton::clicked, this, [this, path] { handOn(actions_.copyPath, path); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

void ShareFileDialog::handOn(const std::function<void(const QString&)>& action, const QString& target)
{
    outcome_ = ShareOutcome::handedOn;
    action(target);
    accept();
}

void DialogShareService::shareFile(const ShareRequest& request, std::function<void(ShareOutcome)> done)
{
    auto* dialog = new ShareFileDialog(request, {}, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
        if (done)
            done(dialog->outcome());
    });
    dialog->open();
}

} // namespace zv::platform
