#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace zv {

// The category chips of the personal room: "Tất cả", "Ảnh", "File", "Link", "Văn bản" (indices 0-4). A bar
// 44 px high with a bottom hairline; the selected chip is filled with the primary colour.
class VaultFilterBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 44;

    explicit VaultFilterBar(QWidget* parent = nullptr);

    int selected() const { return selected_; }
    void setSelected(int index);
    QPushButton* chip(int index) const { return chips_.value(index); }

signals:
    void selectedChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    int selected_ = 0;
    QList<QPushButton*> chips_;
};

} // namespace zv
