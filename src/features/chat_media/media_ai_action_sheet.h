#pragma once

#include "features/chat_media/media_ai_action.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace zv {

class DraggableSheet;

// One action of the sheet: its icon on a tint of the primary colour, its title and subtitle.
class MediaAiActionTile : public QAbstractButton
{
    Q_OBJECT

public:
    MediaAiActionTile(MediaAiAction action, QWidget* parent = nullptr);
    MediaAiAction action() const { return action_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MediaAiAction action_;
    bool hovered_ = false;
};

// "Hỏi AI về tệp này": a bottom sheet naming the file and offering the four actions for any kind of file. A tap
// on a tile closes it with that action; a tap outside, Escape or a drag down closes it with none.
class MediaAiActionSheet
{
public:
    // Opens the sheet over the window of `context` and reports the choice through `chosen` when it closes.
    static DraggableSheet* open(QWidget* context, const QString& fileName, std::optional<MediaAiAction>* chosen);
    // Opens the sheet and answers the chosen action, or none.
    static QCoro::Task<std::optional<MediaAiAction>> show(QWidget* context, QString fileName);
};

} // namespace zv
