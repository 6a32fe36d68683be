#pragma once

#include <QLayout>
#include <QList>

namespace zv::onboarding {

// Lays its items out in lines, wrapping when a line is full, each line centred.
class CenteredFlowLayout : public QLayout
{
public:
    CenteredFlowLayout(QWidget* parent, int spacing, int runSpacing);
    ~CenteredFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Removes and deletes every item and its widget.
    void clear();

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
};

} // namespace zv::onboarding
