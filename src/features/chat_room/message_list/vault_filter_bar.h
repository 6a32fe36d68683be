#pragma once

#include "core/theme/app_theme.h"

#include <QWidget>

#include <vector>

class QAbstractButton;

namespace zv {

// The category bar of the personal cloud room: "Tất cả", "Ảnh", "File", "Link", "Văn bản" as chips in a 44 px
// bar with a hairline below. The selected chip is filled with the primary colour; a tap selects another.
class VaultFilterBar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    explicit VaultFilterBar(QWidget* parent = nullptr);

    int selected() const { return selected_; }
    void setSelected(int index);
    QAbstractButton* chip(int index) const;

signals:
    // A chip was tapped; the list shows that category.
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyTheme();

    std::vector<QAbstractButton*> chips_;
    int selected_ = 0;
    AppThemeData theme_ = AppTheme::light();
};

} // namespace zv
