#pragma once

#include "core/ai/ai_response_style.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

namespace zv {

// The default answer style of the text AI features: a row of tone chips and a row of length chips. It keeps no
// style of its own: it shows the one it is given and reports each tap to its owner, which stores the new style
// and gives it back through setStyle(). Exactly one chip of each row is selected.
class AIResponseStyleSection : public QWidget
{
    Q_OBJECT

public:
    AIResponseStyleSection(AIResponseStyle style, std::function<void(AIResponseStyle)> onChanged,
                           QWidget* parent = nullptr);

    const AIResponseStyle& style() const { return style_; }
    void setStyle(const AIResponseStyle& style);

    // The chip of a tone or a length ("ai-tone-friendly", "ai-length-detailed" are their object names).
    QPushButton* toneChip(AITone tone) const;
    QPushButton* lengthChip(AILength length) const;

    static QString toneLabel(AITone tone);
    static QString lengthLabel(AILength length);

private:
    void showStyle();

    AIResponseStyle style_;
    std::function<void(AIResponseStyle)> onChanged_;
    std::vector<QPushButton*> tones_;
    std::vector<QPushButton*> lengths_;
};

} // namespace zv
