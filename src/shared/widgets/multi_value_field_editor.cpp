#include "shared/widgets/multi_value_field_editor.h"

#include "core/theme/app_colors.h"
#include "core/utils/contact_interaction_utils.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

MultiValueInputGroup::MultiValueInputGroup(const QStringList& initialValues, bool isAddress, bool isPhone,
                                           QObject* parent)
    : QObject(parent), rows_(initialValues), isAddress_(isAddress), isPhone_(isPhone)
{
    if (rows_.isEmpty())
        rows_.append(QString());
}

QString MultiValueInputGroup::rowText(int index) const
{
    return index >= 0 && index < rows_.size() ? rows_.at(index) : QString();
}

void MultiValueInputGroup::setRowText(int index, const QString& text)
{
    if (index >= 0 && index < rows_.size())
        rows_[index] = text;
}

QString MultiValueInputGroup::joinedValue() const
{
    QList<std::optional<QString>> values;
    for (const QString& row : rows_) {
        const QString trimmed = row.trimmed();
        if (!trimmed.isEmpty())
            values.append(trimmed);
    }
    if (isAddress_)
        return ContactInteractionUtils::mergeMultiAddresses(values);
    if (isPhone_)
        return ContactInteractionUtils::mergeMultiPhones(values);
    return ContactInteractionUtils::mergeMultiEmails(values);
}

bool MultiValueInputGroup::hasAnyNonEmpty() const
{
    for (const QString& row : rows_) {
        if (!row.trimmed().isEmpty())
            return true;
    }
    return false;
}

void MultiValueInputGroup::populateIfEmpty(const std::optional<QString>& stored)
{
    if (!stored || stored->trimmed().isEmpty() || hasAnyNonEmpty())
        return;
    const QStringList values = isAddress_ ? ContactInteractionUtils::parseMultiAddresses(stored)
                                          : ContactInteractionUtils::parseMultiValues(stored);
    if (values.isEmpty())
        return;
    rows_ = values;
    emit rowsChanged();
}

void MultiValueInputGroup::addRow()
{
    rows_.append(QString());
    emit rowsChanged();
}

void MultiValueInputGroup::removeRowAt(int index)
{
    if (index < 0 || index >= rows_.size())
        return;
    if (rows_.size() == 1)
        rows_[0].clear();
    else
        rows_.removeAt(index);
    emit rowsChanged();
}

void MultiValueInputGroup::dispose()
{
    rows_ = {QString()};
    emit rowsChanged();
}

MultiValueFieldEditor::MultiValueFieldEditor(MultiValueInputGroup* group, Options options, QWidget* parent)
    : QWidget(parent), group_(group), options_(std::move(options))
{
    setObjectName(u"multi_value_editor"_s);
    const AppThemeData theme = WidgetTheme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (!options_.iconLigature.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(glyphIcon(options_.iconLigature, options_.color, 18).pixmap(18, 18));
        header->addWidget(icon);
    }
    header->addWidget(WidgetTheme::plainLabel(options_.title, 700, 14, AppColors::textPrimary(theme), this), 1);
    auto* add = new QToolButton(this);
    add->setObjectName(u"multi_value_add"_s);
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setIcon(glyphIcon(u"add"_s, options_.color, 16));
    add->setText(options_.addLabel);
    add->setStyleSheet(u"QToolButton { color: %1; font-weight: 600; padding: 2px 6px; }"_s.arg(options_.color.name()));
    header->addWidget(add);
    column->addLayout(header);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    column->addLayout(rows_);
    if (!options_.footnote.isEmpty()) {
        auto* note = WidgetTheme::plainLabel(options_.footnote, 400, 11, AppColors::textSecondary(theme), this);
        note->setObjectName(u"multi_value_footnote"_s);
        note->setWordWrap(true);
        column->addWidget(note);
    }

    connect(add, &QToolButton::clicked, this, [this] {
        group_->addRow();
        if (options_.onChanged)
            options_.onChanged();
    });
    connect(group_, &MultiValueInputGroup::rowsChanged, this, &MultiValueFieldEditor::rebuildRows);
    rebuildRows();
}

void MultiValueFieldEditor::rebuildRows()
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // A row may be the sender of the click that rebuilt the rows: it leaves the editor now, goes later.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const AppThemeData theme = WidgetTheme::of(this);
    const int count = group_->rowCount();
    const QString fieldStyle = u"border: 1px solid %1; border-radius: 10px; padding: 6px 8px; background: %2; color: %3;"_s.arg(
        AppColors::border(theme).name(), AppColors::surface(theme).name(), AppColors::textPrimary(theme).name());
    for (int index = 0; index < count; ++index) {
        auto* row = new QWidget(this);
        row->setObjectName(u"multi_value_row"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* field = new QVBoxLayout;
        field->setSpacing(2);
        const QString label = count == 1 ? options_.label : options_.label + u" "_s + QString::number(index + 1);
        auto* caption = WidgetTheme::plainLabel(label, 500, 12, AppColors::textSecondary(theme), row);
        caption->setObjectName(u"multi_value_label"_s);
        field->addWidget(caption);
        QWidget* input = nullptr;
        if (options_.maxLines <= 1) {
            auto* edit = new QLineEdit(row);
            edit->setText(group_->rowText(index));
            edit->setPlaceholderText(options_.hint);
            if (!options_.iconLigature.isEmpty())
                edit->addAction(glyphIcon(options_.iconLigature, AppColors::textSecondary(theme), 16),
                                QLineEdit::LeadingPosition);
            if (options_.keyboardType)
                edit->setInputMethodHints(*options_.keyboardType);
            edit->setStyleSheet(u"QLineEdit { "_s + fieldStyle + u" }"_s);
            connect(edit, &QLineEdit::textEdited, this, [group = QPointer(group_), index](const QString& text) {
                if (group)
                    group->setRowText(index, text);
            });
            input = edit;
        } else {
            auto* edit = new QPlainTextEdit(row);
            edit->setPlainText(group_->rowText(index));
            edit->setPlaceholderText(options_.hint);
            edit->setInputMethodHints(options_.keyboardType.value_or(Qt::ImhMultiLine));
            edit->setFixedHeight(edit->fontMetrics().lineSpacing() * options_.maxLines + 20);
            edit->setStyleSheet(u"QPlainTextEdit { "_s + fieldStyle + u" }"_s);
            connect(edit, &QPlainTextEdit::textChanged, this, [group = QPointer(group_), edit, index] {
                if (group)
                    group->setRowText(index, edit->toPlainText());
            });
            input = edit;
        }
        input->setObjectName(u"multi_value_input"_s);
        field->addWidget(input);
        line->addLayout(field, 1);
        if (count >= 2) {
            auto* remove = new GlyphButton(0xe5cd, u"Xoá mục này"_s, row, 18, 30);
            remove->setObjectName(u"multi_value_remove"_s);
            remove->setTone(GlyphButton::Tone::secondaryText);
            connect(remove, &QAbstractButton::clicked, this, [this, index] {
                group_->removeRowAt(index);
                if (options_.onChanged)
                    options_.onChanged();
            });
            line->addWidget(remove, 0, Qt::AlignBottom);
        }
        rows_->addWidget(row);
    }
}

} // namespace zv
