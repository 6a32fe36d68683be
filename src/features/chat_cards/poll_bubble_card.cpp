#include "features/chat_cards/poll_bubble_card.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr char16_t kPollLockGlyph = 0xe897;
constexpr char16_t kTimerOffGlyph = 0xe426;
constexpr char16_t kEyeOffGlyph = 0xe8f5;
constexpr char16_t kStopGlyph = 0xe5c9; // cancel
constexpr char16_t kRadioOff = 0xe836;
constexpr char16_t kRadioOn = 0xe837;
constexpr char16_t kCheckCircle = 0xe86c;
constexpr char16_t kArrowForward = 0xe5c8;

const QColor kGrey(0x6B7280);
const QColor kOrange(0xF97316);
const QColor kPurple(0x8B5CF6);
const QColor kRed(0xEF4444);

QString chipStyle(const QColor& colour)
{
    return u"QLabel { color: %1; background: rgba(%2, %3, %4, 38); border-radius: 9px; padding: 2px 8px; }"_s.arg(
        colour.name(), QString::number(colour.red()), QString::number(colour.green()),
        QString::number(colour.blue()));
}

QString glyph(char16_t code)
{
    return QString(QChar(code));
}

// One option: its bar behind, the marker, the text (two lines at most) and the count.
class OptionRow : public QWidget
{
public:
    OptionRow(const PollOption& option, double share, bool chosen, bool multiple, const AppThemeData& theme,
        QWidget* parent)
        : QWidget(parent)
        , theme_(theme)
        , option_(option)
        , share_(share)
        , chosen_(chosen)
        , multiple_(multiple)
    {
        setObjectName(u"poll_option_"_s + option.id);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(40);
    }

    std::function<void()> onTap;

    QSize sizeHint() const override { return {PollBubbleCard::kWidth - 24, textHeight(PollBubbleCard::kWidth - 24) + 18}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return std::max(40, textHeight(w) + 18); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

    void paintEvent(QPaintEvent*) override
    {
        // The card's theme, handed down: a card painted into a row may draw in a theme of its own.
        const AppThemeData& theme = theme_;
        const bool dark = theme.brightness == Brightness::dark;
        const QColor primary = AppColors::primaryOf(theme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(chosen_ ? primary : AppColors::border(theme), chosen_ ? 1.4 : 1));
        p.setBrush(dark ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 5));
        p.drawRoundedRect(box, 10, 10);
        if (share_ > 0) {
            QPainterPath clip;
            clip.addRoundedRect(box, 10, 10);
            p.setClipPath(clip);
            QColor bar = primary;
            bar.setAlpha(dark ? 70 : 45);
            p.fillRect(QRectF(box.left(), box.top(), box.width() * share_, box.height()), bar);
            p.setClipping(false);
        }
        QFont icons(u"Material Icons"_s);
        icons.setPixelSize(20);
        p.setFont(icons);
        p.setPen(chosen_ ? primary : AppColors::textSecondary(theme));
        const char16_t mark = chosen_ ? (multiple_ ? kCheckCircle : kRadioOn) : kRadioOff;
        p.drawText(QRectF(10, 0, 22, height()), Qt::AlignCenter, glyph(mark));

        const QFont countFont = WidgetTheme::font(600, 13);
        p.setFont(countFont);
        p.setPen(AppColors::textSecondary(theme));
        const QString count = QString::number(option_.voterIds.size());
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
        p.drawText(QRectF(width() - 12 - countWidth, 0, countWidth, height()), Qt::AlignCenter, count);

        p.setFont(textFont());
        p.setPen(AppColors::textPrimary(theme));
        const qreal textWidth = width() - 40 - 20 - countWidth;
        const QString shown = twoLines(option_.text, textWidth);
        p.drawText(QRectF(40, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shown);
    }

private:
    QFont textFont() const { return WidgetTheme::font(chosen_ ? 600 : 400, 14); }

    int textHeight(int w) const
    {
        const QFontMetrics metrics(textFont());
        const int lines = metrics.horizontalAdvance(option_.text) > (w - 80) ? 2 : 1;
        return metrics.lineSpacing() * lines;
    }

    // The text cut to two lines with an ellipsis at the end of the second.
    QString twoLines(const QString& text, qreal width) const
    {
        QTextLayout layout(text, textFont());
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid()) {
            layout.endLayout();
            return text;
        }
        first.setLineWidth(width);
        QTextLine second = layout.createLine();
        if (!second.isValid()) {
            layout.endLayout();
            return text;
        }
        second.setLineWidth(width);
        layout.endLayout();
        const QString head = text.left(first.textLength());
        const QString rest = text.mid(first.textLength());
        return head + u'\n' + QFontMetricsF(textFont()).elidedText(rest, Qt::ElideRight, width);
    }

    AppThemeData theme_;
    PollOption option_;
    double share_;
    bool chosen_;
    bool multiple_;
};

} // namespace

PollBubbleCard::PollBubbleCard(std::shared_ptr<const MatrixPoll> poll, QString userId, PollCardActions actions,
    QWidget* parent)
    : EmbeddedCard(parent)
    , state_(std::make_unique<PollCardState>(std::move(poll), std::move(userId)))
    , actions_(std::move(actions))
{
    setObjectName(u"poll_bubble_card"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedWidth(kWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);

    header_ = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(6);
    endChip_ = new QLabel(header_);
    endChip_->setObjectName(u"poll_end_chip"_s);
    anonymousChip_ = new QLabel(header_);
    anonymousChip_->setObjectName(u"poll_anonymous_chip"_s);
    anonymousChip_->setText(u"Ẩn danh"_s);
    close_ = new QToolButton(header_);
    close_->setObjectName(u"poll_close_button"_s);
    close_->setToolTip(u"Đóng cuộc bình chọn"_s);
    close_->setAutoRaise(true);
    close_->setText(glyph(kStopGlyph));
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(20);
    close_->setFont(icons);
    connect(close_, &QToolButton::clicked, this, [this] { openCloseConfirmation(); });
    headerRow->addWidget(endChip_);
    headerRow->addWidget(anonymousChip_);
    headerRow->addStretch(1);
    headerRow->addWidget(close_);
    column_->addWidget(header_);

    question_ = new QLabel(this);
    question_->setObjectName(u"poll_question"_s);
    question_->setTextFormat(Qt::PlainText);
    question_->setWordWrap(true);
    question_->setFont(WidgetTheme::font(700, 15));
    column_->addWidget(question_);

    info_ = new QLabel(this);
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    info_->setFont(WidgetTheme::font(400, 12));
    column_->addWidget(info_);

    voters_ = new QPushButton(this);
    voters_->setObjectName(u"poll_voters_line"_s);
    voters_->setFlat(true);
    voters_->setCursor(Qt::PointingHandCursor);
    voters_->setLayoutDirection(Qt::RightToLeft);
    connect(voters_, &QPushButton::clicked, this, [this] { openVotersDialog(); });
    column_->addWidget(voters_, 0, Qt::AlignLeft);

    options_ = new QWidget(this);
    auto* optionColumn = new QVBoxLayout(options_);
    optionColumn->setContentsMargins(0, 0, 0, 0);
    optionColumn->setSpacing(6);
    column_->addWidget(options_);

    hidden_ = new QLabel(this);
    hidden_->setTextFormat(Qt::PlainText);
    QFont italic = WidgetTheme::font(400, 12);
    italic.setItalic(true);
    hidden_->setFont(italic);
    column_->addWidget(hidden_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(u"poll_toggle_button"_s);
    toggle_->setCursor(Qt::PointingHandCursor);
    connect(toggle_, &QPushButton::clicked, this, &PollBubbleCard::toggleShowAll);
    vote_ = new QPushButton(this);
    vote_->setObjectName(u"poll_vote_button"_s);
    vote_->setCursor(Qt::PointingHandCursor);
    connect(vote_, &QPushButton::clicked, this, &PollBubbleCard::pressVote);
    buttons->addWidget(toggle_, 1);
    buttons->addWidget(vote_, 1);
    column_->addLayout(buttons);

    theme_ = new ThemeChangeWatcher(this, [this] { refresh(); });
    refresh();
}

void PollBubbleCard::setPoll(std::shared_ptr<const MatrixPoll> poll)
{
    if (state_->setPoll(std::move(poll)))
        refresh();
}

void PollBubbleCard::setUserId(const QString& userId)
{
    if (state_->setUserId(userId))
        refresh();
}

void PollBubbleCard::setClock(std::function<QDateTime()> now)
{
    state_->setClock(std::move(now));
    refresh();
}

void PollBubbleCard::tapOption(const QString& optionId)
{
    const auto outcome = state_->tapOption(optionId);
    if (outcome.message)
        notify(*outcome.message, SnackBar::Style::plain, 2000);
    if (outcome.send)
        send(*outcome.send);
    refresh();
}

void PollBubbleCard::pressVote()
{
    const auto outcome = state_->pressVote();
    if (outcome.send)
        send(*outcome.send);
    refresh();
}

void PollBubbleCard::toggleShowAll()
{
    state_->toggleShowAll();
    refresh();
}

QCoro::Task<void> PollBubbleCard::send(QStringList ids)
{
    QPointer<PollBubbleCard> self(this);
    const bool withdrawal = ids.isEmpty();
    std::optional<QString> failure;
    try {
        if (actions_.vote)
            co_await actions_.vote(ids);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failure)
        notify(PollCardState::voteFailedText(*failure), SnackBar::Style::error, 4000);
    else
        notify(PollCardState::voteDoneText(withdrawal), SnackBar::Style::success, 2000);
    state_->setSending(false);
    refresh();
}

QCoro::Task<void> PollBubbleCard::closePoll()
{
    QPointer<PollBubbleCard> self(this);
    if (actions_.close)
        co_await actions_.close();
    if (self)
        notify(u"Đã đóng cuộc bình chọn."_s, SnackBar::Style::plain, 4000);
}

QWidget* PollBubbleCard::openVotersDialog()
{
    const AppThemeData theme = WidgetTheme::of(this);
    auto* dialog = new QDialog(dialogWindow());
    dialog->setObjectName(u"poll_voters_dialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Người tham gia bình chọn"_s);
    dialog->setMinimumWidth(340);
    dialog->setStyleSheet(u"QDialog { background: %1; } QLabel { color: %2; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::textPrimary(theme).name()));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(u"Người tham gia bình chọn"_s, dialog);
    title->setFont(WidgetTheme::font(700, 16));
    column->addWidget(title);
    const MatrixPoll& poll = state_->poll();
    if (state_->totalVoters() == 0) {
        auto* none = new QLabel(u"Chưa có ai tham gia bình chọn"_s, dialog);
        none->setObjectName(u"poll_voters_none"_s);
        column->addWidget(none);
    } else {
        for (const PollOption& option : poll.options) {
            auto* row = new QHBoxLayout;
            auto* text = new QLabel(option.text, dialog);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setFont(WidgetTheme::font(600, 14));
            auto* badge = new QLabel(QString::number(option.voterIds.size()) + u" phiếu"_s, dialog);
            badge->setStyleSheet(chipStyle(AppColors::primaryOf(theme)));
            row->addWidget(text, 1);
            row->addWidget(badge);
            column->addLayout(row);
            if (poll.isAnonymous) {
                auto* line = new QLabel(u"🕶️ Ẩn danh: Tên người bình chọn được ẩn trong thẻ này."_s, dialog);
                line->setObjectName(u"poll_voters_anonymous"_s);
                line->setWordWrap(true);
                line->setFont(WidgetTheme::font(400, 12));
                column->addWidget(line);
            } else if (!option.voterNames.isEmpty()) {
                // Three chips a line, in list order.
                QHBoxLayout* chips = nullptr;
                for (qsizetype i = 0; i < option.voterNames.size(); ++i) {
                    if (i % 3 == 0) {
                        if (chips)
                            chips->addStretch(1);
                        chips = new QHBoxLayout;
                        chips->setSpacing(4);
                        column->addLayout(chips);
                    }
                    auto* chip = new QLabel(option.voterNames[i], dialog);
                    chip->setObjectName(u"poll_voter_chip"_s);
                    chip->setTextFormat(Qt::PlainText);
                    chip->setStyleSheet(chipStyle(kGrey));
                    chips->addWidget(chip);
                }
                chips->addStretch(1);
            }
        }
    }
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Đóng"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->show();
    return dialog;
}

QWidget* PollBubbleCard::openCloseConfirmation()
{
    if (!state_->offersClose())
        return nullptr;
    const AppThemeData theme = WidgetTheme::of(this);
    auto* dialog = new QDialog(dialogWindow());
    dialog->setObjectName(u"poll_close_dialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Đóng cuộc bình chọn?"_s);
    dialog->setStyleSheet(u"QDialog { background: %1; } QLabel { color: %2; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::textPrimary(theme).name()));
    auto* column = new QVBoxLayout(dialog);
    auto* title = new QLabel(u"Đóng cuộc bình chọn?"_s, dialog);
    title->setFont(WidgetTheme::font(700, 16));
    auto* text = new QLabel(
        u"Sau khi đóng, các thành viên trong phòng sẽ không thể tiếp tục bình chọn hoặc thay đổi phiếu bầu."_s, dialog);
    text->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Hủy"_s, QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(u"Đóng bình chọn"_s, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(u"poll_close_confirm"_s);
    confirm->setStyleSheet(u"QPushButton { color: white; background: %1; border-radius: 8px; padding: 6px 12px; }"_s
                               .arg(kRed.name()));
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog] {
        dialog->accept();
        closePoll();
    });
    column->addWidget(buttons);
    dialog->show();
    return dialog;
}

void PollBubbleCard::refresh()
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = WidgetTheme::isDark(this);
    const QColor text = AppColors::textPrimary(theme);
    const QColor muted = AppColors::textSecondary(theme);
    const QColor primary = AppColors::primaryOf(theme);
    const PollCardState& s = *state_;
    const MatrixPoll& poll = s.poll();

    setStyleSheet(u"#poll_bubble_card { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
        AppColors::surface(theme).name(), AppColors::border(theme).name()));
    switch (s.endChip()) {
    case PollCardState::EndChip::closed:
        endChip_->setText(glyph(kPollLockGlyph) + u" Đã kết thúc"_s);
        endChip_->setStyleSheet(chipStyle(dark ? QColor(0x9CA3AF) : kGrey));
        break;
    case PollCardState::EndChip::expired:
        endChip_->setText(glyph(kTimerOffGlyph) + u" Đã hết hạn"_s);
        endChip_->setStyleSheet(chipStyle(kOrange));
        break;
    case PollCardState::EndChip::none:
        break;
    }
    // The chips mix an icon glyph with text: the icon font is a fallback after the text font.
    QFont chipFont = WidgetTheme::font(600, 11);
    chipFont.setFamilies(chipFont.families() + QStringList{u"Material Icons"_s});
    endChip_->setFont(chipFont);
    endChip_->setVisible(s.endChip() != PollCardState::EndChip::none);
    anonymousChip_->setText(glyph(kEyeOffGlyph) + u" Ẩn danh"_s);
    anonymousChip_->setFont(chipFont);
    anonymousChip_->setStyleSheet(chipStyle(kPurple));
    anonymousChip_->setVisible(poll.isAnonymous);
    close_->setVisible(s.offersClose());
    close_->setStyleSheet(u"QToolButton { color: %1; border: none; }"_s.arg(muted.name()));
    header_->setVisible(!endChip_->isHidden() || !anonymousChip_->isHidden() || !close_->isHidden());

    question_->setText(poll.question);
    question_->setStyleSheet(u"color: %1;"_s.arg(text.name()));
    info_->setText(s.infoLine());
    info_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    voters_->setText(s.votersLine() + u"  "_s + glyph(kArrowForward));
    QFont votersFont = WidgetTheme::font(600, 12);
    votersFont.setFamilies(votersFont.families() + QStringList{u"Material Icons"_s});
    voters_->setFont(votersFont);
    voters_->setLayoutDirection(Qt::LeftToRight);
    voters_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; text-align: left;"
                           u" padding: 0; }"_s.arg(
        primary.name()));

    auto* optionColumn = static_cast<QVBoxLayout*>(options_->layout());
    while (QLayoutItem* item = optionColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int shown = s.shownOptionCount();
    for (int i = 0; i < shown; ++i) {
        const PollOption& option = poll.options[size_t(i)];
        auto* row = new OptionRow(option, s.shareOf(option), s.selected().contains(option.id),
            s.isMultipleChoice(), theme, options_);
        row->onTap = [this, id = option.id] { tapOption(id); };
        optionColumn->addWidget(row);
        row->show();
    }

    const int hidden = s.hiddenOptionCount();
    hidden_->setText(u"* Còn "_s + QString::number(hidden) + u" lựa chọn khác"_s);
    hidden_->setStyleSheet(u"color: %1;"_s.arg(muted.name()));
    hidden_->setVisible(hidden > 0);

    const bool many = poll.options.size() > size_t(PollCardState::kCollapsedOptions);
    toggle_->setVisible(many);
    toggle_->setText(s.showsAll() ? u"Thu gọn"_s : u"Xem thêm lựa chọn"_s);
    toggle_->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                           u" border-radius: 8px; padding: 6px 10px; }"_s
                               .arg(primary.name(), AppColors::border(theme).name()));
    const auto button = s.voteButton();
    vote_->setVisible(button.shown);
    vote_->setEnabled(button.enabled);
    vote_->setText(button.spinner ? u"…"_s : button.label);
    const QColor fill = button.danger ? kRed : primary;
    vote_->setStyleSheet(u"QPushButton { color: white; background: %1; border: none; border-radius: 8px;"
                         u" padding: 6px 10px; font-weight: 600; }"
                         u" QPushButton:disabled { color: %2; background: %3; }"_s
                             .arg(fill.name(), muted.name(), dark ? u"#2A2F3A"_s : u"#E5E7EB"_s));
    theme_->markApplied();
    emit changed();
}

} // namespace zv
