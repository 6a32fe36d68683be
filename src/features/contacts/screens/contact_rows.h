#pragma once

#include "core/matrix/presence/presence_presentation.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zv {

class ListAvatarPainter;

// What a row of the contact lists draws.
enum class ContactRowKind {
    tabHeader,    // bold title, "Tạo nhóm" on the groups tab, then the sort button
    sectionLabel, // a small heading inside a list
    person,       // avatar, name, status line, trailing buttons
    invite,       // an invitation: avatar, name, line, "Từ chối" and the accept button
    group,        // a group: avatar, name, member count, chevron
    status,       // a line of text, with a small spinner while something loads
    action,       // a tappable line with an icon ("Tìm trên máy chủ")
    retry,        // a message with a "Thử lại" button
    emptyCard,    // a centred icon, title and text, with an optional button
    spacer,       // empty space at the end of a list
};

// One row. Texts from other users are drawn as plain text.
struct ContactRow
{
    ContactRowKind kind = ContactRowKind::status;
    QString title;
    QString subtitle;
    QString userId;
    QString roomId;
    std::optional<QString> avatarUrl;
    // The presence dot and status line of a person; none draws no dot.
    std::optional<PresencePresentation> presence;
    // The status line is `subtitle` even when a presence is given (unavailable peers).
    bool fixedSubtitle = false;
    bool dimmed = false;
    bool selected = false;
    bool spinner = false;
    bool enabled = true;
    char16_t icon = 0;
    // Trailing text buttons, in order (invitations, retry, the empty card's button).
    QStringList buttons;
    // A trailing message button (tooltip "Nhắn tin").
    bool messageButton = false;
    // A trailing three-dot button after the message button.
    bool moreButton = false;
    // The status line's colour; the secondary text colour without one.
    std::optional<QColor> subtitleColour;
    // The row asks for the person's presence once it is painted on screen.
    bool reportsVisibility = false;
    bool unavailable = false;
    // The tint of a selected row, in percent of the primary colour.
    int selectedTint = 10;
};

// Where a tap landed in a row.
struct ContactRowHit
{
    enum class Part { row, avatar, button, message, more, sort, createGroup };
    Part part = Part::row;
    int button = -1;
};

class ContactRowsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setRows(QList<ContactRow> rows);
    const QList<ContactRow>& rows() const { return rows_; }
    const ContactRow& rowAt(int row) const { return rows_.at(row); }
    // Replaces the presence of every row of `userId` and repaints only those rows.
    void setPresence(const QString& userId, const std::optional<PresencePresentation>& presence);
    // The first row whose user or room id is `id`; -1 when none.
    int indexOf(const QString& id) const;

private:
    // The rows of each user, built on the first presence change after the rows changed (not on every filter or
    // sort, which replace the rows far more often than presence arrives for them).
    const QHash<QString, QList<int>>& rowsByUser() const;

    QList<ContactRow> rows_;
    mutable QHash<QString, QList<int>> rowsByUser_;
    mutable bool rowsByUserValid_ = false;
};

// A painted list of contact rows. Reports taps with the row and the part tapped, and, once per frame after a
// paint, the rows painted inside the visible part of the viewport that ask for their presence.
class ContactRowsView : public QListView
{
    Q_OBJECT

public:
    explicit ContactRowsView(ListAvatarPainter& avatars, QWidget* parent = nullptr);

    ContactRowsModel* rowsModel() const { return model_; }
    // Where a click at `pos` (viewport coordinates) lands; none outside every row.
    std::optional<std::pair<int, ContactRowHit>> hitAt(const QPoint& pos) const;
    // The rectangle of a part of a row in viewport coordinates (tests click it).
    QRect partRect(int row, ContactRowHit hit) const;
    // The time status lines are formatted against; the wall clock without one.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

    // Rows painted while the gate is closed (the page is not the one shown, or it is still changing) are not
    // reported; an open gate without one.
    void setReportGate(std::function<bool()> gate) { gate_ = std::move(gate); }

    static int heightOf(const ContactRow& row);

signals:
    void rowTapped(int row, zv::ContactRowHit hit);
    // After a frame: the rows that asked to report themselves and were painted where the user sees them.
    void rowsSeen(const QList<int>& rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void checkPainted();

    ContactRowsModel* model_;
    QList<int> painted_;
    bool checkScheduled_ = false;
    std::function<QDateTime()> clock_;
    std::function<bool()> gate_;
};

} // namespace zv
