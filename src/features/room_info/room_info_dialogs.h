#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zv {

// The look the room information's dialogs share: rounded corners, dark slate in a dark theme and white
// otherwise, a title row with an icon, and a "Hủy" button that only closes the dialog. They open over the
// dimmed window (a click beside them dismisses them) and are deleted once closed.
class RoomInfoDialog : public QDialog
{
    Q_OBJECT

public:
    RoomInfoDialog(const QString& iconLigature, const QColor& iconColor, const QString& title, QWidget* parent);

    QString titleText() const { return title_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The confirm button, when the dialog has one.
    QPushButton* confirmButton() const { return confirm_; }
    // The title in `color` instead of the text colour (the ban dialog's red).
    void setTitleColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    QVBoxLayout* body() const { return body_; }
    // Adds "Hủy" and the confirm button in `color` (the theme's primary colour when none is given).
    QPushButton* addButtons(const QString& confirmText, const QColor& color);

private:
    QString title_;
    QLabel* titleLabel_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// A question with a confirm button; `onConfirm` runs after the dialog closed.
class RoomConfirmDialog : public RoomInfoDialog
{
    Q_OBJECT

public:
    RoomConfirmDialog(const QString& iconLigature, const QColor& iconColor, const QString& title,
        const QString& message, const QString& confirmText, const QColor& confirmColor, std::function<void()> onConfirm,
        QWidget* parent);

    QString messageText() const { return message_; }

private:
    QString message_;
};

// One text to edit: the room's name (one line, never empty) or its topic (up to three lines, may be emptied).
// "Lưu thay đổi" hands the trimmed text to `onSave` after the dialog closed; a name left blank keeps the
// dialog open and saves nothing.
class RoomTextEditDialog : public RoomInfoDialog
{
    Q_OBJECT

public:
    enum class Field { name, topic };

    RoomTextEditDialog(Field field, const QString& current, std::function<void(const QString&)> onSave, QWidget* parent);

    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* textEdit() const { return text_; }
    QString editedText() const;

private:
    void save();

    Field field_;
    std::function<void(const QString&)> onSave_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

// The room's notification level: "Bật thông báo", "Chỉ thông báo khi được nhắc", "Tắt đến khi bật lại", then
// "Cài đặt phòng & Âm báo riêng...". The current level is not marked; choosing an entry closes the dialog
// first. `onLevel` gets 0, 1 or 2 in that order; `onSettings` the last entry.
class RoomNotificationDialog : public RoomInfoDialog
{
    Q_OBJECT

public:
    RoomNotificationDialog(std::function<void(int level)> onLevel, std::function<void()> onSettings, QWidget* parent);

    // The entries' buttons, in order.
    QList<QPushButton*> entries() const { return entries_; }

private:
    QList<QPushButton*> entries_;
};

// Opens `dialog` centred over its parent's dimmed window (the caller keeps going; the dialog deletes itself when
// closed).
void openRoomInfoDialog(QDialog* dialog);

} // namespace zv
