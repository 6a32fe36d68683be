#include "features/onboarding/widgets/language_sheet.h"

#include "features/onboarding/logic/onboarding_texts.h"
#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/onboarding_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::onboarding {

namespace {

constexpr int kPanelMaxWidth = 620;
constexpr qreal kTopRadius = 24;

// The sheet itself: the cards' colour with rounded top corners.
class Panel : public QWidget
{
public:
    explicit Panel(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath path;
        path.moveTo(box.left(), box.bottom() + 1);
        path.lineTo(box.left(), box.top() + kTopRadius);
        path.quadTo(box.topLeft(), QPointF(box.left() + kTopRadius, box.top()));
        path.lineTo(box.right() - kTopRadius, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + kTopRadius));
        path.lineTo(box.right(), box.bottom() + 1);
        path.closeSubpath();
        painter.fillPath(path, palette::card);
        painter.setPen(QPen(palette::hairline, 1));
        painter.drawPath(path);
        // The grab handle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, 0.25));
        painter.drawRoundedRect(QRectF(box.center().x() - 20, 10, 40, 4), 2, 2);
    }
};

} // namespace

LanguageRow::LanguageRow(const QString& code, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , code_(code)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LanguageRow::setCurrent(bool current)
{
    current_ = current;
    update();
}

QSize LanguageRow::sizeHint() const
{
    return QSize(280, 52);
}

void LanguageRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, isDown() ? 0.1 : 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
    }
    const QFont font = textFont(current_ ? 700 : 400, 15.5);
    painter.setFont(font);
    painter.setPen(current_ ? palette::green : palette::text);
    const QRectF textBox = QRectF(rect()).adjusted(20, 0, current_ ? -52 : -20, 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    if (current_)
        drawGlyph(painter, QRectF(width() - 46, 0, 26, height()), glyph::checkCircle, palette::green, 22);
}

LanguageSheet::LanguageSheet(const QString& currentCode, std::function<void(const QString&)> onChoose, QWidget* host)
    : QWidget(host)
    , onChoose_(std::move(onChoose))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new Panel(this);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(12, 30, 12, 22);
    layout->setSpacing(2);
    title_ = new QLabel(u"Chọn ngôn ngữ / Select Language"_s, panel_);
    title_->setFont(textFont(700, 17));
    title_->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, palette::text);
    title_->setPalette(titlePalette);
    layout->addWidget(title_);
    layout->addSpacing(12);
    for (const LanguageOption& option : languageOptions()) {
        auto* row = new LanguageRow(option.code, option.text, panel_);
        connect(row, &LanguageRow::clicked, this, [this, code = option.code] {
            if (onChoose_)
                onChoose_(code);
            dismiss();
        });
        rows_.append(row);
        layout->addWidget(row);
    }
    setCurrentCode(currentCode);
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
}

QString LanguageSheet::titleText() const
{
    return title_->text();
}

void LanguageSheet::setCurrentCode(const QString& code)
{
    for (LanguageRow* row : std::as_const(rows_))
        row->setCurrent(row->code() == code);
}

QRect LanguageSheet::panelGeometry() const
{
    return panel_->geometry();
}

void LanguageSheet::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    emit closed();
    close();
}

bool LanguageSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LanguageSheet::resizeEvent(QResizeEvent* event)
{
    const int width = std::min(kPanelMaxWidth, this->width());
    const int height = panel_->sizeHint().height();
    panel_->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
    QWidget::resizeEvent(event);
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

void LanguageSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette::barrier);
}

void LanguageSheet::mousePressEvent(QMouseEvent* event)
{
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

} // namespace zv::onboarding
