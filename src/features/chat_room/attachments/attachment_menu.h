#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>

namespace zv {

class DraggableSheet;

// What the attachment menu's twelve entries run, row by row. An entry without its action is shown faded and does
// nothing (a feature this build does not carry).
struct AttachmentActions
{
    std::function<void()> camera;
    std::function<void()> library;
    std::function<void()> file;
    std::function<void()> video;
    std::function<void()> aiAssistant;
    std::function<void()> aiSummary;
    std::function<void()> aiTranslate;
    std::function<void()> voice;
    std::function<void()> poll;
    std::function<void()> task;
    std::function<void()> gallery;
    std::function<void()> location;
};

// One entry of the menu: a 56 px circle of its colour at 12 % opacity holding a 28 px icon in that colour, the
// label under it.
class AttachOption final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kCircle = 56;
    static constexpr int kIcon = 28;

    AttachOption(QColor color, char16_t glyph, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor color_;
    char16_t glyph_;
    bool hovered_ = false;
};

// The attachment menu: a modal bottom sheet with three rows of four entries. Every entry first closes the sheet,
// then runs its action.
class AttachmentMenu final : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        const char* key;
        QString label;
        char16_t glyph;
        QColor color;
        std::function<void()> AttachmentActions::*action;
    };
    static const std::array<Entry, 12>& entries();

    // Opens over the window of `page`.
    static AttachmentMenu* show(QWidget* page, AttachmentActions actions);

    DraggableSheet* sheet() const { return sheet_; }
    const QList<AttachOption*>& options() const { return options_; }
    // The entry of a label, null when none.
    AttachOption* option(const QString& label) const;

private:
    AttachmentMenu(DraggableSheet* sheet, AttachmentActions actions);

    DraggableSheet* sheet_;
    AttachmentActions actions_;
    QList<AttachOption*> options_;
};

} // namespace zv
