#include "features/workspace_rail/create_space_dialogs.h"

#include "core/theme/app_colors.h"
#include "features/workspace_rail/rail_buttons.h"
#include "features/workspace_rail/rail_look.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/scaffold/material_glyph.h"
#include "shared/widgets/widget_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace space_glyph {
constexpr char16_t close = 0xe5cd;
constexpr char16_t globe = 0xe80b;
constexpr char16_t lock = 0xe897;
constexpr char16_t chevron = 0xe5cc;
} // namespace glyph


QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = rail_look::plainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

void paintDialogBackground(QWidget* dialog)
{
    QPainter painter(dialog);
    painter.fillRect(dialog->rect(), AppColors::surface(WidgetTheme::of(dialog)));
}

// A bordered row: the icon on a tinted circle, the title over the description, and a chevron; one tap target.
class SpaceOptionCard : public RailHoverButton
{
public:
    SpaceOptionCard(char16_t icon, const QString& title, const QString& description, QWidget* parent)
        : RailHoverButton(parent), icon_(icon), title_(title), description_(description)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setText(title);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {CreateSpaceDialog::kWidth - 48, 76}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppThemeData theme = WidgetTheme::of(this);
        const QColor primary = AppColors::primaryOf(theme);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(underMouse() ? primary : AppColors::border(theme), 1));
        painter.setBrush(underMouse() ? rail_look::withAlpha(primary, 0.05) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, 12, 12);
        const QRectF circle(16, (height() - 44) / 2.0, 44, 44);
        painter.setPen(Qt::NoPen);
        painter.setBrush(rail_look::withAlpha(primary, 0.1));
        painter.drawEllipse(circle);
        drawMaterialGlyph(painter, circle, icon_, primary, 22);
        const double textLeft = circle.right() + 14;
        const double textWidth = width() - textLeft - 40;
        painter.setPen(AppColors::textPrimary(theme));
        const QFont titleFont = WidgetTheme::font(QFont::Bold, 14.5, 0);
        painter.setFont(titleFont);
        painter.drawText(QRectF(textLeft, 12, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setPen(AppColors::textSecondary(theme));
        painter.setFont(WidgetTheme::font(QFont::Normal, 12, 0));
        painter.drawText(QRectF(textLeft, 35, textWidth, height() - 40), Qt::AlignLeft | Qt::TextWordWrap,
                         description_);
        drawMaterialGlyph(painter, QRectF(width() - 36, 0, 24, height()), space_glyph::chevron,
                          AppColors::textSecondary(theme), 20);
    }

private:
    char16_t icon_;
    QString title_;
    QString description_;
};

QString buttonStyle(const QColor& fill, const QColor& text, const QColor& border)
{
    return u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 8px 18px;"
           u" font-weight: 600; } QPushButton:disabled { color: %4; }"_s
        .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), border.name(QColor::HexArgb),
             rail_look::withAlpha(text, 0.5).name(QColor::HexArgb));
}

QString fieldStyle(const AppThemeData& theme)
{
    return u"QLineEdit { background: transparent; color: %1; border: 1px solid %2; border-radius: 10px;"
           u" padding: 9px 12px; } QLineEdit:focus { border: 1.5px solid %3; }"_s
        .arg(AppColors::textPrimary(theme).name(), AppColors::border(theme).name(), AppColors::primaryOf(theme).name());
}

} // namespace

CreateSpaceDialog::CreateSpaceDialog(const RailTexts& texts, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"CreateSpaceDialog"_s);
    setWindowTitle(texts.createSpace);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(wrappedLabel(texts.createSpace, WidgetTheme::font(QFont::Bold, 18, 0), AppColors::textPrimary(theme),
                                 this),
                      1);
    auto* close = new QToolButton(this);
    close->setAutoRaise(true);
    close->setFont(materialIconFont(20));
    close->setText(QString(space_glyph::close));
    close->setCursor(Qt::PointingHandCursor);
    close->setAccessibleName(texts.cancel);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    close_ = close;
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(wrappedLabel(texts.dialogText, WidgetTheme::font(QFont::Normal, 13.5, 0),
                                 AppColors::textSecondary(theme), this));

    publicCard_ = new SpaceOptionCard(space_glyph::globe, texts.publicTitle, texts.publicText, this);
    privateCard_ = new SpaceOptionCard(space_glyph::lock, texts.privateTitle, texts.privateText, this);
    column->addWidget(publicCard_);
    column->addWidget(privateCard_);
    connect(publicCard_, &QAbstractButton::clicked, this, [this] {
        accept();
        emit kindChosen(true);
    });
    connect(privateCard_, &QAbstractButton::clicked, this, [this] {
        accept();
        emit kindChosen(false);
    });

    auto* search = new QPushButton(texts.searchSpaces, this);
    search->setCursor(Qt::PointingHandCursor);
    search->setMinimumHeight(44);
    search->setStyleSheet(buttonStyle(Qt::transparent, AppColors::primaryOf(theme), AppColors::primaryOf(theme)));
    connect(search, &QPushButton::clicked, this, [this] {
        accept();
        emit searchChosen();
    });
    search_ = search;
    column->addSpacing(4);
    column->addWidget(search);
}

void CreateSpaceDialog::paintEvent(QPaintEvent*)
{
    paintDialogBackground(this);
}

SpaceDetailsForm::SpaceDetailsForm(const RailTexts& texts, bool isPublic, QWidget* parent)
    : QDialog(parent), isPublic_(isPublic), createText_(texts.create)
{
    setObjectName(u"SpaceDetailsForm"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(CreateSpaceDialog::kWidth);
    const AppThemeData theme = WidgetTheme::of(parent);
    const QString title = isPublic ? texts.formTitlePublic : texts.formTitlePrivate;
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    title_ = wrappedLabel(title, WidgetTheme::font(QFont::Bold, 18, 0), AppColors::textPrimary(theme), this);
    column->addWidget(title_);
    column->addSpacing(10);

    const auto field = [&](const QString& label, const QString& hint) {
        column->addWidget(wrappedLabel(label, WidgetTheme::font(QFont::DemiBold, 13, 0), AppColors::textSecondary(theme),
                                     this));
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(hint);
        edit->setStyleSheet(fieldStyle(theme));
        edit->setFont(WidgetTheme::font(QFont::Normal, 14, 0));
        column->addWidget(edit);
        column->addSpacing(8);
        return edit;
    };
    name_ = field(texts.nameLabel, texts.nameHint);
    topic_ = field(texts.topicLabel, texts.topicHint);
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        if (!creating_)
            emit createRequested();
    });

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(texts.cancel, this);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(buttonStyle(Qt::transparent, AppColors::textSecondary(theme), Qt::transparent));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    create_ = new QPushButton(texts.create, this);
    create_->setCursor(Qt::PointingHandCursor);
    create_->setMinimumWidth(110);
    create_->setStyleSheet(buttonStyle(AppColors::primaryOf(theme), Qt::white, AppColors::primaryOf(theme)));
    connect(create_, &QPushButton::clicked, this, &SpaceDetailsForm::createRequested);
    auto* spinnerRow = new QHBoxLayout(create_);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new BusySpinner(18, Qt::white, create_);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    spinner_->hide();
    actions->addWidget(cancel_);
    actions->addWidget(create_);
    column->addSpacing(6);
    column->addLayout(actions);
}

QString SpaceDetailsForm::trimmedName() const
{
    return name_->text().trimmed();
}

QString SpaceDetailsForm::trimmedTopic() const
{
    return topic_->text().trimmed();
}

void SpaceDetailsForm::setCreating(bool creating)
{
    creating_ = creating;
    cancel_->setEnabled(!creating);
    create_->setEnabled(!creating);
    create_->setText(creating ? QString() : createText_);
    spinner_->setVisible(creating);
}

void SpaceDetailsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, name_, [edit = name_] { edit->setFocus(Qt::OtherFocusReason); });
}

void SpaceDetailsForm::paintEvent(QPaintEvent*)
{
    paintDialogBackground(this);
}

} // namespace zv
