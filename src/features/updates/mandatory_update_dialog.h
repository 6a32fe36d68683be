#pragma once

#include "core/updates/app_update_state.h"
#include "features/updates/app_update_prompt_texts.h"

#include <QWidget>

class QLabel;
class QScrollArea;

namespace zv {

class PromptButton;
class RoundedFrame;

// The blocking prompt of a mandatory update: a dark layer over the whole window that takes every click and
// key, and in its middle a card that offers nothing but the download.
class MandatoryUpdateDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 420;
    static constexpr int kMaxNotesHeight = 180;

    explicit MandatoryUpdateDialog(QWidget* parent = nullptr);

    void setContent(const AppUpdateState& state, const AppUpdatePromptTexts& texts);

    RoundedFrame* card() const { return card_; }
    PromptButton* downloadButton() const { return download_; }

signals:
    void applyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeCard();
    void recolor();

    RoundedFrame* card_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
    RoundedFrame* notesBox_;
    QLabel* notesHeading_;
    QScrollArea* notesScroll_;
    QLabel* notes_;
    QLabel* error_;
    PromptButton* download_;
};

} // namespace zv
