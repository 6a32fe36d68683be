#include "shared/widgets/language_sheet.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QColor textOf(const LanguageSheetLook& look, const AppThemeData& theme)
{
    return look.text.value_or(AppColors::textPrimary(theme));
}

// The panel of the sheet: rounded top corners, an optional hairline and grab handle.
class SheetPanel : public QWidget
{
public:
    SheetPanel(const LanguageSheetLook& look, QWidget* parent) : QWidget(parent), look_(look) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        const qreal radius = look_.radius;
        QPainterPath path;
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + radius);
        path.quadTo(box.topLeft(), QPointF(box.left() + radius, box.top()));
        path.lineTo(box.right() - radius, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + radius));
        path.lineTo(box.right(), box.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, look_.panel.value_or(AppColors::surface(WidgetTheme::of(this))));
        if (look_.outline) {
            painter.setPen(QPen(*look_.outline, 1));
            painter.drawPath(path);
        }
        if (look_.handle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(textOf(look_, WidgetTheme::of(this)), 0.25));
            painter.drawRoundedRect(QRectF(box.center().x() - 20, 10, 40, 4), 2, 2);
        }
    }

private:
    const LanguageSheetLook& look_;
};

} // namespace

LanguageSheetRow::LanguageSheetRow(const QString& code, const QString& name, const LanguageSheetLook& look,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , code_(code)
    , look_(look)
{
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(look.rowHeight);
}

void LanguageSheetRow::setCurrent(bool current)
{
    current_ = current;
    update();
}

QSize LanguageSheetRow::sizeHint() const
{
    return QSize(320, look_.rowHeight);
}

void LanguageSheetRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse() || isDown() || hasFocus()) {
        const QColor hover = look_.hover.value_or(withAlpha(AppColors::textSecondary(theme), 0.08));
        if (look_.hoverRadius > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), look_.hoverRadius, look_.hoverRadius);
        } else {
            painter.fillRect(rect(), hover);
        }
    }
    const QColor color = current_ ? look_.current.value_or(AppColors::primaryOf(theme)) : textOf(look_, theme);
    const QFont font = WidgetTheme::font(current_ ? 700 : 400, look_.rowFontSize);
    painter.setFont(font);
    painter.setPen(color);
    const int markRoom = look_.rowInset + look_.glyphBox;
    const QRectF textBox = QRectF(rect()).adjusted(look_.rowInset, 0, -(markRoom + 6), 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (current_)
        drawIconGlyph(painter, QRectF(width() - markRoom, 0, look_.glyphBox, height()), look_.currentGlyph, color,
                      look_.glyphSize);
}

LanguageSheet::LanguageSheet(const QList<LanguageChoiceRow>& languages, const QString& currentCode,
                             std::function<void(const QString&)> onChoose, QWidget* page, LanguageSheetLook look)
    : QWidget(page)
    , look_(std::move(look))
    , onChoose_(std::move(onChoose))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(look_, this);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(look_.margins);
    column->setSpacing(look_.rowSpacing);
    if (!look_.title.isEmpty()) {
        title_ = new QLabel(look_.title, panel_);
        title_->setFont(WidgetTheme::font(700, 17));
        title_->setAlignment(Qt::AlignCenter);
        QPalette titlePalette = title_->palette();
        titlePalette.setColor(QPalette::WindowText, textOf(look_, WidgetTheme::of(page)));
        title_->setPalette(titlePalette);
        column->addWidget(title_);
        column->addSpacing(12);
    }
    for (const LanguageChoiceRow& language : languages) {
        auto* row = new LanguageSheetRow(language.code, language.name, look_, panel_);
        connect(row, &QAbstractButton::clicked, this, [this, code = language.code] {
            // Closed first: choosing may rebuild or close the page under the sheet.
            const auto choose = onChoose_;
            dismiss();
            if (choose)
                choose(code);
        });
        column->addWidget(row);
        rows_.append(row);
    }
    setCurrentCode(currentCode);
    if (page) {
        page->installEventFilter(this);
        place();
    }
}

QList<LanguageChoiceRow> LanguageSheet::nativeLanguages()
{
    return {{u"vi"_s, u"Tiếng Việt"_s}, {u"en"_s, u"English"_s}, {u"zh"_s, u"中文"_s}, {u"km"_s, u"ភាសាខ្មែរ"_s}};
}

QRect LanguageSheet::panelGeometry() const
{
    return panel_->geometry();
}

QString LanguageSheet::titleText() const
{
    return title_ ? title_->text() : QString();
}

void LanguageSheet::setCurrentCode(const QString& code)
{
    for (LanguageSheetRow* row : std::as_const(rows_))
        row->setCurrent(row->code() == code);
}

void LanguageSheet::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit closed();
    close();
}

void LanguageSheet::place()
{
    QWidget* page = parentWidget();
    setGeometry(page->rect());
    const int panelHeight = panel_->sizeHint().height();
    const int panelWidth = std::min(page->width(), look_.maxWidth);
    panel_->setGeometry((width() - panelWidth) / 2, height() - panelHeight, panelWidth, panelHeight);
}

bool LanguageSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LanguageSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look_.barrier);
}

void LanguageSheet::mousePressEvent(QMouseEvent* event)
{
    // A press on the panel between the rows keeps the sheet; only the dimmed page around it closes it.
    if (!panel_->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void LanguageSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool LanguageSheet::focusNextPrevChild(bool next)
{
    if (rows_.isEmpty())
        return false;
    const qsizetype count = rows_.size();
    qsizetype current = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (rows_[i]->hasFocus())
            current = i;
    }
    const qsizetype target = current < 0 ? (next ? 0 : count - 1) : (current + (next ? 1 : count - 1)) % count;
    rows_[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zv
