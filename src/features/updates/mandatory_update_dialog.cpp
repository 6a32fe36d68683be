#include "features/updates/mandatory_update_dialog.h"

#include "features/updates/prompt_button.h"
#include "features/updates/rounded_frame.h"
#include "features/updates/update_icons.h"
#include "features/updates/update_prompt_style.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

MandatoryUpdateDialog::MandatoryUpdateDialog(QWidget* parent)
    : QWidget(parent)
    , card_(new RoundedFrame(20, this))
    , icon_(new QLabel(card_))
    , title_(new QLabel(u"Cập nhật phiên bản bắt buộc"_s, card_))
    , message_(new QLabel(card_))
    , notesBox_(new RoundedFrame(10, card_))
    , notesHeading_(new QLabel(notesBox_))
    , notesScroll_(new QScrollArea(notesBox_))
    , notes_(new QLabel)
    , error_(new QLabel(card_))
    , download_(new PromptButton(PromptButton::Style::filled, UpdateIcons::Kind::download, card_))
{
    setObjectName(u"mandatory_update_dialog"_s);
    setFocusPolicy(Qt::StrongFocus);
    card_->setObjectName(u"mandatory_update_card"_s);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    icon_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(UpdatePromptStyle::font(this, 20, QFont::Bold));
    column->addWidget(title_);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    column->addWidget(message_);

    auto* notesColumn = new QVBoxLayout(notesBox_);
    notesColumn->setContentsMargins(12, 10, 12, 10);
    notesColumn->setSpacing(6);
    notesHeading_->setFont(UpdatePromptStyle::font(this, 13, QFont::DemiBold));
    notesHeading_->setWordWrap(true);
    notesColumn->addWidget(notesHeading_);
    notes_->setWordWrap(true);
    notes_->setTextFormat(Qt::PlainText);
    notes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notesScroll_->setWidget(notes_);
    notesScroll_->setWidgetResizable(true);
    notesScroll_->setFrameShape(QFrame::NoFrame);
    notesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesScroll_->viewport()->setAutoFillBackground(false);
    notes_->setAutoFillBackground(false);
    notesColumn->addWidget(notesScroll_);
    column->addWidget(notesBox_);

    error_->setWordWrap(true);
    error_->setAlignment(Qt::AlignCenter);
    column->addWidget(error_);
    column->addSpacing(4);
    column->addWidget(download_);
    connect(download_, &QPushButton::clicked, this, &MandatoryUpdateDialog::applyRequested);
    recolor();
}

void MandatoryUpdateDialog::setContent(const AppUpdateState& state, const AppUpdatePromptTexts& texts)
{
    const PlatformReleaseInfo release = state.latestRelease.value_or(PlatformReleaseInfo());
    const QString display = release.displayVersion();
    message_->setText(u"Phiên bản hiện tại (v%1+%2) cần được nâng cấp lên %3 để đảm bảo tương thích đồng bộ dữ liệu và mã hóa bảo mật."_s
                          .arg(state.installedVersion)
                          .arg(state.installedBuildCode)
                          .arg(display));
    notesBox_->setVisible(!release.releaseNotes.isEmpty());
    notesHeading_->setText(u"Có gì mới trong %1:"_s.arg(display));
    notes_->setText(release.releaseNotes);
    error_->setVisible(state.errorMessage.has_value());
    error_->setText(state.errorMessage.value_or(QString()));
    download_->setLabel(texts.primaryLabel);
    download_->setBusy(state.isApplying, u"Đang cập nhật..."_s);
    placeCard();
}

void MandatoryUpdateDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.65 * 255)));
}

void MandatoryUpdateDialog::resizeEvent(QResizeEvent*)
{
    placeCard();
}

// Every key stays here: Escape and the back keys must not leave the page underneath.
void MandatoryUpdateDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        QWidget::keyPressEvent(event);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && download_->hasFocus()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MandatoryUpdateDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MandatoryUpdateDialog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void MandatoryUpdateDialog::placeCard()
{
    const int width = std::min(kMaxCardWidth, std::max(200, this->width() - 48));
    card_->setFixedWidth(width);
    notesScroll_->setMaximumHeight(kMaxNotesHeight);
    notesScroll_->setMinimumHeight(std::min(kMaxNotesHeight, notes_->heightForWidth(width - 48 - 24)));
    const int height = card_->layout()->heightForWidth(width);
    card_->setFixedHeight(std::min(height, std::max(120, this->height() - 32)));
    card_->move((this->width() - width) / 2, std::max(16, (this->height() - card_->height()) / 2));
}

void MandatoryUpdateDialog::recolor()
{
    const QColor primary = UpdatePromptStyle::primary(this);
    icon_->setPixmap(UpdateIcons::pixmap(UpdateIcons::Kind::rocket, 48, primary, devicePixelRatioF()));
    UpdatePromptStyle::setTextColor(notesHeading_, primary);
    UpdatePromptStyle::setTextColor(error_, UpdatePromptStyle::kErrorRed);
    UpdatePromptStyle::setTextColor(message_, UpdatePromptStyle::mutedText(this));
    QColor tint = primary;
    tint.setAlpha(UpdatePromptStyle::isDark(this) ? 40 : 20);
    notesBox_->setFill(tint);
    card_->update();
}

} // namespace zv
