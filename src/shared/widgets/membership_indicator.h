#pragma once

#include <QString>
#include <QWidget>

namespace zv {

enum class MembershipVisualState { banned, left, invited };

// A membership shown instead of a presence in member lists ("Đã bị chặn khỏi nhóm", "Đã rời khỏi nhóm",
// "Đã mời — chờ tham gia").
struct MembershipPresentation
{
    MembershipVisualState state = MembershipVisualState::left;
    QString label;

    friend bool operator==(const MembershipPresentation&, const MembershipPresentation&) = default;
};

// The membership label of a member list row, coloured by its state, one line with an ellipsis.
class MembershipIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit MembershipIndicator(MembershipPresentation presentation, QWidget* parent = nullptr);

    const MembershipPresentation& presentation() const { return presentation_; }
    QColor color() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    MembershipPresentation presentation_;
};

} // namespace zv
