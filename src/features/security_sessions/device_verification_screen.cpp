#include "features/security_sessions/device_verification_screen.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/server/error_description.h"
#include "core/services/app_log_service.h"
#include "core/theme/app_colors.h"
#include "features/security_sessions/session_device_kinds.h"
#include "features/security_sessions/session_widgets.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

DeviceVerificationScreen::DeviceVerificationScreen(Services services, QWidget* parent)
    : QWidget(parent), services_(std::move(services))
{
    setObjectName(u"DeviceVerificationScreen"_s);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new VanuAppBar(u"Xác minh thiết bị"_s, {}, this);
    appBar_->setCanGoBack(static_cast<bool>(services_.back));
    connect(appBar_, &VanuAppBar::backRequested, this, [this] {
        if (services_.back)
            services_.back();
    });
    layout->addWidget(appBar_);
    rebuild();
    QTimer::singleShot(0, this, [this] { loadDevices(); });
}

void DeviceVerificationScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !rebuilding_)
        rebuild();
}

QCoro::Task<void> DeviceVerificationScreen::loadDevices()
{
    QPointer<DeviceVerificationScreen> self(this);
    loading_ = true;
    rebuild();
    std::vector<UnverifiedDevice> devices;
    QString failure;
    bool failed = !services_.refreshDevices;
    if (failed)
        failure = MatrixServiceError(u"Matrix client not initialized"_s).toString();
    try {
        if (services_.refreshDevices) {
            auto refreshing = services_.refreshDevices();
            devices = co_await std::move(refreshing);
        }
    } catch (...) {
        failed = true;
        failure = server_detail::errorText(std::current_exception());
    }
    if (!self)
        co_return;
    loading_ = false;
    if (failed) {
        AppLogService::warn(u"Không làm mới được danh sách thiết bị chưa xác minh: "_s + failure, {.tag = u"VERIFY"_s});
        // A list obtained earlier stays; without one, the failure is all there is to show.
        if (!loadedOnce_)
            loadError_ = u"Không thể tải danh sách thiết bị: "_s + failure;
    } else {
        devices_ = std::move(devices);
        loadedOnce_ = true;
        loadError_.reset();
    }
    rebuild();
    emit loadFinished();
}

void DeviceVerificationScreen::startVerification(const QString& deviceId)
{
    if (deviceId.isEmpty() || !services_.push)
        return;
    services_.push(u"/verify-device/"_s + deviceId, deviceId);
}

void DeviceVerificationScreen::rebuild()
{
    rebuilding_ = true;
    QWidget* content = buildContent();
    if (body_) {
        layout()->replaceWidget(body_, content);
        body_->deleteLater();
    } else {
        layout()->addWidget(content);
    }
    body_ = content;
    content->show();
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(content, 1);
    rebuilding_ = false;
}

QWidget* DeviceVerificationScreen::buildContent()
{
    list_ = nullptr;
    if (loading_) {
        auto* view = new QWidget(this);
        view->setObjectName(u"DeviceVerificationLoading"_s);
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new BusySpinner(36, view), 0, Qt::AlignCenter);
        return view;
    }
    if (loadError_)
        return buildCentred(u"error_outline"_s, kSessionRed, QString(), *loadError_, true);
    if (devices_.empty()) {
        return buildCentred(u"check_circle"_s, kSessionGreen, u"Tất cả thiết bị đã xác minh"_s,
            u"Tuyệt vời! Tài khoản của bạn đã được bảo mật trên mọi thiết bị đang đăng nhập."_s, false);
    }
    return buildDeviceList();
}

QWidget* DeviceVerificationScreen::buildCentred(const QString& glyph, const QColor& tint, const QString& heading,
    const QString& text, bool isError)
{
    auto* view = new QWidget(this);
    view->setObjectName(isError ? u"DeviceVerificationError"_s : u"AllDevicesVerified"_s);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(glyphLabel(glyph, tint, 80, view), 0, Qt::AlignHCenter);
    if (!heading.isEmpty()) {
        auto* title = sessionLabel(heading, view);
        title->setFont(WidgetTheme::font(QFont::Bold, 20));
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
    }
    auto* body = sessionLabel(text, view);
    body->setObjectName(u"DeviceVerificationMessage"_s);
    body->setAlignment(Qt::AlignCenter);
    if (isError)
        body->setStyleSheet(u"color: #EF4444;"_s);
    else
        body->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(this).name()));
    layout->addWidget(body);
    auto* again = sessionButton(u"Kiểm tra lại"_s, u"refresh"_s, SessionButtonTone::outline, view);
    again->setObjectName(u"CheckAgain"_s);
    connect(again, &QAbstractButton::clicked, this, [this] { loadDevices(); });
    layout->addWidget(again, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget* DeviceVerificationScreen::buildDeviceList()
{
    auto* view = new QWidget(this);
    view->setObjectName(u"UnverifiedDevices"_s);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 0);
    layout->setSpacing(12);
    auto* heading = sessionLabel(u"Thiết bị chưa xác minh"_s, view);
    heading->setFont(WidgetTheme::font(QFont::Bold, 20));
    layout->addWidget(heading);
    auto* hint = sessionLabel(u"Chọn thiết bị cũ của bạn để bắt đầu xác minh chéo và đồng bộ khóa mã hóa."_s, view);
    hint->setStyleSheet(u"color: %1;"_s.arg(sessionSecondaryText(this).name()));
    layout->addWidget(hint);
    auto* list = new UnverifiedDeviceList(devices_, view);
    connect(list, &UnverifiedDeviceList::deviceChosen, this, &DeviceVerificationScreen::startVerification);
    layout->addWidget(list, 1);
    list_ = list;
    return view;
}

// -- the painted list

namespace {

constexpr int kRowHeight = 80; // a 68 high card and the gap below it

QString shownName(const UnverifiedDevice& device)
{
    return device.displayName && !device.displayName->isEmpty() ? *device.displayName : u"Thiết bị không tên"_s;
}

class UnverifiedDeviceModel : public QAbstractListModel
{
public:
    UnverifiedDeviceModel(std::vector<UnverifiedDevice> devices, QObject* parent)
        : QAbstractListModel(parent), devices_(std::move(devices))
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(devices_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const UnverifiedDevice& device = devices_[static_cast<size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return shownName(device);
        case UnverifiedDeviceList::IdLineRole:
            return u"ID: "_s + device.deviceId.value_or(u"Unknown"_s);
        case UnverifiedDeviceList::DeviceIdRole:
            return device.deviceId.value_or(QString());
        case Qt::AccessibleTextRole:
            return shownName(device) + u", ID: "_s + device.deviceId.value_or(u"Unknown"_s);
        default:
            return {};
        }
    }

private:
    std::vector<UnverifiedDevice> devices_;
};

class UnverifiedDeviceDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* view = qobject_cast<const QWidget*>(option.widget);
        const AppThemeData theme = WidgetTheme::of(view ? view : nullptr);
        const QString name = index.data(Qt::DisplayRole).toString();
        const VerificationDeviceKind kind = verificationDeviceKind(name);
        const QColor tint = verificationDeviceTint(kind);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -kRowHeight + 68 - 0.5);
        QColor fill = AppColors::surface(theme);
        if (option.state & QStyle::State_MouseOver)
            fill = fill.darker(theme.isDark() ? 80 : 104);
        painter->setPen(QPen(AppColors::border(theme), 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(card, 14, 14);

        const QRectF tile(card.left() + 14, card.center().y() - 22, 44, 44);
        QColor tileFill = tint;
        tileFill.setAlphaF(0.12);
        painter->setPen(QPen(tint.lighter(120), 1));
        painter->setBrush(tileFill);
        painter->drawRoundedRect(tile, 12, 12);
        painter->drawPixmap(QPointF(tile.center().x() - 12, tile.center().y() - 12),
            glyphIcon(verificationDeviceGlyph(kind), tint, 24).pixmap(24, 24));

        const qreal x = tile.right() + 12;
        const qreal right = card.right() - 48;
        painter->setPen(AppColors::textPrimary(theme));
        const QFont title = WidgetTheme::font(QFont::DemiBold, 15);
        painter->setFont(title);
        painter->drawText(QRectF(x, card.top() + 12, right - x, 22), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(title).elidedText(name, Qt::ElideRight, static_cast<int>(right - x)));
        painter->setPen(AppColors::textSecondary(theme));
        painter->setFont(sessionMonospace(12));
        painter->drawText(QRectF(x, card.top() + 36, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
            index.data(UnverifiedDeviceList::IdLineRole).toString());
        painter->drawPixmap(QPointF(card.right() - 38, card.center().y() - 11),
            glyphIcon(u"shield"_s, AppColors::primaryOf(theme), 22).pixmap(22, 22));
        painter->restore();
    }
};

} // namespace

UnverifiedDeviceList::UnverifiedDeviceList(std::vector<UnverifiedDevice> devices, QWidget* parent) : QListView(parent)
{
    setObjectName(u"UnverifiedDeviceList"_s);
    setModel(new UnverifiedDeviceModel(std::move(devices), this));
    setItemDelegate(new UnverifiedDeviceDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void UnverifiedDeviceList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    QRect card = visualRect(index);
    card.setHeight(68);
    if (card.contains(event->position().toPoint()))
        emit deviceChosen(index.data(DeviceIdRole).toString());
}

} // namespace zv
