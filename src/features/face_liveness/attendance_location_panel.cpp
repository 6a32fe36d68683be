#include "features/face_liveness/attendance_location_panel.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
constexpr char16_t kLocationGlyph = 0xe55f; // place
constexpr char16_t kRefreshGlyph = 0xe5d5;  // refresh
} // namespace

AttendanceLocationPanel::AttendanceLocationPanel(std::shared_ptr<AttendanceLocationService> service, quint64 sessionToken,
                                                 SnapshotChanged onChanged, QWidget* parent)
    : QWidget(parent), service_(std::move(service)), sessionToken_(sessionToken), onChanged_(std::move(onChanged))
{
    setObjectName(u"attendanceLocationPanel"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    intro_ = new QLabel(u"Vị trí chỉ được lấy một lần khi bạn đồng ý để kiểm tra chấm công. Không theo dõi nền và "
                        u"không thay đổi kết quả sinh trắc học."_s,
                        this);
    intro_->setTextFormat(Qt::PlainText);
    intro_->setWordWrap(true);
    intro_->setFont(WidgetTheme::font(400, 13));
    layout->addWidget(intro_);
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    layout->addLayout(body_);
    theme_ = new ThemeChangeWatcher(this, [this] { rebuild(); });
    rebuild();
}

AttendanceLocationPanel::~AttendanceLocationPanel()
{
    // A capture under way finds the panel gone and is dropped.
    ++generation_;
    *alive_ = false;
}

QString AttendanceLocationPanel::formatAccuracy(double metres)
{
    if (metres == std::floor(metres))
        return QString::number(metres, 'f', 0) + u" m"_s;
    return QString::number(metres, 'f', 1) + u" m"_s;
}

void AttendanceLocationPanel::setSessionToken(quint64 token)
{
    if (token == sessionToken_)
        return;
    sessionToken_ = token;
    ++generation_;
    busy_ = false;
    snapshot_.reset();
    error_.reset();
    rebuild();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.lock() && onChanged_)
            onChanged_(std::nullopt);
    });
}

void AttendanceLocationPanel::capture()
{
    if (busy_)
        return;
    runCapture();
}

QCoro::Task<void> AttendanceLocationPanel::runCapture()
{
    busy_ = true;
    error_.reset();
    snapshot_.reset();
    rebuild();
    if (onChanged_)
        onChanged_(std::nullopt);
    const quint64 generation = ++generation_;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<AttendanceLocationService> service = service_;
    std::optional<AttendanceLocationSnapshot> reading;
    QString failure;
    try {
        reading = co_await service->capture();
    } catch (const AttendanceLocationException& error) {
        failure = attendanceLocationFailureText(error.failure());
    } catch (...) {
        failure = attendanceLocationFailureText(AttendanceLocationFailure::serviceUnavailable);
    }
    if (!alive.lock() || generation != generation_)
        co_return;
    busy_ = false;
    if (reading) {
        snapshot_ = reading;
        rebuild();
        if (onChanged_)
            onChanged_(snapshot_);
        co_return;
    }
    error_ = failure;
    rebuild();
}

void AttendanceLocationPanel::rebuild()
{
    if (content_) {
        // Rebuilt from its own button's click: take it out of the panel now, delete it once the click is done.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const AppThemeData theme = WidgetTheme::of(this);
    const QColor primary = AppColors::primaryOf(theme);
    auto addText = [&](const QString& text, const QColor& colour, const char* name) {
        auto* label = WidgetTheme::plainLabel(text, 500, 13, colour, content_);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    };
    auto addButton = [&](const QString& text, char16_t glyph) {
        auto* button = new QPushButton(glyphIcon(glyph, primary, 18), text, content_);
        button->setObjectName(u"locationButton"_s);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(WidgetTheme::font(600, 13));
        button->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %1; border-radius: 8px; padding: 7px 12px; "
                              u"background: transparent; text-align: left; }"_s.arg(primary.name()));
        connect(button, &QPushButton::clicked, this, &AttendanceLocationPanel::capture);
        column->addWidget(button);
    };
    if (busy_) {
        auto* row = new QHBoxLayout;
        auto* spinner = new BusySpinner(18, primary, content_);
        row->addWidget(spinner);
        row->addWidget(WidgetTheme::plainLabel(u"Đang lấy vị trí…"_s, 500, 13, AppColors::textSecondary(theme), content_));
        row->addStretch();
        column->addLayout(row);
    } else if (snapshot_) {
        const QColor text = AppColors::textPrimary(theme);
        addText(u"Vĩ độ: "_s + QString::number(snapshot_->latitude, 'f', 6), text, "latitude");
        addText(u"Kinh độ: "_s + QString::number(snapshot_->longitude, 'f', 6), text, "longitude");
        addText(u"Độ chính xác: "_s + formatAccuracy(snapshot_->accuracy), text, "accuracy");
        const MicroDateTime utc = MicroDateTime::fromMicrosecondsSinceEpoch(snapshot_->capturedAt.microsecondsSinceEpoch(), true);
        addText(u"Thời điểm cảm biến (UTC): "_s + utc.toIso8601String(), text, "capturedAt");
        addButton(u"Lấy lại vị trí"_s, kRefreshGlyph);
    } else if (error_) {
        addText(*error_, QColor(0xFFEF4444), "locationError");
        addButton(u"Lấy lại vị trí"_s, kRefreshGlyph);
    } else {
        addButton(u"Đồng ý lấy vị trí một lần để kiểm tra chấm công"_s, kLocationGlyph);
    }
    body_->addWidget(content_);
    restyle();
}

void AttendanceLocationPanel::restyle()
{
    const AppThemeData theme = WidgetTheme::of(this);
    setStyleSheet(u"#attendanceLocationPanel { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    QPalette palette = intro_->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondary(theme));
    intro_->setPalette(palette);
    theme_->markApplied();
}

} // namespace zv
