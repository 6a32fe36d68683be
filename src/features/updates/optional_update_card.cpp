#include "features/updates/optional_update_card.h"

#include "features/updates/clamped_text_label.h"
#include "features/updates/prompt_button.h"
#include "features/updates/update_icons.h"
#include "features/updates/update_prompt_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

OptionalUpdateCard::OptionalUpdateCard(QWidget* parent)
    : RoundedFrame(14, parent)
    , icon_(new QLabel(this))
    , title_(new QLabel(this))
    , chip_(new ChipLabel(UpdatePromptStyle::kChipGreen, this))
    , subtitle_(new QLabel(this))
    , close_(new QToolButton(this))
    , notesBox_(new RoundedFrame(10, this))
    , notesHeading_(new QLabel(u"Có gì mới:"_s, notesBox_))
    , notes_(new ClampedTextLabel(notesBox_))
    , toggle_(new QLabel(notesBox_))
    , error_(new QLabel(this))
    , later_(new PromptButton(PromptButton::Style::text, std::nullopt, this))
    , download_(new PromptButton(PromptButton::Style::filled, UpdateIcons::Kind::download, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 12, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(icon_, 0, Qt::AlignTop);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    title_->setFont(UpdatePromptStyle::font(this, 15, QFont::Bold));
    title_->setWordWrap(true);
    titleRow->addWidget(title_, 1);
    chip_->setFont(UpdatePromptStyle::font(this, 11, QFont::Bold));
    titleRow->addWidget(chip_, 0, Qt::AlignVCenter);
    headings->addLayout(titleRow);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(UpdatePromptStyle::font(this, 13));
    headings->addWidget(subtitle_);
    header->addLayout(headings, 1);
    close_->setAutoRaise(true);
    close_->setIconSize(QSize(18, 18));
    close_->setCursor(Qt::PointingHandCursor);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* notesColumn = new QVBoxLayout(notesBox_);
    notesColumn->setContentsMargins(12, 10, 12, 10);
    notesColumn->setSpacing(4);
    notesHeading_->setFont(UpdatePromptStyle::font(this, 13, QFont::DemiBold));
    notesColumn->addWidget(notesHeading_);
    notes_->setFont(UpdatePromptStyle::font(this, 13));
    notesColumn->addWidget(notes_);
    toggle_->setFont(UpdatePromptStyle::font(this, 13, QFont::DemiBold));
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    toggle_->setTextFormat(Qt::RichText);
    notesColumn->addWidget(toggle_, 0, Qt::AlignLeft);
    column->addWidget(notesBox_);

    error_->setWordWrap(true);
    error_->setFont(UpdatePromptStyle::font(this, 13));
    column->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(later_);
    actions->addWidget(download_);
    column->addLayout(actions);

    connect(close_, &QToolButton::clicked, this, &OptionalUpdateCard::snoozeRequested);
    connect(later_, &QPushButton::clicked, this, &OptionalUpdateCard::snoozeRequested);
    connect(download_, &QPushButton::clicked, this, &OptionalUpdateCard::applyRequested);
    connect(toggle_, &QLabel::linkActivated, this, [this] { setNotesExpanded(!notesExpanded_); });
    recolor();
}

bool OptionalUpdateCard::notesNeedToggle(const QString& notes)
{
    return notes.split(u'\n').size() >= 6 || notes.size() > 110;
}

void OptionalUpdateCard::setContent(const AppUpdateState& state, const AppUpdatePromptTexts& texts)
{
    const PlatformReleaseInfo release = state.latestRelease.value_or(PlatformReleaseInfo());
    setObjectName(u"optional_update_%1"_s.arg(release.buildCode));
    title_->setText(texts.cardTitle + u"v"_s + release.version);
    chip_->setText(u"#%1"_s.arg(release.buildCode));
    subtitle_->setText(texts.cardSubtitle);
    close_->setToolTip(texts.later);
    close_->setAccessibleName(texts.later);
    notesBox_->setVisible(!release.releaseNotes.isEmpty());
    notes_->setText(release.releaseNotes);
    toggle_->setVisible(notesNeedToggle(release.releaseNotes));
    error_->setVisible(state.errorMessage.has_value());
    error_->setText(state.errorMessage.value_or(QString()));
    later_->setLabel(texts.later);
    download_->setLabel(texts.primaryLabel);
    download_->setBusy(state.isApplying, u"Đang xử lý..."_s);
    later_->setEnabled(!state.isApplying);
    close_->setEnabled(!state.isApplying);
    setNotesExpanded(notesExpanded_);
}

void OptionalUpdateCard::setNotesExpanded(bool expanded)
{
    notesExpanded_ = expanded;
    notes_->setMaxLines(expanded ? kExpandedNoteLines : kCollapsedNoteLines);
    const QString link = expanded ? u"Thu gọn"_s : u"Xem chi tiết"_s;
    toggle_->setText(u"<a href=\"toggle\" style=\"color: %1; text-decoration: none;\">%2</a>"_s.arg(
        UpdatePromptStyle::primary(this).name(), link));
    toggle_->setAccessibleName(link);
    updateGeometry();
}

int OptionalUpdateCard::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

void OptionalUpdateCard::changeEvent(QEvent* event)
{
    RoundedFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void OptionalUpdateCard::recolor()
{
    const QColor primary = UpdatePromptStyle::primary(this);
    icon_->setPixmap(UpdateIcons::pixmap(UpdateIcons::Kind::update, 24, primary, devicePixelRatioF()));
    close_->setIcon(UpdateIcons::icon(UpdateIcons::Kind::close, 18, UpdatePromptStyle::mutedText(this)));
    UpdatePromptStyle::setTextColor(subtitle_, UpdatePromptStyle::mutedText(this));
    UpdatePromptStyle::setTextColor(notesHeading_, primary);
    UpdatePromptStyle::setTextColor(error_, UpdatePromptStyle::kErrorRed);
    QColor tint = primary;
    tint.setAlpha(UpdatePromptStyle::isDark(this) ? 40 : 20);
    notesBox_->setFill(tint);
    update();
}

} // namespace zv
