#pragma once

#include <functional>

class QWidget;

namespace zv {

// The red snack bar of a failed invitation answer: "Không thể xử lý lời mời" with a "Đóng" action. It floats
// over the bottom of the window and hides by itself after the usual snack-bar time, action or not.
class ErrorSnackbar
{
public:
    static constexpr int kDisplayMs = 4000;

    ErrorSnackbar() = delete;

    // Replaces any invitation error snack bar shown in the window of `context`; `onClose` runs on "Đóng".
    static void show(QWidget* context, std::function<void()> onClose);

    // The snack bar shown, if any.
    static QWidget* current();
};

} // namespace zv
