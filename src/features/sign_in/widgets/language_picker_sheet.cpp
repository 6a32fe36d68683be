#include "features/sign_in/widgets/language_picker_sheet.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "features/sign_in/logic/login_texts.h"
#include "features/sign_in/widgets/login_style.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zv::sign_in {

namespace {

constexpr int kRowHeight = 56;
constexpr int kRadius = 20;

// The rounded-top panel of the sheet.
class SheetPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box(rect());
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + kRadius);
        path.quadTo(box.topLeft(), QPointF(box.left() + kRadius, box.top()));
        path.lineTo(box.right() - kRadius, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kRadius));
        path.lineTo(box.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, AppColors::surface(WidgetTheme::of(this)));
    }
};

} // namespace

LanguagePickerRow::LanguagePickerRow(const QString& code, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , code_(code)
{
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kRowHeight);
}

void LanguagePickerRow::setCurrent(bool current)
{
    current_ = current;
    update();
}

QSize LanguagePickerRow::sizeHint() const
{
    return QSize(320, kRowHeight);
}

void LanguagePickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse() || hasFocus())
        painter.fillRect(rect(), withAlpha(AppColors::textSecondary(theme), 0.08));
    const QColor color = current_ ? AppColors::primaryOf(theme) : AppColors::textPrimary(theme);
    painter.setFont(WidgetTheme::font(current_ ? 700 : 400, 16));
    painter.setPen(color);
    painter.drawText(rect().adjusted(24, 0, -64, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (current_)
        drawIconGlyph(painter, QRectF(width() - 56, 0, 32, height()), glyph::check, color, 24);
}

LanguagePickerSheet::LanguagePickerSheet(const QString& currentCode, std::function<void(const QString&)> onChoose,
                                         QWidget* page)
    : QWidget(page)
    , onChoose_(std::move(onChoose))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new SheetPanel(this);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(0);
    for (const LanguageChoice& choice : kLanguageChoices) {
        auto* row = new LanguagePickerRow(QString::fromUtf8(choice.code), QString::fromUtf8(choice.name), panel_);
        row->setCurrent(row->code() == currentCode);
        connect(row, &QAbstractButton::clicked, this, [this, code = row->code()] {
            const auto choose = onChoose_;
            dismiss();
            if (choose)
                choose(code);
        });
        column->addWidget(row);
        rows_.append(row);
    }
    page->installEventFilter(this);
    place();
}

void LanguagePickerSheet::dismiss()
{
    hide();
    close();
}

void LanguagePickerSheet::place()
{
    QWidget* page = parentWidget();
    setGeometry(page->rect());
    const int panelHeight = panel_->sizeHint().height();
    const int panelWidth = std::min(page->width(), 640);
    panel_->setGeometry((width() - panelWidth) / 2, height() - panelHeight, panelWidth, panelHeight);
}

bool LanguagePickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LanguagePickerSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void LanguagePickerSheet::mousePressEvent(QMouseEvent*)
{
    dismiss();
}

void LanguagePickerSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zv::sign_in
