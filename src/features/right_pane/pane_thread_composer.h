#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace zv {

class BusySpinner;
class ComposerTextField;
class PaneThreadComposerState;

// The reply box under the thread open in the right pane: the quote being answered, the image waiting to go with
// the reply, the attach and emoji buttons, a one-line field and the round send button (a spinner while a reply
// is sent). It draws the composer state and hands every action to it. Main thread only.
class PaneThreadComposer final : public QWidget
{
    Q_OBJECT

public:
    // The sixteen emoji of the emoji button, in order.
    static const QStringList& emojiChoices();

    // Picks an image; empty bytes when the user chose nothing. Throws with the reason when the file cannot be read.
    using PickImage = std::function<void(QWidget* parent, std::function<void(QByteArray bytes, QString name)> done)>;

    PaneThreadComposer(PaneThreadComposerState& state, QWidget* parent = nullptr);
    ~PaneThreadComposer() override;

    void setPickImage(PickImage pick) { pickImage_ = std::move(pick); }
    // Sends for the active thread (Enter, the send button and the field's submit all come here).
    void sendNow();
    void showEmojiPicker();
    void pickImage();

    ComposerTextField* field() const { return field_; }
    QAbstractButton* sendButton() const { return sendButton_; }
    QWidget* quoteBox() const { return quoteBox_; }
    QWidget* imageRow() const { return imageRow_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyTheme();

    PaneThreadComposerState& state_;
    PickImage pickImage_;
    QWidget* quoteBox_ = nullptr;
    QLabel* quoteTitle_ = nullptr;
    QLabel* quoteBody_ = nullptr;
    QWidget* imageRow_ = nullptr;
    QLabel* imagePreview_ = nullptr;
    ComposerTextField* field_ = nullptr;
    QAbstractButton* sendButton_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

} // namespace zv
