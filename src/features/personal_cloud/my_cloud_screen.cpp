#include "features/personal_cloud/my_cloud_screen.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/personal_cloud/matrix_room_service_access.h"
#include "shared/widgets/vanu_app_bar.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kTitle = u"Cloud của tôi"_s;
const QColor kOrange(0xFB, 0x8C, 0x00);

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A turning arc, the spinner of loading views.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(36, 36);
        startTimer(16);
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        angle_ = (angle_ + 6) % 360;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::primaryOf(WidgetTheme::of(this)), 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
    }

private:
    int angle_ = 0;
};

} // namespace

MyCloudScreen::MyCloudScreen(std::shared_ptr<MatrixRoomServiceAccess> rooms, ChatDetailScreenBuilder chatDetail,
                             QWidget* parent)
    : QWidget(parent)
    , rooms_(std::move(rooms))
    , chatDetail_(std::move(chatDetail))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, AppColors::background(WidgetTheme::of(this)));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new VanuAppBar(kTitle, {}, this);
    column->addWidget(bar_);
    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    loadingView_ = buildLoading();
    errorView_ = buildError();
    stack_->addWidget(loadingView_);
    stack_->addWidget(errorView_);
    column->addWidget(body, 1);
    showView(View::loading);
    resolveSelfChatRoom();
}

QWidget* MyCloudScreen::buildLoading()
{
    const auto theme = WidgetTheme::of(this);
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(new Spinner(view), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(textLabel(u"Đang mở kho lưu trữ đám mây cá nhân..."_s, WidgetTheme::font(400, 14),
                                AppColors::textSecondary(theme), view));
    column->addStretch(1);
    return view;
}

QWidget* MyCloudScreen::buildError()
{
    const auto theme = WidgetTheme::of(this);
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    QFont iconFont(AppFonts::iconFontFamily());
    iconFont.setPixelSize(64);
    column->addWidget(textLabel(u"cloud_off"_s, iconFont, kOrange, view));
    column->addWidget(textLabel(u"Không thể khởi tạo Cloud cá nhân"_s, WidgetTheme::font(700, 17),
                                AppColors::textPrimary(theme), view));
    errorText_ = textLabel(QString(), WidgetTheme::font(400, 14), AppColors::textSecondary(theme), view);
    column->addWidget(errorText_);
    column->addSpacing(8);

    QPixmap refresh(48, 48);
    refresh.setDevicePixelRatio(2);
    refresh.fill(Qt::transparent);
    {
        QPainter painter(&refresh);
        QFont font(AppFonts::iconFontFamily());
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, u"refresh"_s);
    }
    auto* retry = new VanuButton(u"Thử lại"_s, [this] { resolveSelfChatRoom(); }, VanuButtonVariant::primary,
                                 QIcon(refresh));
    retry->setMinimumWidth(retry->sizeHint().width() + 40);
    retry_ = retry;
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

void MyCloudScreen::showView(View view)
{
    view_ = view;
    bar_->setVisible(view != View::conversation);
    if (view == View::loading)
        stack_->setCurrentWidget(loadingView_);
    else if (view == View::error) {
        errorText_->setText(error_.value_or(u"Lỗi không xác định"_s));
        stack_->setCurrentWidget(errorView_);
    } else if (conversation_)
        stack_->setCurrentWidget(conversation_);
}

QCoro::Task<void> MyCloudScreen::resolveSelfChatRoom()
{
    isLoading_ = true;
    error_.reset();
    showView(View::loading);
    const quint64 attempt = ++attempt_;
    QPointer<MyCloudScreen> self(this);
    auto rooms = rooms_;
    try {
        if (!rooms || !rooms->roomServiceExists() || !rooms->isLoggedIn())
            throw std::runtime_error("Dịch vụ Matrix chưa sẵn sàng");
        auto pending = rooms->getOrCreateSelfChatRoom();
        const QString roomId = co_await std::move(pending);
        if (!self || attempt != attempt_)
            co_return; // closed, or a newer attempt runs
        roomId_ = roomId;
        isLoading_ = false;
        delete conversation_.data();
        conversation_ = chatDetail_ ? chatDetail_(roomId, this) : nullptr;
        if (!conversation_) {
            error_ = u"Lỗi không xác định"_s;
            showView(View::error);
            co_return;
        }
        stack_->addWidget(conversation_);
        showView(View::conversation);
    } catch (const std::exception& failure) {
        if (!self || attempt != attempt_)
            co_return;
        qWarning().noquote() << u"⚠️ Personal cloud: %1"_s.arg(QString::fromUtf8(failure.what()));
        error_ = QString::fromUtf8(failure.what());
        isLoading_ = false;
        showView(View::error);
    }
}

QWidget* createMyCloudScreen(std::shared_ptr<MatrixRoomServiceAccess> rooms, ChatDetailScreenBuilder chatDetail)
{
    return new MyCloudScreen(std::move(rooms), std::move(chatDetail));
}

} // namespace zv
