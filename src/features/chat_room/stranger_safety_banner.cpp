#include "features/chat_room/stranger_safety_banner.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "features/chat_room/chat_room_glyphs.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kGroupAccent(0x3B, 0x82, 0xF6);
const QColor kGroupDeep(0x25, 0x63, 0xEB);
const QColor kDirectAccent(0xF5, 0x9E, 0x0B);
const QColor kDirectDeep(0xD9, 0x77, 0x06);
const QColor kDarkFill(0x1E, 0x29, 0x3B);
const QColor kLightFill(0xFF, 0xFB, 0xEB);
const QColor kDeclineRed(0xDC, 0x26, 0x26);
constexpr int kMarginSide = 14;
constexpr int kMarginVertical = 10;
constexpr int kShadow = 4;

QLabel* plainLabel(QWidget* parent, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

InvitationTexts InvitationTexts::of(bool group, const QString& chatName, L10n::Language language)
{
    const auto pick = [language](const QString& vi, const QString& zh, const QString& km, const QString& en) {
        return L10n::pickFor(language, vi, en, km, zh);
    };
    if (group) {
        return {u"👥 LỜI MỜI THAM GIA NHÓM"_s,
                u"Bạn được mời tham gia nhóm \""_s + chatName + u'"',
                u"Tham gia nhóm để xem tin nhắn và trao đổi cùng các thành viên."_s,
                pick(u"Từ chối"_s, u"拒绝"_s, u"បដិសេធ"_s, u"Decline"_s),
                pick(u"Tham gia nhóm"_s, u"加入群组"_s, u"ចូលរួមក្រុម"_s, u"Join Group"_s)};
    }
    return {u"👋 LỜI MỜI KẾT NỐI • TIN NHẮN TỪ NGƯỜI LẠ"_s,
            chatName + u" muốn bắt đầu cuộc trò chuyện với bạn"_s,
            u"Nhận lời để xem thông tin và nhắn tin. Hãy cẩn trọng khi chia sẻ thông tin nhạy cảm hoặc mã OTP."_s,
            pick(u"Từ chối & Xóa"_s, u"拒绝并删除"_s, u"បដិសេធ & លុប"_s, u"Decline & Delete"_s),
            pick(u"Đồng ý kết nối"_s, u"同意连接"_s, u"យល់ព្រមភ្ជាប់ទំនាក់ទំនង"_s, u"Accept Request"_s)};
}

DeclineConfirmationTexts DeclineConfirmationTexts::of(bool group, const QString& chatName)
{
    if (group) {
        return {u"Từ chối lời mời vào nhóm?"_s, u"Bạn sẽ từ chối lời mời tham gia nhóm \""_s + chatName + u"\"."_s,
                u"Từ chối"_s};
    }
    return {u"Từ chối & Xóa cuộc trò chuyện?"_s, u"Bạn sẽ từ chối lời mời và xóa cuộc trò chuyện này khỏi danh sách."_s,
            u"Từ chối & Xóa"_s};
}

StrangerSafetyBanner::StrangerSafetyBanner(bool group, const QString& chatName, L10n::Language language,
                                           QWidget* parent)
    : QWidget(parent), group_(group), texts_(InvitationTexts::of(group, chatName, language))
{
    setObjectName(u"stranger_safety_banner"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMarginSide + 16, kMarginVertical + 16, kMarginSide + 16, kMarginVertical + 16);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(40, 40);
    icon_->setAlignment(Qt::AlignCenter);
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    QFont headingFont = WidgetTheme::font(700, 11.5);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    heading_ = plainLabel(this, texts_.heading, headingFont);
    heading_->setObjectName(u"invitation_heading"_s);
    lines->addWidget(heading_);
    title_ = plainLabel(this, texts_.title, WidgetTheme::font(700, 13.5));
    title_->setMinimumSize(1, title_->sizeHint().height());
    title_->setObjectName(u"invitation_title"_s);
    title_->setMinimumWidth(0);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(title_);
    top->addLayout(lines, 1);
    column->addLayout(top);

    advice_ = plainLabel(this, texts_.advice, WidgetTheme::font(400, 12));
    advice_->setObjectName(u"invitation_advice"_s);
    advice_->setWordWrap(true);
    column->addWidget(advice_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The labels are shown as they are: an ampersand is no mnemonic here.
    auto* decline = new QPushButton(QString(texts_.decline).replace(u'&', u"&&"_s), this);
    decline->setObjectName(u"invitation_decline"_s);
    decline->setCursor(Qt::PointingHandCursor);
    decline->setIcon(glyphIcon(group ? chatglyph::close : chatglyph::deleteOutline, kDeclineRed, 18));
    decline->setFixedHeight(38);
    decline_ = decline;
    auto* accept = new QPushButton(QString(texts_.accept).replace(u'&', u"&&"_s), this);
    accept->setObjectName(u"invitation_accept"_s);
    accept->setCursor(Qt::PointingHandCursor);
    accept->setIcon(glyphIcon(chatglyph::check, Qt::white, 18));
    accept->setFixedHeight(38);
    accept_ = accept;
    buttons->addWidget(decline, 1);
    buttons->addWidget(accept, 2);
    column->addLayout(buttons);

    connect(accept, &QPushButton::clicked, this, &StrangerSafetyBanner::acceptRequested);
    connect(decline, &QPushButton::clicked, this, &StrangerSafetyBanner::declineRequested);
    applyColors();
}

void StrangerSafetyBanner::setBusy(bool busy)
{
    accept_->setEnabled(!busy);
    decline_->setEnabled(!busy);
}

void StrangerSafetyBanner::applyColors()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = WidgetTheme::isDark(this);
    const QColor accent = group_ ? kGroupAccent : kDirectAccent;
    const QColor deep = group_ ? kGroupDeep : kDirectDeep;
    QPixmap circle(40, 40);
    circle.fill(Qt::transparent);
    {
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accent, 0.15));
        painter.drawEllipse(QRectF(0, 0, 40, 40));
        glyphIcon(group_ ? chatglyph::groupAdd : chatglyph::wavingHand, deep, 22).paint(&painter, QRect(9, 9, 22, 22));
    }
    icon_->setPixmap(circle);
    const QColor text = dark ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x1E, 0x29, 0x3B);
    const QColor soft = dark ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x47, 0x55, 0x69);
    heading_->setStyleSheet(u"color: %1;"_s.arg(deep.name()));
    title_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    advice_->setStyleSheet(u"color: %1;"_s.arg(soft.name()));
    const QColor primary = AppColors::primaryOf(theme);
    decline_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1.5px solid %1; "
                            "border-radius: 10px; font-weight: 600; padding: 0 10px; min-height: 34px; }"
                            "QPushButton:disabled { color: %2; border-color: %2; }"_s
                                .arg(kDeclineRed.name(), withAlpha(kDeclineRed, 0.4).name(QColor::HexArgb)));
    accept_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 10px; "
                           "font-weight: 600; padding: 0 10px; min-height: 36px; }"
                           "QPushButton:disabled { background: %2; }"_s
                               .arg(primary.name(), withAlpha(primary, 0.5).name(QColor::HexArgb)));
    update();
}

void StrangerSafetyBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = WidgetTheme::isDark(this);
    const QRectF card = QRectF(rect()).adjusted(kMarginSide, kMarginVertical, -kMarginSide, -kMarginVertical);
    // A soft shadow under the card.
    for (int i = kShadow; i > 0; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-i + 1, -i + 3, i - 1, i + 1), 16 + i, 16 + i);
    }
    painter.setBrush(dark ? kDarkFill : kLightFill);
    painter.setPen(QPen(withAlpha(group_ ? kGroupAccent : kDirectAccent, 0.5), 1.5));
    painter.drawRoundedRect(card, 16, 16);
}

void StrangerSafetyBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // One line, cut with an ellipsis.
    title_->setText(title_->fontMetrics().elidedText(texts_.title, Qt::ElideRight, title_->width()));
    title_->setToolTip(title_->text() == texts_.title ? QString() : texts_.title);
}

void StrangerSafetyBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

} // namespace zv
