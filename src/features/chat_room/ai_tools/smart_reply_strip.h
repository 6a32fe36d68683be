#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace zv {

class BusySpinner;
class GlyphButton;
class SmartReplyNotifier;

// The composer's suggestion strip, drawn from the room's reply suggestions: while they load, a 36 px row with a
// spinner and "Vanu AI đang tạo câu trả lời thông minh..."; after a failure, the error (two lines at most) and
// "Đóng"; with suggestions, a 36 px row of chips that scrolls sideways and "Đóng gợi ý"; otherwise nothing (the
// strip hides). A chip replaces the composer text with its suggestion (nothing is sent), gives the composer the
// focus and clears the suggestions.
class SmartReplyStrip : public QWidget
{
    Q_OBJECT

public:
    enum class Look { hidden, loading, error, chips };

    // `takeSuggestion` replaces the composer text and focuses it.
    SmartReplyStrip(std::function<void(const QString&)> takeSuggestion, QWidget* parent = nullptr);

    // Follows another room's suggestions (none: the strip hides).
    void setNotifier(SmartReplyNotifier* notifier);

    Look look() const { return look_; }
    QList<QAbstractButton*> chips() const;
    QAbstractButton* closeButton() const;
    QString errorText() const;

private:
    void redraw();
    void applyColors();

    std::function<void(const QString&)> takeSuggestion_;
    QPointer<SmartReplyNotifier> notifier_;
    QMetaObject::Connection follow_;
    Look look_ = Look::hidden;

    QWidget* loadingRow_ = nullptr;
    QLabel* loadingText_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    GlyphButton* errorClose_ = nullptr;
    QWidget* chipsRow_ = nullptr;
    QScrollArea* chipsScroll_ = nullptr;
    QWidget* chipsHolder_ = nullptr;
    QHBoxLayout* chipsLayout_ = nullptr;
    GlyphButton* chipsClose_ = nullptr;
};

} // namespace zv
