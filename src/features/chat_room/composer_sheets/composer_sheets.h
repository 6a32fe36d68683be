#pragma once

#include "features/chat_room/composer_text/composer_formatting.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>

class QListView;
class QAbstractButton;

namespace zv {

class DraggableSheet;

// The emoji sheet: a 320 px modal bottom sheet with a title, a close button and the 109 emoji in a grid of 8
// columns. A tap on a cell (or Enter on the current one) hands its emoji to `onEmoji` and the sheet stays open, so
// several can be inserted in a row; the red heart is drawn as a filled red heart icon.
class EmojiSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 320;
    static constexpr int kColumns = 8;

    // Opens the sheet over the window of `page`.
    static EmojiSheet* show(QWidget* page, std::function<void(const QString& emoji)> onEmoji);

    DraggableSheet* sheet() const { return sheet_; }
    QListView* gridView() const { return grid_; }
    // Takes the cell of `index` as a tap does.
    void activate(int index);

private:
    EmojiSheet(DraggableSheet* sheet, std::function<void(const QString&)> onEmoji);

    DraggableSheet* sheet_;
    std::function<void(const QString&)> onEmoji_;
    QListView* grid_ = nullptr;
};

// The text formatting sheet: a title with its hint and the eight options as 104 px tiles that wrap. A tap closes
// the sheet, then hands the option to `onChoose` (which applies it to the composer as it was when the sheet
// opened).
class TextFormattingSheet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTileWidth = 104;

    static TextFormattingSheet* show(QWidget* page, std::function<void(const FormattingOption& option)> onChoose);

    DraggableSheet* sheet() const { return sheet_; }
    const QList<QAbstractButton*>& tiles() const { return tiles_; }

private:
    TextFormattingSheet(DraggableSheet* sheet, std::function<void(const FormattingOption&)> onChoose);

    DraggableSheet* sheet_;
    std::function<void(const FormattingOption&)> onChoose_;
    QList<QAbstractButton*> tiles_;
};

// The quick messages sheet: a title and the seven texts, one row each with a send icon. A tap closes the sheet,
// then hands the text to `onSend` (which sends it as a message of its own; the composer stays as it is).
class QuickMessagesSheet : public QWidget
{
    Q_OBJECT

public:
    // `savedTexts`: the user's own saved templates, listed after the fixed texts.
    static QuickMessagesSheet* show(QWidget* page, std::function<void(const QString& text)> onSend,
        const QStringList& savedTexts = {});

    DraggableSheet* sheet() const { return sheet_; }
    const QList<QAbstractButton*>& rows() const { return rows_; }

private:
    QuickMessagesSheet(DraggableSheet* sheet, std::function<void(const QString&)> onSend, const QStringList& savedTexts);

    DraggableSheet* sheet_;
    std::function<void(const QString&)> onSend_;
    QList<QAbstractButton*> rows_;
};

} // namespace zv
