#pragma once

#include "core/updates/app_update_state.h"
#include "features/updates/app_update_prompt_texts.h"

#include "features/updates/rounded_frame.h"

class QLabel;
class QToolButton;

namespace zv {

class ClampedTextLabel;
class PromptButton;

// The dismissible card of an optional update: what is new, a download button and "later", which puts the
// build off.
class OptionalUpdateCard : public RoundedFrame
{
    Q_OBJECT
public:
    static constexpr int kCollapsedNoteLines = 4;
    static constexpr int kExpandedNoteLines = 24;

    explicit OptionalUpdateCard(QWidget* parent = nullptr);

    void setContent(const AppUpdateState& state, const AppUpdatePromptTexts& texts);
    void setNotesExpanded(bool expanded);
    bool notesExpanded() const { return notesExpanded_; }

    // Notes of 6 or more lines or more than 110 characters can be expanded.
    static bool notesNeedToggle(const QString& notes);

    QToolButton* closeButton() const { return close_; }
    PromptButton* laterButton() const { return later_; }
    PromptButton* downloadButton() const { return download_; }
    QLabel* toggleLink() const { return toggle_; }
    ClampedTextLabel* notes() const { return notes_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void applyRequested();
    void snoozeRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    QLabel* icon_;
    QLabel* title_;
    ChipLabel* chip_;
    QLabel* subtitle_;
    QToolButton* close_;
    RoundedFrame* notesBox_;
    QLabel* notesHeading_;
    ClampedTextLabel* notes_;
    QLabel* toggle_;
    QLabel* error_;
    PromptButton* later_;
    PromptButton* download_;
    bool notesExpanded_ = false;
};

} // namespace zv
