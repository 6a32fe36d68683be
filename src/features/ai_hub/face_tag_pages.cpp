#include "features/ai_hub/face_tag_pages.h"

#include "core/media/image_decoding.h"
#include "core/services/face/face_engine.h"
#include "core/services/face/face_tag_service.h"
#include "core/theme/app_colors.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "features/ai_hub/face_tag_widgets.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "shared/widgets/ai_markdown_message.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kPageWidth = 760;
constexpr int kThumbnail = 96;

// The size of the window the page covers.
QSize coveringSize(const QWidget* page)
{
    const QWidget* window = page->parentWidget() ? page->parentWidget()->window() : nullptr;
    if (!window)
        return QSize(900, 760);
    return window->size();
}

// `content` centred at most a page wide in a scrolling area.
QScrollArea* scrolledPage(QWidget* content, QWidget* page)
{
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget(scroll);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(20, 16, 20, 16);
    holderLayout->addWidget(aiscreen::centred(content, kPageWidth, holder));
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

void paintPageBackground(QWidget* page)
{
    const AppThemeData theme = WidgetTheme::of(page);
    page->setStyleSheet(u"QDialog#%1 { background: %2; }"_s.arg(page->objectName(), AppColors::background(theme).name()));
}

// The photo cropped to fill a rounded square.
QPixmap thumbnailOf(const QByteArray& bytes)
{
    const QImage decoded = ImageDecoding::decodeThumbnail(bytes, kThumbnail * 2);
    QPixmap pixmap(kThumbnail, kThumbnail);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kThumbnail, kThumbnail), 12, 12);
    painter.setClipPath(path);
    if (decoded.isNull()) {
        painter.fillRect(pixmap.rect(), QColor(128, 128, 128, 80));
        return pixmap;
    }
    const QImage scaled = decoded.scaled(kThumbnail, kThumbnail, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((kThumbnail - scaled.width()) / 2, (kThumbnail - scaled.height()) / 2), scaled);
    return pixmap;
}

QWidget* windowOf(QWidget* context)
{
    if (!context)
        return nullptr;
    return context->window();
}

// Shows the page over the window and gives how it finished (QDialog::Rejected when it went without finishing).
// The outcome travels through a promise: the window's barrier deletes the page as it finishes, which would drop
// a resumption waiting on the page's own signal.
QCoro::Task<int> presentPage(QDialog* page, QWidget* context)
{
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> outcome = promise->future();
    QObject::connect(page, &QDialog::finished, [promise](int result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result);
        promise->finish();
    });
    QObject::connect(page, &QObject::destroyed, [promise] {
        if (promise->future().isFinished())
            return;
        promise->addResult(QDialog::Rejected);
        promise->finish();
    });
    presentInWindow(page, context, false);
    const int result = co_await outcome;
    co_return result;
}

} // namespace

QString faceEngineUnavailableText(const QString& reason)
{
    return u"Nhận diện khuôn mặt chưa khả dụng trên máy này: "_s + reason;
}

// -- consent --

FaceConsentPage::FaceConsentPage(const FaceAgreementParties& parties, bool renewal, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"FaceConsentPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new VanuAppBar(u"Thoả thuận dữ liệu khuôn mặt"_s, {}, this);
    bar->setCanGoBack(true);
    connect(bar, &VanuAppBar::backRequested, this, &QDialog::reject);
    column->addWidget(bar);

    agreement_ = new AIMarkdownMessage(faceAgreementMarkdown(parties), false);
    agreement_->setObjectName(u"face-consent-agreement"_s);
    column->addWidget(scrolledPage(agreement_, this), 1);

    auto* footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 8, 0, 0);
    footerLayout->setSpacing(6);
    sensitive_ = new QCheckBox(u"Tôi hiểu mẫu khuôn mặt là dữ liệu sinh trắc học — dữ liệu cá nhân nhạy cảm."_s, footer);
    sensitive_->setObjectName(u"face-consent-sensitive"_s);
    agree_ = new QCheckBox(u"Tôi đã đọc toàn bộ thoả thuận và tự nguyện đồng ý cho việc xử lý nêu trên."_s, footer);
    agree_->setObjectName(u"face-consent-agree"_s);
    for (QCheckBox* box : {sensitive_, agree_}) {
        box->setFont(WidgetTheme::font(500, 14));
        box->setLayoutDirection(Qt::LeftToRight);
        footerLayout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { updateAccept(); });
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    decline_ = facetags::button(u"Không đồng ý"_s, facetags::ButtonKind::outlined, footer);
    decline_->setObjectName(u"face-consent-decline"_s);
    accept_ = facetags::button(renewal ? u"Xác nhận gia hạn"_s : u"Đồng ý và tiếp tục"_s, facetags::ButtonKind::filled,
        footer);
    accept_->setObjectName(u"face-consent-accept"_s);
    buttons->addWidget(decline_, 1);
    buttons->addWidget(accept_, 1);
    footerLayout->addLayout(buttons);
    connect(decline_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, [this] {
        if (sensitive_->isChecked() && agree_->isChecked())
            accept();
    });
    auto* footerRow = new QWidget(this);
    auto* footerRowLayout = new QVBoxLayout(footerRow);
    footerRowLayout->setContentsMargins(20, 4, 20, 16);
    footerRowLayout->addWidget(aiscreen::centred(footer, kPageWidth, footerRow));
    column->addWidget(footerRow);

    updateAccept();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
}

QSize FaceConsentPage::sizeHint() const
{
    return coveringSize(this);
}

void FaceConsentPage::updateAccept()
{
    accept_->setEnabled(sensitive_->isChecked() && agree_->isChecked());
}

void FaceConsentPage::restyle()
{
    paintPageBackground(this);
    const AppThemeData theme = WidgetTheme::of(this);
    for (QCheckBox* box : {sensitive_, agree_})
        box->setStyleSheet(u"QCheckBox { color: %1; spacing: 10px; }"_s.arg(AppColors::textPrimary(theme).name()));
    facetags::restyle(this, WidgetTheme::of(this));
    if (theme_)
        theme_->markApplied();
}

QCoro::Task<bool> showFaceConsentDialog(QWidget* context, FaceAgreementParties parties, bool renewal)
{
    QPointer<QWidget> owner = context;
    auto* page = new FaceConsentPage(parties, renewal, windowOf(context));
    QPointer<QDialog> guard = page;
    const int result = co_await presentPage(page, context);
    if (guard)
        guard->deleteLater();
    co_return result == QDialog::Accepted && !owner.isNull();
}

// -- enrolment --

FaceEnrolmentPage::FaceEnrolmentPage(FaceTagService& service, FaceSelfieCapture takeSelfie, QWidget* parent)
    : QDialog(parent), service_(service), takeSelfie_(std::move(takeSelfie))
{
    setObjectName(u"FaceEnrolmentPage"_s);
    const FaceEngineAvailability availability = service_.engine().availability();
    if (!availability.available)
        unavailable_ = availability.reason;
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    restyle();
    updateControls();
}

FaceEnrolmentPage::~FaceEnrolmentPage()
{
    *alive_ = false;
}

QSize FaceEnrolmentPage::sizeHint() const
{
    return coveringSize(this);
}

void FaceEnrolmentPage::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new VanuAppBar(u"Đăng ký khuôn mặt"_s, {}, this);
    bar->setCanGoBack(true);
    connect(bar, &VanuAppBar::backRequested, this, [this] {
        if (!computing_)
            reject();
    });
    column->addWidget(bar);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    instruction_ = facetags::label(u"Chọn 1–5 ảnh của chính bạn: chính diện, đủ sáng, mỗi ảnh chỉ có một khuôn mặt "
                                   u"(khuyến nghị 2–3 ảnh ở các góc mặt khác nhau để nhận diện chính xác nhất). Ảnh chỉ được "
                                   u"xử lý trên máy để tính mẫu, không được lưu hay gửi đi."_s,
        400, 14, content);
    layout->addWidget(instruction_);
    chosen_ = facetags::label(QString(), 700, 14, content);
    chosen_->setObjectName(u"face-enrol-count"_s);
    layout->addWidget(chosen_);
    thumbnails_ = new QWidget(content);
    thumbnails_->setObjectName(u"face-enrol-thumbnails"_s);
    auto* row = new QHBoxLayout(thumbnails_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    layout->addWidget(thumbnails_);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    selfie_ = facetags::button(u"Chụp ảnh selfie"_s, facetags::ButtonKind::outlined, content);
    selfie_->setObjectName(u"face-enrol-selfie"_s);
    library_ = facetags::button(u"Chọn ảnh từ máy"_s, facetags::ButtonKind::outlined, content);
    library_->setObjectName(u"face-enrol-library"_s);
    pickers->addWidget(selfie_, 1);
    pickers->addWidget(library_, 1);
    layout->addLayout(pickers);
    connect(selfie_, &QPushButton::clicked, this, [this] { takeSelfie(); });
    connect(library_, &QPushButton::clicked, this, [this] { pickFromLibrary(); });

    errorBox_ = facetags::box(QString(), "error", content);
    errorBox_->setObjectName(u"face-enrol-error"_s);
    errorBox_->hide();
    layout->addWidget(errorBox_);

    computeButton_ = facetags::button(QString(), facetags::ButtonKind::filled, content);
    computeButton_->setObjectName(u"face-enrol-compute"_s);
    computeButton_->setMinimumHeight(46);
    connect(computeButton_, &QPushButton::clicked, this, [this] {
        auto computing = compute();
        Q_UNUSED(computing);
    });
    layout->addWidget(computeButton_);
    layout->addStretch(1);

    column->addWidget(scrolledPage(content, this), 1);
}

void FaceEnrolmentPage::addPhotos(const QList<QByteArray>& photos)
{
    for (const QByteArray& photo : photos) {
        if (photos_.size() >= kMaxPhotos)
            break;
        if (!photo.isEmpty())
            photos_.append(photo);
    }
    rebuildThumbnails();
    updateControls();
}

void FaceEnrolmentPage::removePhoto(int index)
{
    if (computing_ || index < 0 || index >= photos_.size())
        return;
    photos_.removeAt(index);
    rebuildThumbnails();
    updateControls();
}

void FaceEnrolmentPage::rebuildThumbnails()
{
    auto* row = static_cast<QHBoxLayout*>(thumbnails_->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < photos_.size(); ++i) {
        auto* cell = new QLabel(thumbnails_);
        cell->setObjectName(u"face-enrol-photo-%1"_s.arg(i));
        cell->setFixedSize(kThumbnail, kThumbnail);
        cell->setPixmap(thumbnailOf(photos_[i]));
        auto* remove = new QPushButton(u"✕"_s, cell);
        remove->setObjectName(u"face-enrol-remove-%1"_s.arg(i));
        remove->setFixedSize(24, 24);
        remove->move(kThumbnail - 28, 4);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(u"QPushButton { background: rgba(0,0,0,0.6); color: white; border: none; "
                              u"border-radius: 12px; font-size: 12px; padding: 0px; min-height: 0px; }"
                              u"QPushButton:disabled { background: rgba(0,0,0,0.3); }"_s);
        connect(remove, &QPushButton::clicked, this, [this, i] { removePhoto(i); });
        row->addWidget(cell);
    }
    row->addStretch(1);
}

void FaceEnrolmentPage::updateControls()
{
    const bool usable = unavailable_.isEmpty();
    chosen_->setVisible(!photos_.isEmpty());
    chosen_->setText(u"Đã chọn "_s + QString::number(photos_.size()) + u"/5 ảnh:"_s);
    thumbnails_->setVisible(!photos_.isEmpty());
    const bool canAdd = usable && !computing_ && photos_.size() < kMaxPhotos;
    selfie_->setEnabled(canAdd);
    library_->setEnabled(canAdd);
    for (QPushButton* remove : thumbnails_->findChildren<QPushButton*>())
        remove->setEnabled(!computing_);
    if (computing_) {
        computeButton_->setText(u"Đang tính mẫu trên máy..."_s);
        computeButton_->setEnabled(false);
    } else if (!photos_.isEmpty()) {
        computeButton_->setText(u"Tính mẫu và bật ("_s + QString::number(photos_.size()) + u" ảnh)"_s);
        computeButton_->setEnabled(usable);
    } else {
        computeButton_->setText(u"Vui lòng chọn ít nhất 1 ảnh"_s);
        computeButton_->setEnabled(false);
    }
    QString shown = error_;
    if (shown.isEmpty() && !usable)
        shown = faceEngineUnavailableText(unavailable_);
    errorBox_->setText(u"⚠  "_s + shown);
    errorBox_->setVisible(!shown.isEmpty());
}

void FaceEnrolmentPage::setError(const QString& text)
{
    error_ = text;
    updateControls();
}

void FaceEnrolmentPage::takeSelfie()
{
    setError({});
    try {
        if (!takeSelfie_)
            throw std::runtime_error("Không tìm thấy camera trên máy này.");
        const std::optional<QByteArray> photo = takeSelfie_(this);
        if (photo && photos_.size() < kMaxPhotos)
            addPhotos({*photo});
    } catch (const std::exception& error) {
        setError(u"Không chụp được ảnh: "_s + facetags::withoutExceptionPrefix(QString::fromUtf8(error.what())));
    }
}

void FaceEnrolmentPage::pickFromLibrary()
{
    setError({});
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker || !picker->isAvailable()) {
        setError(u"Không chọn được ảnh: "_s + u"Không mở được trình chọn tệp."_s);
        return;
    }
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.allowMultiple = true;
    request.withData = true;
    QPointer<FaceEnrolmentPage> self(this);
    picker->pickFiles(request, [self](QList<platform::PickedFile> files) {
        if (!self)
            return;
        QList<QByteArray> photos;
        for (const platform::PickedFile& file : files)
            if (file.bytes && !file.bytes->isEmpty())
                photos.append(*file.bytes);
        self->addPhotos(photos);
    });
}

QCoro::Task<void> FaceEnrolmentPage::compute()
{
    if (computing_ || photos_.isEmpty() || !unavailable_.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    computing_ = true;
    error_.clear();
    updateControls();
    const QList<QByteArray> photos = photos_;
    QList<QImage> images;
    QString failure;
    try {
        for (const QByteArray& photo : photos) {
            const QByteArray bytes = photo;
            QImage decoded = co_await decodeImageBounded(bytes, 2048);
            images.append(std::move(decoded));
        }
        std::vector<FaceVector> templates = co_await service_.computeEnrollment(images);
        if (*alive)
            templates_ = std::move(templates);
    } catch (const std::exception& error) {
        failure = facetags::failureText(error);
    }
    images.clear();
    if (!*alive)
        co_return;
    computing_ = false;
    if (failure.isEmpty() && !templates_.empty()) {
        accept();
        co_return;
    }
    error_ = failure;
    updateControls();
}

void FaceEnrolmentPage::restyle()
{
    paintPageBackground(this);
    const AppThemeData theme = WidgetTheme::of(this);
    aiscreen::setLabelColor(instruction_, AppColors::textSecondary(theme));
    aiscreen::setLabelColor(chosen_, AppColors::textPrimary(theme));
    facetags::restyle(this, WidgetTheme::of(this));
    if (theme_)
        theme_->markApplied();
}

QCoro::Task<std::optional<std::vector<FaceVector>>> showFaceEnrolmentPage(QWidget* context, FaceTagService& service,
    FaceSelfieCapture takeSelfie)
{
    QPointer<QWidget> owner = context;
    auto* page = new FaceEnrolmentPage(service, std::move(takeSelfie), windowOf(context));
    QPointer<FaceEnrolmentPage> guard = page;
    // Taken as the page accepts: the page may be gone by the time this resumes.
    auto templates = std::make_shared<std::optional<std::vector<FaceVector>>>();
    QObject::connect(page, &QDialog::accepted, page, [page, templates] {
        if (!page->templates().empty())
            *templates = page->templates();
    });
    co_await presentPage(page, context);
    if (guard)
        guard->deleteLater();
    if (owner.isNull())
        co_return std::nullopt;
    co_return *templates;
}

} // namespace zv
