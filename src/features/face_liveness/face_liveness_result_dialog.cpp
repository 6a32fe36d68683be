#include "features/face_liveness/face_liveness_result_dialog.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/face_liveness/attendance_location_panel.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "shared/widgets/widget_theme.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
constexpr char16_t kVerifiedGlyph = 0xe8e8; // verified_user
constexpr char16_t kMismatchGlyph = 0xf012; // gpp_bad
constexpr char16_t kWarningGlyph = 0xe002;  // warning
constexpr char16_t kSendGlyph = 0xe163;     // send
constexpr char16_t kBlockGlyph = 0xe14b;    // block
constexpr char16_t kGpsGlyph = 0xe55f;      // place
constexpr QRgb kGrey = 0xFF9CA3AF;
constexpr QRgb kDarkGrey = 0xFF4B5563;

// An icon of the icon font drawn into a fixed square.
class GlyphLabel final : public QWidget
{
public:
    GlyphLabel(char16_t glyph, QColor colour, int size, QWidget* parent)
        : QWidget(parent), glyph_(glyph), colour_(colour), size_(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawIconGlyph(painter, rect(), glyph_, colour_, size_);
    }

private:
    char16_t glyph_;
    QColor colour_;
    int size_;
};

QString percent(double value)
{
    return QString::number(value * 100, 'f', 1);
}

} // namespace

QString livenessModeName(LivenessMode mode)
{
    switch (mode) {
    case LivenessMode::passiveOnly:
        return u"Thụ động (Passive - Giữ yên)"_s;
    case LivenessMode::activeOnly:
        return u"Chủ động (Active Challenge)"_s;
    case LivenessMode::hybrid:
        break;
    }
    return u"Kết hợp Hybrid (Chuẩn Ngân hàng)"_s;
}

QString livenessModeDescription(LivenessMode mode)
{
    switch (mode) {
    case LivenessMode::passiveOnly:
        return u"Chỉ cần đưa mặt vào khung và giữ yên 1.5 giây. Tối ưu cho chấm công nhanh vào ca."_s;
    case LivenessMode::activeOnly:
        return u"Yêu cầu làm theo 2–3 động tác ngẫu nhiên. Tối ưu cho ký duyệt chứng từ quan trọng."_s;
    case LivenessMode::hybrid:
        break;
    }
    return u"Kiểm tra chất lượng ảnh, chống ảnh in màn hình phẳng kết hợp cử chỉ quay mặt ngẫu nhiên."_s;
}

QColor livenessVerdictColor(const LivenessVerificationVerdict& verdict)
{
    if (verdict.isVerified())
        return QColor(kLivenessGreen);
    if (verdict.identityStatus == IdentityMatchStatus::mismatched)
        return QColor(kLivenessRed);
    return QColor(kLivenessOrange);
}

FaceLivenessResultDialog::FaceLivenessResultDialog(LivenessVerificationVerdict verdict,
                                                   std::shared_ptr<AttendanceLocationService> location,
                                                   quint64 sessionToken, std::optional<AttendanceLocationSnapshot> snapshot,
                                                   Hooks hooks, QWidget* parent)
    : QDialog(parent), verdict_(std::move(verdict)), snapshot_(std::move(snapshot)), hooks_(std::move(hooks)),
      location_(std::move(location)), sessionToken_(sessionToken)
{
    setObjectName(u"livenessResultDialog"_s);
    setWindowTitle(overallStatusTitle(verdict_));
    setModal(true);
    setFixedWidth(520);
    build();
    resize(520, 780);
}

void FaceLivenessResultDialog::build()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor secondary = AppColors::textSecondary(theme);
    const QColor accent = livenessVerdictColor(verdict_);
    setStyleSheet(u"#livenessResultDialog { background: %1; }"_s.arg(AppColors::surface(theme).name()));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(14);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Header: icon, title, subtitle, location chip.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    char16_t icon = kWarningGlyph;
    if (verdict_.isVerified())
        icon = kVerifiedGlyph;
    else if (verdict_.identityStatus == IdentityMatchStatus::mismatched)
        icon = kMismatchGlyph;
    header->addWidget(new GlyphLabel(icon, accent, 40, content), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = WidgetTheme::plainLabel(overallStatusTitle(verdict_), 800, 18, accent, content);
    title->setObjectName(u"verdictTitle"_s);
    title->setWordWrap(true);
    titles->addWidget(title);
    QString subtitle = u"Chưa đủ điều kiện xác minh sinh trắc học"_s;
    if (!verdict_.isLiveCamera)
        subtitle = u"Chế độ demo phân tích từ tệp ảnh tĩnh"_s;
    else if (verdict_.isVerified())
        subtitle = u"Đạt toàn bộ tiêu chí Liveness & So khớp danh tính"_s;
    auto* subtitleLabel = WidgetTheme::plainLabel(subtitle, 500, 13, secondary, content);
    subtitleLabel->setObjectName(u"verdictSubtitle"_s);
    subtitleLabel->setWordWrap(true);
    titles->addWidget(subtitleLabel);
    chip_ = new QPushButton(content);
    chip_->setObjectName(u"locationChip"_s);
    chip_->setCursor(Qt::PointingHandCursor);
    chip_->setFont(WidgetTheme::font(600, 12));
    chip_->setIcon(glyphIcon(kGpsGlyph, AppColors::primaryOf(theme), 16));
    chip_->setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 14px; "
                         u"padding: 4px 10px; text-align: left; }"_s.arg(text.name(), AppColors::background(theme).name(),
                                                                        AppColors::border(theme).name()));
    connect(chip_, &QPushButton::clicked, this, [this] {
        if (!locating_ && hooks_.fetchLocation)
            hooks_.fetchLocation();
    });
    titles->addWidget(chip_, 0, Qt::AlignLeft);
    header->addLayout(titles, 1);
    column->addLayout(header);

    if (verdict_.message) {
        auto* message = WidgetTheme::plainLabel(*verdict_.message, 500, 13, text, content);
        message->setObjectName(u"verdictMessage"_s);
        message->setWordWrap(true);
        QColor tint = accent;
        tint.setAlphaF(0.12);
        message->setStyleSheet(u"QLabel { background: rgba(%1, %2, %3, %4); border: 1px solid %5; border-radius: 10px; "
                               u"padding: 10px; }"_s.arg(tint.red()).arg(tint.green()).arg(tint.blue()).arg(tint.alphaF())
                                   .arg(accent.name()));
        column->addWidget(message);
    }

    // Metrics.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    auto addMetric = [&](const QString& label, const QString& value, const QColor& colour) {
        const int row = grid->rowCount();
        grid->addWidget(WidgetTheme::plainLabel(label, 500, 13, secondary, content), row, 0, Qt::AlignTop);
        auto* valueLabel = WidgetTheme::plainLabel(value, 700, 13, colour, content);
        valueLabel->setWordWrap(true);
        grid->addWidget(valueLabel, row, 1);
        metrics_.insert(label, valueLabel);
    };
    addMetric(u"Chế độ kiểm tra:"_s, livenessModeName(verdict_.mode), text);
    if (verdict_.isLiveCamera)
        addMetric(u"Nguồn hình ảnh:"_s, u"Camera trực tiếp"_s, text);
    else
        addMetric(u"Nguồn hình ảnh:"_s, u"Tệp ảnh tĩnh (Demo)"_s, text);
    const QColor orange(kLivenessOrange);
    const QColor green(kLivenessGreen);
    const QColor red(kLivenessRed);
    if (!verdict_.isLiveCamera)
        addMetric(u"Thử thách cử chỉ (Active):"_s, u"Bỏ qua (Tệp ảnh tĩnh)"_s, orange);
    else if (verdict_.challengePassed)
        addMetric(u"Thử thách cử chỉ (Active):"_s, u"ĐẠT (Hoàn thành)"_s, green);
    else
        addMetric(u"Thử thách cử chỉ (Active):"_s, u"CHƯA ĐẠT"_s, orange);
    switch (verdict_.padStatus) {
    case PadStatus::passed:
        addMetric(u"Chống giả mạo (Passive PAD):"_s, u"Đạt chuẩn (Không phát hiện giả mạo)"_s, green);
        break;
    case PadStatus::failed:
        addMetric(u"Chống giả mạo (Passive PAD):"_s, u"Nghi vấn giả mạo (Ảnh in / Màn hình)"_s, red);
        break;
    case PadStatus::notEvaluated:
        addMetric(u"Chống giả mạo (Passive PAD):"_s, u"Chưa đánh giá PAD (Cần mô hình chuyên biệt)"_s, QColor(kGrey));
        break;
    }
    const QString similarity = percent(verdict_.similarity.value_or(0));
    switch (verdict_.identityStatus) {
    case IdentityMatchStatus::matched:
        addMetric(u"So khớp danh tính (dlib):"_s, similarity + u"% • Khớp hồ sơ"_s, green);
        break;
    case IdentityMatchStatus::mismatched:
        addMetric(u"So khớp danh tính (dlib):"_s, similarity + u"% • KHÔNG KHỚP (Yêu cầu >= 75%)"_s, red);
        break;
    case IdentityMatchStatus::noTemplate:
        addMetric(u"So khớp danh tính (dlib):"_s, u"Chưa đăng ký mẫu khuôn mặt"_s, orange);
        break;
    case IdentityMatchStatus::error:
        addMetric(u"So khớp danh tính (dlib):"_s, u"Lỗi trích xuất vector khuôn mặt"_s, orange);
        break;
    }
    addMetric(u"Thời gian thực hiện:"_s, QString::number(verdict_.duration.count() / 1000) + u" ms"_s, text);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    // Location.
    column->addWidget(WidgetTheme::plainLabel(u"Vị trí chấm công (Tùy chọn):"_s, 700, 13, text, content));
    panel_ = new AttendanceLocationPanel(location_, sessionToken_,
                                         [this](const std::optional<AttendanceLocationSnapshot>& snapshot) {
                                             snapshot_ = snapshot;
                                             refreshLocation();
                                             if (hooks_.snapshotChanged)
                                                 hooks_.snapshotChanged(snapshot);
                                         },
                                         content);
    column->addWidget(panel_);

    // Payload.
    auto* payloadHeader = new QHBoxLayout;
    payloadHeader->addWidget(WidgetTheme::plainLabel(u"Gói dữ liệu API HRMS (Sandbox):"_s, 700, 13, text, content));
    payloadHeader->addStretch();
    auto* copy = new QPushButton(u"Sao chép"_s, content);
    copy->setObjectName(u"copyPayload"_s);
    copy->setFlat(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFont(WidgetTheme::font(600, 13));
    copy->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 2px 4px; min-height: 0; }"_s.arg(
        AppColors::primaryOf(theme).name()));
    connect(copy, &QPushButton::clicked, this, [this] {
        if (hooks_.copyText)
            hooks_.copyText(payloadText());
        SnackBarOverlay::show(this, u"Đã sao chép gói JSON!"_s, 1000);
    });
    payloadHeader->addWidget(copy);
    column->addLayout(payloadHeader);
    payload_ = new QPlainTextEdit(content);
    payload_->setObjectName(u"payload"_s);
    payload_->setReadOnly(true);
    payload_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    payload_->setFont(mono);
    payload_->setMinimumHeight(220);
    payload_->setStyleSheet(u"QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; }"_s.arg(
        AppColors::background(theme).name(), text.name(), AppColors::border(theme).name()));
    column->addWidget(payload_);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    retry_ = new QPushButton(u"Thử lại lượt mới"_s, content);
    retry_->setObjectName(u"retry"_s);
    retry_->setFont(WidgetTheme::font(600, 13));
    retry_->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %2; border-radius: 8px; padding: 9px 14px; "
                          u"background: transparent; }"_s.arg(text.name(), AppColors::border(theme).name()));
    connect(retry_, &QPushButton::clicked, this, [this] {
        auto retry = hooks_.retry;
        done(QDialog::Rejected);
        if (retry)
            retry();
    });
    const bool verified = verdict_.isVerified();
    submit_ = new QPushButton(content);
    submit_->setObjectName(u"submit"_s);
    submit_->setFont(WidgetTheme::font(600, 13));
    QColor fill(kDarkGrey);
    if (verified) {
        submit_->setText(u"Giả lập gửi tới API HRMS"_s);
        submit_->setIcon(glyphIcon(kSendGlyph, Qt::white, 18));
        fill = AppColors::primaryOf(theme);
    } else {
        submit_->setText(u"HRMS từ chối (Không đạt)"_s);
        submit_->setIcon(glyphIcon(kBlockGlyph, Qt::white, 18));
    }
    submit_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                           u"padding: 9px 14px; }"_s.arg(fill.name()));
    connect(submit_, &QPushButton::clicked, this, [this, verified] {
        auto submit = hooks_.submit;
        done(QDialog::Accepted);
        if (submit)
            submit(verified);
    });
    buttons->addWidget(retry_, 1);
    buttons->addWidget(submit_, 1);
    column->addLayout(buttons);
    refreshLocation();
}

void FaceLivenessResultDialog::setLocating(bool locating)
{
    locating_ = locating;
    refreshLocation();
}

void FaceLivenessResultDialog::setSnapshot(const std::optional<AttendanceLocationSnapshot>& snapshot)
{
    snapshot_ = snapshot;
    refreshLocation();
}

QString FaceLivenessResultDialog::chipText() const
{
    return chip_->text();
}

QString FaceLivenessResultDialog::payloadText() const
{
    return QString::fromStdString(composeAttendanceLocationPayload(snapshot_, verdict_.toHrmsPayload()).dump(2));
}

QString FaceLivenessResultDialog::metricValue(const QString& label) const
{
    const QLabel* value = metrics_.value(label);
    return value ? value->text() : QString();
}

void FaceLivenessResultDialog::refreshLocation()
{
    if (locating_)
        chip_->setText(u"Đang lấy vị trí GPS..."_s);
    else if (snapshot_)
        chip_->setText(u"Đã lấy GPS (±%1m) • Đo lại"_s.arg(QString::number(snapshot_->accuracy, 'f', 0)));
    else
        chip_->setText(u"Chưa lấy GPS • Chạm để lấy vị trí"_s);
    payload_->setPlainText(payloadText());
}

} // namespace zv
