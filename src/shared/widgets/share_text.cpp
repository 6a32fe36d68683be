#include "shared/widgets/share_text.h"

#include "shared/widgets/snack_bar_overlay.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace zv {

void shareTextThroughClipboard(QWidget* context, const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (context)
        SnackBarOverlay::show(context,
                              u"📋 Đã sao chép nội dung vào bộ nhớ tạm — dán (Ctrl+V) để chia sẻ ra ứng dụng khác."_s,
                              3000);
}

} // namespace zv
