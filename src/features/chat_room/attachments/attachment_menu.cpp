#include "features/chat_room/attachments/attachment_menu.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/widget_theme.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace glyph {
constexpr char16_t camera = 0xe3b0;
constexpr char16_t photoLibrary = 0xe413;
constexpr char16_t description = 0xe873;
constexpr char16_t videocam = 0xe04b;
constexpr char16_t sparkles = 0xe65f;
constexpr char16_t summarize = 0xf071;
constexpr char16_t translate = 0xe8e2;
constexpr char16_t mic = 0xe029;
constexpr char16_t ballot = 0xe172;
constexpr char16_t addTask = 0xf23a;
constexpr char16_t collections = 0xe3d3;
constexpr char16_t locationOn = 0xe0c8;
} // namespace glyph

} // namespace

// --- entry ---

AttachOption::AttachOption(QColor color, char16_t glyph, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , color_(std::move(color))
    , glyph_(glyph)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

QSize AttachOption::sizeHint() const
{
    const QFontMetrics metrics(WidgetTheme::font(500, 12));
    return QSize(std::max(kCircle + 16, metrics.horizontalAdvance(text()) + 8), kCircle + 8 + metrics.height());
}

void AttachOption::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AttachOption::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AttachOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const AppThemeData theme = WidgetTheme::of(this);
    const QRectF circle((width() - kCircle) / 2.0, 0, kCircle, kCircle);
    QColor fill = color_;
    fill.setAlphaF(hovered_ || hasFocus() ? 0.2 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    drawIconGlyph(painter, circle, glyph_, color_, kIcon);
    const QFont font = WidgetTheme::font(500, 12);
    painter.setFont(font);
    painter.setPen(AppColors::textPrimary(theme));
    const QRect label(0, kCircle + 8, width(), height() - kCircle - 8);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
}

// --- menu ---

const std::array<AttachmentMenu::Entry, 12>& AttachmentMenu::entries()
{
    static const std::array<Entry, 12> table{{
        {"camera", u"Chụp ảnh"_s, glyph::camera, QColor(0x3B, 0x82, 0xF6), &AttachmentActions::camera},
        {"library", u"Thư viện"_s, glyph::photoLibrary, QColor(0x10, 0xB9, 0x81), &AttachmentActions::library},
        {"file", u"Tài liệu / File"_s, glyph::description, QColor(0xF5, 0x9E, 0x0B), &AttachmentActions::file},
        {"video", u"Video"_s, glyph::videocam, QColor(0xEF, 0x44, 0x44), &AttachmentActions::video},
        {"ai_assistant", u"Trợ lý AI"_s, glyph::sparkles, QColor(0x8B, 0x5C, 0xF6), &AttachmentActions::aiAssistant},
        {"ai_summary", u"Tóm tắt AI"_s, glyph::summarize, QColor(0x63, 0x66, 0xF1), &AttachmentActions::aiSummary},
        {"ai_translate", u"Dịch AI"_s, glyph::translate, QColor(0x14, 0xB8, 0xA6), &AttachmentActions::aiTranslate},
        {"voice", u"Ghi âm"_s, glyph::mic, QColor(0xEC, 0x48, 0x99), &AttachmentActions::voice},
        {"poll", u"Bình chọn"_s, glyph::ballot, QColor(0xF9, 0x73, 0x16), &AttachmentActions::poll},
        {"task", u"Nhiệm vụ"_s, glyph::addTask, QColor(0x06, 0xB6, 0xD4), &AttachmentActions::task},
        {"gallery", u"Ảnh & File"_s, glyph::collections, QColor(0x22, 0xC5, 0x5E), &AttachmentActions::gallery},
        {"location", u"Vị trí"_s, glyph::locationOn, QColor(0xE1, 0x1D, 0x48), &AttachmentActions::location},
    }};
    return table;
}

AttachmentMenu* AttachmentMenu::show(QWidget* page, AttachmentActions actions)
{
    auto* sheet = new DraggableSheet(page, {}, AppColors::surface(WidgetTheme::of(page)));
    sheet->setObjectName(u"attachment_menu"_s);
    auto* content = new AttachmentMenu(sheet, std::move(actions));
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return content;
}

AttachmentMenu::AttachmentMenu(DraggableSheet* sheet, AttachmentActions actions)
    : QWidget(sheet->content())
    , sheet_(sheet)
    , actions_(std::move(actions))
{
    setObjectName(u"attachment_menu_content"_s);
    auto* column = new QVBoxLayout(this);
    // The drag handle above is hidden once the panel fits its content; the menu draws its own.
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(20);
    auto* handle = new QWidget(this);
    handle->setObjectName(u"attachment_menu_handle"_s);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(16);
    int i = 0;
    for (const Entry& entry : entries()) {
        auto* option = new AttachOption(entry.color, entry.glyph, entry.label, this);
        option->setObjectName(u"attach_"_s + QString::fromLatin1(entry.key));
        const std::function<void()> action = actions_.*(entry.action);
        option->setEnabled(bool(action));
        connect(option, &QAbstractButton::clicked, this, [this, action] {
            const std::function<void()> keep = action;
            sheet_->dismiss();
            if (keep)
                keep();
        });
        grid->addWidget(option, i / 4, i % 4, Qt::AlignHCenter);
        options_.append(option);
        ++i;
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);

    auto applyColors = [this, handle] {
        const QColor grey = WidgetTheme::isDark(this) ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 40);
        handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(grey.name(QColor::HexArgb)));
        sheet_->setPanelColor(AppColors::surface(WidgetTheme::of(this)));
        update();
    };
    applyColors();
    new ThemeChangeWatcher(this, applyColors);
}

AttachOption* AttachmentMenu::option(const QString& label) const
{
    for (AttachOption* option : options_)
        if (option->text() == label)
            return option;
    return nullptr;
}

} // namespace zv
