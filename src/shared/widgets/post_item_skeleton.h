#pragma once

#include <QWidget>

namespace zv {

// The placeholder of a social post while the feed loads: an author row, two text lines, a picture and a row
// of four actions, all as static placeholder shapes. The second text line is 70 % of the window's width.
class PostItemSkeleton : public QWidget
{
    Q_OBJECT

public:
    explicit PostItemSkeleton(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* shortLine_ = nullptr;
};

} // namespace zv
