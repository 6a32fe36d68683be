#include "features/ai_hub/ai_tag_suggestions_screen.h"

#include "core/matrix/face/face_tag_providers.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/media/image_decoding.h"
#include "core/services/face/face_engine.h"
#include "core/theme/app_colors.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "features/ai_hub/face_tag_widgets.h"
#include "platform/router/router.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/in_window_dialog.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kBodyWidth = 760;

using ServiceAction = std::function<QCoro::Task<void>(FaceTagService&)>;

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(u"face_card"_s);
    frame->setProperty("faceCard", true);
    return frame;
}

} // namespace

QString faceTagPhotoMediaType(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return u"image/png"_s;
    if (bytes.startsWith("\xff\xd8\xff"))
        return u"image/jpeg"_s;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return u"image/gif"_s;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return u"image/webp"_s;
    if (bytes.size() >= 12 && bytes.mid(4, 4) == "ftyp") {
        const QByteArray brand = bytes.mid(8, 4);
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "hevc")
            return u"image/heic"_s;
        if (brand == "avif")
            return u"image/avif"_s;
    }
    if (fileName.toLower().endsWith(u".png"_s))
        return u"image/png"_s;
    return u"image/jpeg"_s;
}

// -- the face-box view --

FaceBoxView::FaceBoxView(QImage image, std::vector<FaceSuggestion> suggestions, QStringList labels, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), suggestions_(std::move(suggestions)), labels_(std::move(labels))
{
    setObjectName(u"face-box-view"_s);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FaceBoxView::heightForWidth(int width) const
{
    if (image_.isNull() || image_.width() <= 0)
        return 0;
    return static_cast<int>(std::lround(double(width) * image_.height() / image_.width()));
}

QSize FaceBoxView::sizeHint() const
{
    return QSize(kBodyWidth, heightForWidth(kBodyWidth));
}

QList<QRectF> FaceBoxView::frames() const
{
    QList<QRectF> out;
    if (image_.isNull() || image_.width() <= 0)
        return out;
    const double factor = double(width()) / image_.width();
    for (const FaceSuggestion& suggestion : suggestions_)
        out.append(QRectF(suggestion.face.x * factor, suggestion.face.y * factor, suggestion.face.width * factor,
            suggestion.face.height * factor));
    return out;
}

void FaceBoxView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, width(), heightForWidth(width()));
    QPainterPath clip;
    clip.addRoundedRect(area, 12, 12);
    painter.setClipPath(clip);
    painter.drawImage(area, image_);
    painter.setClipping(false);
    const QList<QRectF> boxes = frames();
    const QColor green = QColor::fromRgb(facetags::kGreen);
    QFont small = WidgetTheme::font(600, 11);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    for (int i = 0; i < boxes.size(); ++i) {
        const bool matched = suggestions_[static_cast<std::size_t>(i)].match.has_value();
        QColor color = Qt::white;
        color.setAlphaF(0.7);
        if (matched)
            color = green;
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(boxes[i], 4, 4);
        if (!matched || i >= labels_.size())
            continue;
        const QString text = metrics.elidedText(labels_[i], Qt::ElideRight, int(std::max(40.0, boxes[i].width() + 40)));
        const QRectF tag(boxes[i].left(), boxes[i].bottom() + 2, metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(green);
        painter.drawRoundedRect(tag, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, text);
    }
}

// -- the screen --

AiTagSuggestionsScreen::AiTagSuggestionsScreen(platform::state::ProviderContainer& providers,
    platform::router::Router* router, AiTagSuggestionsDependencies dependencies, QWidget* parent)
    : QWidget(parent), providers_(providers), router_(router), dependencies_(std::move(dependencies))
{
    setObjectName(u"AiTagSuggestionsScreen"_s);
    build();
    theme_ = new ThemeChangeWatcher(this, [this] { restyle(); });
    providers_.listen(faceTagProvider, this, [this] { rebuildBody(); });
    rebuildBody();
    restyle();
}

AiTagSuggestionsScreen::~AiTagSuggestionsScreen()
{
    *alive_ = false;
}

void AiTagSuggestionsScreen::build()
{
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(aiscreen::appBar(this, u"Gợi ý gắn thẻ"_s, {}, router_));
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll_, 1);

    overlay_ = new QWidget(this);
    overlay_->setObjectName(u"face-busy-overlay"_s);
    overlay_->setStyleSheet(u"QWidget#face-busy-overlay { background: rgba(0,0,0,0.38); }"_s);
    auto* overlayLayout = new QVBoxLayout(overlay_);
    auto* busyCard = card(overlay_);
    auto* busyRow = new QHBoxLayout(busyCard);
    busyRow->setContentsMargins(20, 16, 20, 16);
    busyRow->addWidget(new BusySpinner(22, busyCard));
    overlayText_ = facetags::label(QString(), 600, 14, busyCard);
    overlayText_->setObjectName(u"face-busy-text"_s);
    busyRow->addWidget(overlayText_, 1);
    busyCard->setMaximumWidth(420);
    overlayLayout->addStretch(1);
    overlayLayout->addWidget(busyCard, 0, Qt::AlignHCenter);
    overlayLayout->addStretch(1);
    overlay_->hide();
}

void AiTagSuggestionsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

FaceTagService* AiTagSuggestionsScreen::service() const
{
    try {
        FaceTagNotifier& notifier = providers_.read(faceTagProvider);
        return notifier.service();
    } catch (...) {
        return nullptr;
    }
}

std::optional<FaceTagState> AiTagSuggestionsScreen::currentState() const
{
    try {
        const auto& value = providers_.read(faceTagProvider).value();
        if (value.hasValue())
            return value.value();
    } catch (...) {
    }
    return std::nullopt;
}

QString AiTagSuggestionsScreen::engineUnavailableReason() const
{
    FaceTagService* tags = service();
    if (!tags)
        return {};
    const FaceEngineAvailability availability = tags->engine().availability();
    if (availability.available)
        return {};
    return availability.reason;
}

QString AiTagSuggestionsScreen::labelOf(const QString& userId) const
{
    MatrixSessionAccess* session = nullptr;
    try {
        session = providers_.read(matrixServiceProvider);
    } catch (...) {
        session = nullptr;
    }
    return faceUserLabel(session, userId);
}

void AiTagSuggestionsScreen::rebuildBody()
{
    auto* body = new QWidget(scroll_);
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(20, 16, 20, 24);
    auto* content = new QWidget(body);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    platform::state::AsyncValue<FaceTagState> value = platform::state::AsyncValue<FaceTagState>::loading();
    try {
        value = providers_.read(faceTagProvider).value();
    } catch (...) {
        value = platform::state::AsyncValue<FaceTagState>::error(std::current_exception());
    }
    const AppThemeData theme = WidgetTheme::of(this);
    if (value.isLoading()) {
        auto* spinner = new BusySpinner(32, content);
        spinner->setObjectName(u"face-loading"_s);
        layout->addStretch(1);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        layout->addStretch(1);
    } else if (value.hasError()) {
        QLabel* failure = facetags::label(u"Lỗi: "_s + facetags::failureText(value.error()), 500, 14, content);
        failure->setObjectName(u"face-load-error"_s);
        failure->setAlignment(Qt::AlignCenter);
        layout->addStretch(1);
        layout->addWidget(failure);
        layout->addStretch(1);
    } else {
        const FaceTagState state = value.value();
        QFrame* privacy = card(content);
        auto* privacyRow = new QHBoxLayout(privacy);
        privacyRow->setContentsMargins(14, 12, 14, 12);
        QLabel* lock = facetags::label(u"🔒"_s, 400, 18, privacy);
        lock->setWordWrap(false);
        privacyRow->addWidget(lock, 0, Qt::AlignTop);
        QLabel* privacyText = facetags::label(u"Xử lý hoàn toàn trên máy: ảnh và khuôn mặt không được gửi tới AI bên ngoài. Mẫu "
                                              u"khuôn mặt chỉ chia sẻ qua phòng mã hoá đầu-cuối với những người đã đồng ý."_s,
            500, 13.5, privacy);
        privacyText->setObjectName(u"face-privacy"_s);
        privacyRow->addWidget(privacyText, 1);
        layout->addWidget(privacy);

        const QString unavailable = engineUnavailableReason();
        if (!unavailable.isEmpty()) {
            QLabel* engineBox = facetags::box(faceEngineUnavailableText(unavailable), "warning", content);
            engineBox->setObjectName(u"face-engine-unavailable"_s);
            layout->addWidget(engineBox);
        }
        if (!error_.isEmpty()) {
            QLabel* errorBox = facetags::box(error_, "error", content);
            errorBox->setObjectName(u"face-error"_s);
            layout->addWidget(errorBox);
        }

        switch (state.status) {
        case FaceConsentStatus::off: {
            if (state.withdrawalPending) {
                QLabel* pending = facetags::box(u"Việc rút lại chưa hoàn tất trên máy chủ. Bấm \"Rút lại\" để thử lại."_s,
                    "warning", content);
                pending->setObjectName(u"face-withdraw-pending"_s);
                layout->addWidget(pending);
                layout->addWidget(withdrawButton(content), 0, Qt::AlignLeft);
            }
            QLabel* heading = facetags::label(u"Chức năng đang tắt"_s, 700, 18, content);
            heading->setObjectName(u"face-off-heading"_s);
            layout->addWidget(heading);
            layout->addWidget(facetags::label(u"Bật lên để được gợi ý gắn thẻ khi đồng nghiệp (cũng đã bật) đăng ảnh có bạn, và "
                                              u"để nhận gợi ý gắn thẻ họ trong ảnh bạn đăng. Ai không bật sẽ không bao giờ "
                                              u"được nhận diện."_s,
                400, 14, content));
            QPushButton* enable = facetags::button(u"Đọc thoả thuận và bật"_s, facetags::ButtonKind::filled, content);
            enable->setObjectName(u"face-enable"_s);
            enable->setEnabled(!busy_ && !state.withdrawalPending);
            connect(enable, &QPushButton::clicked, this, [this] {
                auto flow = enableFlow();
                Q_UNUSED(flow);
            });
            layout->addWidget(enable, 0, Qt::AlignLeft);
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            divider->setObjectName(u"face-divider"_s);
            layout->addWidget(divider);
            layout->addWidget(suggestionSection(true, content));
            break;
        }
        case FaceConsentStatus::expired:
        case FaceConsentStatus::renewalDue: {
            const bool expired = state.status == FaceConsentStatus::expired;
            QFrame* banner = card(content);
            banner->setProperty("faceTone", u"warning"_s);
            banner->setObjectName(u"face-renewal-banner"_s);
            auto* bannerLayout = new QVBoxLayout(banner);
            bannerLayout->setContentsMargins(14, 12, 14, 12);
            QString text = u"Đồng ý sắp hết hạn hoặc thoả thuận đã cập nhật. Hãy đọc và xác nhận lại."_s;
            if (expired)
                text = u"Đồng ý đã hết hạn — mẫu của bạn không còn được dùng. Xác nhận lại trong 30 ngày, nếu không app sẽ tự "
                       u"xoá."_s;
            bannerLayout->addWidget(facetags::label(text, 500, 14, banner));
            QPushButton* renew = facetags::button(u"Xác nhận lại"_s, facetags::ButtonKind::filled, banner);
            renew->setObjectName(u"face-renew"_s);
            renew->setEnabled(!busy_);
            connect(renew, &QPushButton::clicked, this, [this] {
                auto flow = renewFlow();
                Q_UNUSED(flow);
            });
            bannerLayout->addWidget(renew, 0, Qt::AlignLeft);
            layout->addWidget(banner);
            layout->addWidget(statusCard(state, content));
            if (!expired)
                layout->addWidget(suggestionSection(false, content));
            break;
        }
        case FaceConsentStatus::active:
            layout->addWidget(statusCard(state, content));
            layout->addWidget(suggestionSection(false, content));
            break;
        }

        QPushButton* read = facetags::button(u"Xem toàn văn thoả thuận"_s, facetags::ButtonKind::text, content);
        read->setObjectName(u"face-read-agreement"_s);
        connect(read, &QPushButton::clicked, this, [this] {
            auto reading = readAgreement();
            Q_UNUSED(reading);
        });
        layout->addWidget(read, 0, Qt::AlignLeft);
        layout->addStretch(1);
    }

    outer->addWidget(aiscreen::centred(content, kBodyWidth, body));
    const int position = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
    QWidget* previous = scroll_->takeWidget();
    scroll_->setWidget(body);
    body_ = body;
    if (previous)
        previous->deleteLater();
    scroll_->verticalScrollBar()->setValue(position);
    Q_UNUSED(theme);
    restyle();
}

QWidget* AiTagSuggestionsScreen::statusCard(const FaceTagState& state, QWidget* parent)
{
    QFrame* frame = card(parent);
    frame->setObjectName(u"face-status-card"_s);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    const bool hasTemplates = state.myTemplateCount >= 1;
    QLabel* title = facetags::label(u"✔  "_s + (hasTemplates ? u"Đã bật & Sẵn sàng"_s : u"Đã đồng ý thỏa thuận"_s), 700, 16,
        frame);
    title->setObjectName(u"face-status-title"_s);
    layout->addWidget(title);
    if (state.consent) {
        QLabel* dates = facetags::label(u"Đồng ý ngày "_s + state.consent->agreedAt.toString(u"dd/MM/yyyy"_s)
                + u" · hết hạn "_s + state.consent->expiresAt.toString(u"dd/MM/yyyy"_s),
            400, 13.5, frame);
        dates->setObjectName(u"face-status-dates"_s);
        layout->addWidget(dates);
    }
    QString counts = u"Mẫu của bạn: "_s + QString::number(state.myTemplateCount);
    if (!hasTemplates)
        counts = u"Mẫu trên thiết bị này: Chưa có"_s;
    counts += u" · Đồng nghiệp đã bật: "_s + QString::number(state.directorySize);
    QLabel* countLine = facetags::label(counts, 400, 13.5, frame);
    countLine->setObjectName(u"face-status-counts"_s);
    layout->addWidget(countLine);
    if (!hasTemplates) {
        QLabel* hint = facetags::box(u"💡 Tài khoản của bạn đã ký thỏa thuận trên hệ thống. Để bảo vệ an toàn sinh trắc học, mẫu "
                                     u"vector không tự động sao chép sang thiết bị mới. Vui lòng bấm \"Đăng ký mẫu trên thiết bị "
                                     u"này\" bên dưới để sử dụng."_s,
            "warning", frame, false);
        hint->setObjectName(u"face-status-hint"_s);
        layout->addWidget(hint);
    }
    if (state.lastSyncedAt) {
        QLabel* synced = facetags::label(u"Đồng bộ lần cuối: "_s + state.lastSyncedAt->toString(u"HH:mm dd/MM"_s), 400, 12.5,
            frame);
        synced->setObjectName(u"face-status-synced"_s);
        layout->addWidget(synced);
    }
    const bool running = state.status == FaceConsentStatus::active || state.status == FaceConsentStatus::renewalDue;
    const bool engineUsable = engineUnavailableReason().isEmpty();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* syncButton = facetags::button(u"Đồng bộ"_s, facetags::ButtonKind::outlined, frame);
    syncButton->setObjectName(u"face-sync"_s);
    syncButton->setEnabled(running && !busy_);
    connect(syncButton, &QPushButton::clicked, this, [this] {
        auto syncing = runOnService(u"Đang đồng bộ danh bạ..."_s, [](FaceTagService& tags) { return tags.sync(); });
        Q_UNUSED(syncing);
    });
    QPushButton* enrol = facetags::button(hasTemplates ? u"Đăng ký lại mẫu"_s : u"Đăng ký mẫu trên thiết bị này"_s,
        hasTemplates ? facetags::ButtonKind::outlined : facetags::ButtonKind::filled, frame);
    enrol->setObjectName(u"face-enrol"_s);
    enrol->setEnabled(running && engineUsable && !busy_);
    connect(enrol, &QPushButton::clicked, this, [this] {
        auto flow = enrolFlow();
        Q_UNUSED(flow);
    });
    buttons->addWidget(syncButton);
    buttons->addWidget(enrol);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(withdrawButton(frame), 0, Qt::AlignLeft);
    return frame;
}

QPushButton* AiTagSuggestionsScreen::withdrawButton(QWidget* parent)
{
    QPushButton* withdraw = facetags::button(u"Rút lại đồng ý và xoá dữ liệu khuôn mặt"_s,
        facetags::ButtonKind::dangerOutlined, parent);
    withdraw->setObjectName(u"face-withdraw"_s);
    withdraw->setEnabled(!busy_);
    connect(withdraw, &QPushButton::clicked, this, [this] {
        auto flow = withdrawFlow();
        Q_UNUSED(flow);
    });
    return withdraw;
}

QWidget* AiTagSuggestionsScreen::suggestionSection(bool demo, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(u"face-suggestions"_s);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* heading = facetags::label(demo ? u"Thử nghiệm nhận diện khuôn mặt"_s : u"Tìm gợi ý trong ảnh"_s, 700, 16, section);
    heading->setObjectName(u"face-suggestions-heading"_s);
    layout->addWidget(heading);
    if (demo)
        layout->addWidget(facetags::label(u"Chọn một bức ảnh bất kỳ để trải nghiệm khả năng phát hiện khuôn mặt chạy trực tiếp "
                                          u"trên máy của mô hình dlib."_s,
            400, 13.5, section));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* pick = facetags::button(photo_.isNull() ? u"Chọn ảnh thử nghiệm"_s : u"Chọn ảnh khác"_s,
        facetags::ButtonKind::filled, section);
    pick->setObjectName(u"face-pick-photo"_s);
    pick->setEnabled(!busy_ && engineUnavailableReason().isEmpty());
    connect(pick, &QPushButton::clicked, this, [this] {
        auto picking = pickPhoto();
        Q_UNUSED(picking);
    });
    QPushButton* sandbox = facetags::button(u"Thử nghiệm Live Camera chuẩn Ngân hàng"_s, facetags::ButtonKind::outlined,
        section);
    sandbox->setObjectName(u"face-liveness-sandbox"_s);
    QPointer<platform::router::Router> router = router_;
    connect(sandbox, &QPushButton::clicked, this, [router] {
        if (router) {
            auto pushing = router->push(u"/ai/liveness-sandbox"_s);
            Q_UNUSED(pushing);
        }
    });
    buttons->addWidget(pick);
    buttons->addWidget(sandbox);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    if (photo_.isNull())
        return section;
    QStringList labels;
    int matched = 0;
    for (const FaceSuggestion& suggestion : suggestions_) {
        labels.append(suggestion.match ? labelOf(suggestion.match->userId) : QString());
        if (suggestion.match)
            ++matched;
    }
    layout->addWidget(new FaceBoxView(photo_, suggestions_, labels, section));
    if (suggestions_.empty()) {
        QLabel* none = facetags::label(u"Không thấy khuôn mặt nào trong ảnh."_s, 500, 14, section);
        none->setObjectName(u"face-no-faces"_s);
        layout->addWidget(none);
        return section;
    }
    QLabel* count = facetags::label(QString::number(suggestions_.size()) + u" khuôn mặt · "_s + QString::number(matched)
            + u" gợi ý"_s,
        600, 14, section);
    count->setObjectName(u"face-count-line"_s);
    layout->addWidget(count);
    for (std::size_t i = 0; i < suggestions_.size(); ++i) {
        if (!suggestions_[i].match)
            continue;
        const QString userId = suggestions_[i].match->userId;
        const int percent = static_cast<int>(std::lround(suggestions_[i].match->similarity * 100));
        auto* row = new QCheckBox(labels[static_cast<qsizetype>(i)] + u"\nĐộ giống "_s + QString::number(percent) + u"%"_s,
            section);
        row->setObjectName(u"face-match-"_s + userId);
        row->setFont(WidgetTheme::font(500, 14));
        row->setChecked(selected_.contains(userId));
        row->setEnabled(!busy_);
        connect(row, &QCheckBox::toggled, this, [this, userId](bool on) { toggleSelection(userId, on); });
        layout->addWidget(row);
    }
    if (demo && matched == 0) {
        QLabel* hint = facetags::box(u"💡 Khung màu trắng thể hiện các khuôn mặt đã được mô hình dlib phát hiện trên máy. Khi bạn "
                                     u"và đồng nghiệp đăng ký mẫu ở trên, khung sẽ chuyển sang màu xanh lá và tự động gợi ý tên "
                                     u"người!"_s,
            "info", section, false);
        hint->setObjectName(u"face-demo-hint"_s);
        layout->addWidget(hint);
    } else if (!demo && dependencies_.createPost) {
        QString caption = u"Tạo bài đăng với ảnh này"_s;
        if (!selected_.isEmpty())
            caption = u"Tạo bài đăng và gắn thẻ "_s + QString::number(selected_.size()) + u" người"_s;
        QPushButton* post = facetags::button(caption, facetags::ButtonKind::filled, section);
        post->setObjectName(u"face-create-post"_s);
        post->setEnabled(!busy_);
        connect(post, &QPushButton::clicked, this, [this] {
            auto posting = createPost();
            Q_UNUSED(posting);
        });
        layout->addWidget(post, 0, Qt::AlignLeft);
    }
    return section;
}

void AiTagSuggestionsScreen::toggleSelection(const QString& userId, bool on)
{
    if (on && !selected_.contains(userId))
        selected_.append(userId);
    if (!on)
        selected_.removeAll(userId);
    rebuildBody();
}

void AiTagSuggestionsScreen::setBusy(bool busy, const QString& text)
{
    busy_ = busy;
    busyText_ = text;
    overlayText_->setText(text.isEmpty() ? u"Đang xử lý..."_s : text);
    overlay_->setGeometry(rect());
    overlay_->setVisible(busy);
    overlay_->raise();
    rebuildBody();
}

QCoro::Task<void> AiTagSuggestionsScreen::guard(QString busyText, std::function<QCoro::Task<void>()> action)
{
    const std::shared_ptr<bool> alive = alive_;
    error_.clear();
    setBusy(true, busyText);
    QString failure;
    try {
        co_await action();
    } catch (const std::exception& error) {
        failure = facetags::failureText(error);
    }
    if (!*alive)
        co_return;
    error_ = failure;
    setBusy(false);
}

QCoro::Task<void> AiTagSuggestionsScreen::runOnService(QString busyText,
    std::function<QCoro::Task<void>(FaceTagService&)> action)
{
    FaceTagNotifier* notifier = nullptr;
    try {
        notifier = &providers_.read(faceTagProvider);
    } catch (...) {
        notifier = nullptr;
    }
    if (!notifier)
        co_return;
    QPointer<FaceTagNotifier> holder(notifier);
    std::function<QCoro::Task<void>()> run = [holder, action]() -> QCoro::Task<void> {
        if (!holder)
            co_return;
        co_await holder->run(action);
    };
    co_await guard(std::move(busyText), std::move(run));
}

QCoro::Task<void> AiTagSuggestionsScreen::enableFlow()
{
    const std::shared_ptr<bool> alive = alive_;
    FaceTagService* tags = service();
    if (!tags)
        co_return;
    const bool agreed = co_await showFaceConsentDialog(this, dependencies_.parties, false);
    if (!agreed || !*alive)
        co_return;
    QString busyText = u"Đang bật và gửi mẫu (đã mã hoá) vào phòng Danh bạ..."_s;
    co_await enrolAndEnable(std::move(busyText));
}

QCoro::Task<void> AiTagSuggestionsScreen::enrolFlow()
{
    QString busyText = u"Đang cập nhật mẫu..."_s;
    co_await enrolAndEnable(std::move(busyText));
}

QCoro::Task<void> AiTagSuggestionsScreen::enrolAndEnable(QString busyText)
{
    const std::shared_ptr<bool> alive = alive_;
    FaceTagService* tags = service();
    if (!tags)
        co_return;
    const std::optional<std::vector<FaceVector>> templates =
        co_await showFaceEnrolmentPage(this, *tags, dependencies_.takeSelfie);
    if (!templates || !*alive)
        co_return;
    const std::vector<FaceVector> chosen = *templates;
    ServiceAction enable = [chosen](FaceTagService& service) { return service.enable(chosen); };
    co_await runOnService(std::move(busyText), std::move(enable));
}

QCoro::Task<void> AiTagSuggestionsScreen::renewFlow()
{
    const std::shared_ptr<bool> alive = alive_;
    const bool agreed = co_await showFaceConsentDialog(this, dependencies_.parties, true);
    if (!agreed || !*alive)
        co_return;
    QString busyText = u"Đang gia hạn..."_s;
    ServiceAction renew = [](FaceTagService& service) { return service.renew(); };
    co_await runOnService(std::move(busyText), std::move(renew));
}

QCoro::Task<void> AiTagSuggestionsScreen::withdrawFlow()
{
    const std::shared_ptr<bool> alive = alive_;
    QString title = u"Rút lại đồng ý?"_s;
    QString text = u"App sẽ xoá mẫu khuôn mặt trên máy này, thu hồi mẫu trong phòng Danh bạ, báo thiết bị của đồng "
                   u"nghiệp xoá bản đã lưu, và rời phòng. Bạn sẽ không còn được gợi ý gắn thẻ và không dùng được chức năng "
                   u"này cho tới khi bật lại."_s;
    QString confirmText = u"Rút lại và xoá"_s;
    QString confirmName = u"face-withdraw-confirm"_s;
    const bool confirmed = co_await aiscreen::confirmDestructive(this, std::move(title), std::move(text),
        std::move(confirmText), std::move(confirmName));
    if (!confirmed || !*alive)
        co_return;
    QString busyText = u"Đang thu hồi và xoá dữ liệu khuôn mặt..."_s;
    ServiceAction withdraw = [](FaceTagService& service) { return service.withdraw(); };
    co_await runOnService(std::move(busyText), std::move(withdraw));
    if (*alive && error_.isEmpty()) {
        clearPhoto();
        rebuildBody();
    }
}

QCoro::Task<void> AiTagSuggestionsScreen::readAgreement()
{
    co_await showFaceConsentDialog(this, dependencies_.parties, false);
}

QCoro::Task<void> AiTagSuggestionsScreen::pickPhoto()
{
    if (busy_ || !service())
        co_return;
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker || !picker->isAvailable())
        co_return;
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    QPointer<AiTagSuggestionsScreen> self(this);
    picker->pickFiles(request, [self](QList<platform::PickedFile> files) {
        if (!self || files.isEmpty() || !files.first().bytes || files.first().bytes->isEmpty())
            return;
        QString name = files.first().name;
        if (name.isEmpty())
            name = u"anh.jpg"_s;
        auto showing = self->showPhoto(*files.first().bytes, name);
        Q_UNUSED(showing);
    });
}

QCoro::Task<void> AiTagSuggestionsScreen::showPhoto(QByteArray bytes, QString fileName)
{
    FaceTagService* tags = service();
    if (!tags || bytes.isEmpty())
        co_return;
    const std::optional<FaceTagState> state = currentState();
    const bool demo = !state || state->status == FaceConsentStatus::off;
    const std::shared_ptr<bool> alive = alive_;
    QPointer<FaceTagNotifier> holder;
    try {
        holder = &providers_.read(faceTagProvider);
    } catch (...) {
    }
    std::function<QCoro::Task<void>()> find = [this, alive, holder, bytes, fileName, demo]() -> QCoro::Task<void> {
        QImage image = co_await decodeImageBounded(bytes, 2048);
        if (!holder || !holder->service())
            co_return;
        FaceTagService* current = holder->service();
        std::vector<FaceSuggestion> found;
        if (demo) {
            const QList<DetectedFace> faces = co_await current->engine().detect(image);
            for (const DetectedFace& face : faces)
                found.push_back(FaceSuggestion{face, std::nullopt});
        } else {
            found = co_await current->suggest(image);
        }
        if (!*alive)
            co_return;
        clearPhoto();
        photoBytes_ = bytes;
        photoName_ = fileName;
        photo_ = std::move(image);
        suggestions_ = std::move(found);
        demoPhoto_ = demo;
        for (const FaceSuggestion& suggestion : suggestions_)
            if (suggestion.match && !selected_.contains(suggestion.match->userId))
                selected_.append(suggestion.match->userId);
    };
    QString busyText = u"Đang tìm khuôn mặt trên máy..."_s;
    co_await guard(std::move(busyText), std::move(find));
}

void AiTagSuggestionsScreen::clearPhoto()
{
    photo_ = QImage();
    photoBytes_.clear();
    photoName_ = u"anh.jpg"_s;
    suggestions_.clear();
    selected_.clear();
    demoPhoto_ = false;
}

QCoro::Task<void> AiTagSuggestionsScreen::createPost()
{
    if (photoBytes_.isEmpty() || !dependencies_.createPost)
        co_return;
    FaceTagPostPhoto photo{photoBytes_, photoName_, faceTagPhotoMediaType(photoBytes_, photoName_)};
    const QStringList mentions = selected_;
    co_await dependencies_.createPost(this, std::move(photo), mentions);
}

void AiTagSuggestionsScreen::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background(theme));
    setPalette(palette);
    const QColor primaryText = AppColors::textPrimary(theme);
    const QColor secondaryText = AppColors::textSecondary(theme);
    if (body_) {
        body_->setStyleSheet(u"background: transparent;"_s);
        for (QLabel* label : body_->findChildren<QLabel*>())
            if (!label->property("faceBoxTone").isValid())
                aiscreen::setLabelColor(label, primaryText);
        for (QCheckBox* box : body_->findChildren<QCheckBox*>())
            box->setStyleSheet(u"QCheckBox { color: %1; spacing: 10px; }"_s.arg(primaryText.name()));
        for (QFrame* frame : body_->findChildren<QFrame*>()) {
            if (!frame->property("faceCard").toBool())
                continue;
            QColor border = AppColors::border(theme);
            QColor fill = AppColors::surface(theme);
            if (frame->property("faceTone").toString() == u"warning"_s) {
                border = QColor::fromRgb(facetags::kAmber);
                fill = QColor::fromRgb(facetags::kAmber);
                fill.setAlphaF(0.12);
            }
            frame->setStyleSheet(u"QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }"_s.arg(
                frame->objectName(), fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        }
        if (QFrame* divider = body_->findChild<QFrame*>(u"face-divider"_s)) {
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"QFrame { border: none; background: %1; }"_s.arg(AppColors::border(theme).name(QColor::HexArgb)));
        }
        if (QLabel* dates = body_->findChild<QLabel*>(u"face-status-dates"_s))
            aiscreen::setLabelColor(dates, secondaryText);
        if (QLabel* synced = body_->findChild<QLabel*>(u"face-status-synced"_s))
            aiscreen::setLabelColor(synced, secondaryText);
        facetags::restyle(body_, theme);
    }
    for (QFrame* frame : overlay_->findChildren<QFrame*>())
        frame->setStyleSheet(u"QFrame#face_card { background: %1; border-radius: 14px; }"_s.arg(AppColors::surface(theme).name()));
    aiscreen::setLabelColor(overlayText_, primaryText);
    if (theme_)
        theme_->markApplied();
}

} // namespace zv
