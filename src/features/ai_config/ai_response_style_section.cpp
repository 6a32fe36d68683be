#include "features/ai_config/ai_response_style_section.h"

#include "core/theme/app_typography.h"
#include "features/ai_config/ai_config_style.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/widget_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr AITone kTones[] = {AITone::autoTone, AITone::friendly, AITone::professional, AITone::formal,
                             AITone::casual};
constexpr AILength kLengths[] = {AILength::autoLength, AILength::shortLength, AILength::medium,
                                 AILength::detailed};

QPushButton* chip(const QString& label, const QString& key, QWidget* parent)
{
    QPushButton* button = aiChip(label, parent);
    button->setObjectName(key);
    return button;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    return aiLabel(text, AppTypography::labelLarge().toFont(WidgetTheme::textScaler()), u"label"_s, parent);
}

} // namespace

AIResponseStyleSection::AIResponseStyleSection(AIResponseStyle style, std::function<void(AIResponseStyle)> onChanged,
                                               QWidget* parent)
    : QWidget(parent)
    , style_(style)
    , onChanged_(std::move(onChanged))
{
    setObjectName(u"ai_response_style_section"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(heading(u"Giọng điệu mặc định"_s, this));
    auto* toneRow = new QWidget(this);
    auto* toneFlow = new FlowLayout(toneRow, 8, 6);
    for (const AITone tone : kTones) {
        QPushButton* button = chip(toneLabel(tone), u"ai-tone-"_s + toString(tone), toneRow);
        connect(button, &QPushButton::clicked, this, [this, tone] {
            // The chip shows the owner's style until the owner gives back the new one.
            showStyle();
            if (onChanged_)
                onChanged_(style_.copyWith(tone));
        });
        toneFlow->addWidget(button);
        tones_.push_back(button);
    }
    column->addWidget(toneRow);

    column->addSpacing(4);
    column->addWidget(heading(u"Độ dài trả lời mặc định"_s, this));
    auto* lengthRow = new QWidget(this);
    auto* lengthFlow = new FlowLayout(lengthRow, 8, 6);
    for (const AILength length : kLengths) {
        QPushButton* button = chip(lengthLabel(length), u"ai-length-"_s + toString(length), lengthRow);
        connect(button, &QPushButton::clicked, this, [this, length] {
            showStyle();
            if (onChanged_)
                onChanged_(style_.copyWith(std::nullopt, length));
        });
        lengthFlow->addWidget(button);
        lengths_.push_back(button);
    }
    column->addWidget(lengthRow);

    QLabel* note = aiLabel(u"Áp dụng cho mọi chức năng AI văn bản (Trợ lý, Soạn thảo, công cụ trong chat) khi bạn "
                           u"không yêu cầu cụ thể khác."_s,
                           AppTypography::bodySmall().toFont(WidgetTheme::textScaler()), u"secondary"_s, this);
    note->setObjectName(u"ai_response_style_note"_s);
    column->addWidget(note);
    showStyle();
}

void AIResponseStyleSection::setStyle(const AIResponseStyle& style)
{
    style_ = style;
    showStyle();
}

QPushButton* AIResponseStyleSection::toneChip(AITone tone) const
{
    return tones_[static_cast<std::size_t>(tone)];
}

QPushButton* AIResponseStyleSection::lengthChip(AILength length) const
{
    return lengths_[static_cast<std::size_t>(length)];
}

QString AIResponseStyleSection::toneLabel(AITone tone)
{
    switch (tone) {
    case AITone::autoTone:
        return u"Tự nhiên"_s;
    case AITone::friendly:
        return u"Thân thiện"_s;
    case AITone::professional:
        return u"Chuyên nghiệp"_s;
    case AITone::formal:
        return u"Trang trọng"_s;
    case AITone::casual:
        return u"Thoải mái"_s;
    }
    return {};
}

QString AIResponseStyleSection::lengthLabel(AILength length)
{
    switch (length) {
    case AILength::autoLength:
        return u"Tự động"_s;
    case AILength::shortLength:
        return u"Ngắn gọn"_s;
    case AILength::medium:
        return u"Vừa phải"_s;
    case AILength::detailed:
        return u"Chi tiết"_s;
    }
    return {};
}

void AIResponseStyleSection::showStyle()
{
    for (std::size_t i = 0; i < tones_.size(); ++i)
        tones_[i]->setChecked(kTones[i] == style_.tone);
    for (std::size_t i = 0; i < lengths_.size(); ++i)
        lengths_[i]->setChecked(kLengths[i] == style_.length);
}

} // namespace zv
