#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace zv {

class DraggableSheet;

// The screen-capture sheet: how to insert a screenshot, and one entry that closes the sheet and opens the
// multiple-image picker. It captures nothing itself.
class ScreenCaptureSheet final : public QWidget
{
    Q_OBJECT

public:
    static ScreenCaptureSheet* show(QWidget* page, std::function<void()> pickImages);

    DraggableSheet* sheet() const { return sheet_; }
    QAbstractButton* pickEntry() const { return pick_; }
    QAbstractButton* closeButton() const { return close_; }
    QLabel* tipLabel() const { return tip_; }

    static QString tipText();

private:
    ScreenCaptureSheet(DraggableSheet* sheet, std::function<void()> pickImages);
    void applyColors();

    DraggableSheet* sheet_;
    std::function<void()> pickImages_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QAbstractButton* pick_ = nullptr;
    QWidget* tipBox_ = nullptr;
    QLabel* tipIcon_ = nullptr;
    QLabel* tip_ = nullptr;
};

} // namespace zv
