#include "app/matrix_session_waiting_app.h"

#include "shared/widgets/busy_spinner.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

MatrixSessionWaitingApp::MatrixSessionWaitingApp(Brightness brightness, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"MatrixSessionWaitingApp"_s);
    setWindowTitle(QString::fromUtf8(kTitle));
    const AppThemeData theme = brightness == Brightness::dark ? AppTheme::dark() : AppTheme::light();
    setPalette(theme.palette());
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addStretch();

    spinner_ = new BusySpinner(36, theme.accent, this);
    layout->addWidget(spinner_, 0, Qt::AlignHCenter);

    title_ = new QLabel(u"i-Zentrivo đang mở ở một cửa sổ khác"_s, this);
    title_->setObjectName(u"waitingTitle"_s);
    title_->setFont(theme.textTheme.titleMedium.toFont());
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);

    body_ = new QLabel(u"Đóng cửa sổ kia để tiếp tục tại đây. Phiên và khoá mã hoá được giữ nguyên."_s, this);
    body_->setObjectName(u"waitingBody"_s);
    body_->setFont(theme.textTheme.bodyMedium.toFont());
    body_->setAlignment(Qt::AlignCenter);
    body_->setWordWrap(true);
    layout->addWidget(body_);

    layout->addStretch();
    for (QLabel* label : {title_, body_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, label == title_ ? theme.text : theme.mutedText);
        label->setPalette(palette);
    }
}

Brightness systemBrightness()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark
                                                                                 : Brightness::light;
}

} // namespace zv
