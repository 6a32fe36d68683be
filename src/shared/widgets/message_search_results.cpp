#include "shared/widgets/message_search_results.h"

#include "core/matrix/providers/message_search_providers.h"
#include "core/theme/app_colors.h"
#include "core/time/relative_time.h"
#include "core/ui_logic/shared_component_colors.h"
#include "core/utils/message_search_text.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/theme_change_watcher.h"
#include "shared/widgets/vanu_button.h"
#include "shared/widgets/widget_theme.h"

#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kSidePadding = 16;
constexpr int kTopPadding = 10;
constexpr int kTitleHeight = 20;
constexpr int kSnippetLines = 2;

const QString kHint = u"Nhập ít nhất 2 ký tự để tìm tin nhắn"_s;
const QString kHeading = u"Tin nhắn"_s;
const QString kFailed = u"Không thể tìm tin nhắn. Vui lòng thử lại."_s;
const QString kRetry = u"Thử lại"_s;
const QString kNoHits = u"Không tìm thấy tin nhắn phù hợp"_s;
const QString kPartial = u"Kết quả có thể chưa đầy đủ: chỉ tìm trong dữ liệu trên thiết bị."_s;
const QString kOlder = u"Tìm tin cũ hơn"_s;

QString titleOf(const MessageSearchHit& hit, bool allRooms)
{
    if (allRooms)
        return hit.roomName + u" · "_s + hit.senderName;
    return hit.senderName;
}

// Line breaks and tabs as spaces: the snippet is laid out in at most two lines, and the offsets of the
// matches stay where they were.
QString flattened(QString text)
{
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

MessageSearchHitsModel::MessageSearchHitsModel(QObject* parent) : QAbstractListModel(parent) {}

void MessageSearchHitsModel::setHits(QList<MessageSearchHit> hits, std::optional<QString> query, bool allRooms)
{
    beginResetModel();
    hits_ = std::move(hits);
    query_ = std::move(query);
    allRooms_ = allRooms;
    snippets_.clear();
    snippets_.reserve(hits_.size());
    for (const MessageSearchHit& hit : hits_)
        snippets_.append(flattened(MessageSearchText::snippet(hit.body, query_)));
    endResetModel();
}

int MessageSearchHitsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(hits_.size());
}

QVariant MessageSearchHitsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= hits_.size())
        return {};
    const MessageSearchHit& hit = hits_.at(index.row());
    switch (role) {
    case KeyRole:
        return u"search-"_s + hit.roomId + u"-"_s + hit.eventId;
    case TitleRole:
        return titleOf(hit, allRooms_);
    case SnippetRole:
        return snippets_.at(index.row());
    case TimeRole:
        return hit.timestamp;
    case RoomIdRole:
        return hit.roomId;
    case EventIdRole:
        return hit.eventId;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return titleOf(hit, allRooms_) + u": "_s + snippets_.at(index.row());
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------------

MessageSearchHitDelegate::MessageSearchHitDelegate(std::function<qint64()> now, QObject* parent)
    : QStyledItemDelegate(parent), now_(std::move(now))
{
}

QSize MessageSearchHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void MessageSearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const auto theme = WidgetTheme::of(option.widget);
    const bool dark = WidgetTheme::isDark(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        QColor hover = AppColors::primaryOf(theme);
        hover.setAlpha(option.state & QStyle::State_Selected ? 36 : 20);
        painter->fillRect(option.rect, hover);
    }
    const QRect content = option.rect.adjusted(kSidePadding, kTopPadding, -kSidePadding, -kTopPadding);

    // Time at the right of the title line.
    const QFont timeFont = WidgetTheme::font(400, 12);
    const QString time = formatRelativeTime(index.data(MessageSearchHitsModel::TimeRole).toLongLong(), now_(),
                                            RelativeTimeStyle::viShort);
    const QFontMetrics timeMetrics(timeFont);
    const int timeWidth = timeMetrics.horizontalAdvance(time);
    painter->setFont(timeFont);
    painter->setPen(AppColors::textSecondary(theme));
    const QRect titleLine(content.left(), content.top(), content.width(), kTitleHeight);
    painter->drawText(titleLine, Qt::AlignRight | Qt::AlignVCenter, time);

    // Title, one line.
    const QFont titleFont = WidgetTheme::font(600, 14);
    painter->setFont(titleFont);
    painter->setPen(AppColors::textPrimary(theme));
    const QRect titleRect = titleLine.adjusted(0, 0, -(timeWidth + 12), 0);
    const QString title = QFontMetrics(titleFont).elidedText(
        index.data(MessageSearchHitsModel::TitleRole).toString(), Qt::ElideRight, titleRect.width());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);

    // Snippet, at most two lines, the matches in the search highlight.
    const auto* model = qobject_cast<const MessageSearchHitsModel*>(index.model());
    const QString snippet = index.data(MessageSearchHitsModel::SnippetRole).toString();
    const QFont snippetFont = WidgetTheme::font(400, 13);
    QTextCharFormat marked;
    marked.setFontWeight(QFont::Bold);
    marked.setForeground(component_colors::highlightText(dark));
    marked.setBackground(component_colors::highlightBackground(dark));
    QList<QTextLayout::FormatRange> formats;
    for (const SearchTextRange& range : MessageSearchText::ranges(snippet, model ? model->query() : std::nullopt))
        formats.append({range.start, range.end - range.start, marked});

    const QFontMetricsF snippetMetrics(snippetFont);
    const QString ellipsis = u"…"_s;
    const qreal width = content.width();
    const auto layOut = [&](QTextLayout& layout, qreal secondLineWidth) {
        layout.setFont(snippetFont);
        layout.setFormats(formats);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(textOption);
        layout.beginLayout();
        int lines = 0;
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lines == 1 ? secondLineWidth : width);
            line.setPosition(QPointF(0, y));
            y += line.height();
            if (++lines > kSnippetLines)
                break;
        }
        layout.endLayout();
        return lines;
    };
    QTextLayout layout(snippet);
    bool cut = layOut(layout, width) > kSnippetLines;
    std::unique_ptr<QTextLayout> shortened;
    if (cut) {
        shortened = std::make_unique<QTextLayout>(snippet);
        layOut(*shortened, width - snippetMetrics.horizontalAdvance(ellipsis) - 2);
    }
    QTextLayout& shown = shortened ? *shortened : layout;
    const QPointF origin(content.left(), titleLine.bottom() + 4);
    painter->setPen(AppColors::textSecondary(theme));
    for (int i = 0; i < std::min(shown.lineCount(), kSnippetLines); ++i)
        shown.lineAt(i).draw(painter, origin);
    if (cut && shown.lineCount() >= kSnippetLines) {
        const QTextLine second = shown.lineAt(kSnippetLines - 1);
        painter->setFont(snippetFont);
        painter->drawText(QPointF(origin.x() + second.naturalTextWidth() + 1,
                                  origin.y() + second.y() + second.ascent()),
                          ellipsis);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------------------------

MessageSearchResults::MessageSearchResults(platform::state::ProviderContainer& providers, Options options,
                                           QWidget* parent)
    : QWidget(parent), providers_(providers), options_(std::move(options))
{
    debounce_.setSingleShot(true);
    debounce_.setTimerType(Qt::PreciseTimer); // a coarse timer may end the pause early
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { search(generation_, false); });
    buildUi();
    watchService();
    schedule();
}

MessageSearchResults::~MessageSearchResults()
{
    releaseContinuation();
    ++generation_;
    debounce_.stop();
}

void MessageSearchResults::setQuery(const QString& query)
{
    if (query == options_.query)
        return;
    options_.query = query;
    schedule();
}

void MessageSearchResults::setRoomId(const std::optional<QString>& roomId)
{
    if (roomId == options_.roomId)
        return;
    options_.roomId = roomId;
    schedule();
}

void MessageSearchResults::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    hint_ = plainLabel(kHint, WidgetTheme::font(400, 14), this);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setContentsMargins(24, 24, 24, 24);
    column->addWidget(hint_, 1);

    results_ = new QWidget(this);
    auto* list = new QVBoxLayout(results_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    column->addWidget(results_, 1);

    heading_ = plainLabel(kHeading, WidgetTheme::font(700, 15), results_);
    heading_->setContentsMargins(kSidePadding, 12, kSidePadding, 6);
    list->addWidget(heading_);

    progress_ = new QProgressBar(results_);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    progress_->setAccessibleName(u"Đang tìm"_s);
    list->addWidget(progress_);

    failure_ = new QWidget(results_);
    auto* failureColumn = new QVBoxLayout(failure_);
    failureColumn->setContentsMargins(kSidePadding, 16, kSidePadding, 8);
    failureColumn->setSpacing(8);
    failureText_ = plainLabel(kFailed, WidgetTheme::font(400, 14), failure_);
    failureText_->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(failureText_);
    auto* retry = new VanuButton(kRetry, [this] { search(generation_, searched_ && !exhausted_); },
                                 VanuButtonVariant::outline);
    retry->setFixedWidth(retry->sizeHint().width() + 32);
    retry_ = retry;
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    list->addWidget(failure_);

    empty_ = plainLabel(kNoHits, WidgetTheme::font(400, 14), results_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(kSidePadding, 24, kSidePadding, 24);
    list->addWidget(empty_);

    model_ = new MessageSearchHitsModel(this);
    list_ = new QListView(results_);
    list_->setObjectName(u"message_search_hits"_s);
    list_->setModel(model_);
    list_->setItemDelegate(new MessageSearchHitDelegate([] { return QDateTime::currentMSecsSinceEpoch(); }, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    if (options_.growWithContent) {
        list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    connect(list_, &QListView::clicked, this, &MessageSearchResults::select);
    connect(list_, &QListView::activated, this, &MessageSearchResults::select);
    list->addWidget(list_, options_.growWithContent ? 0 : 1);

    partialNote_ = plainLabel(kPartial, WidgetTheme::font(400, 12), results_);
    partialNote_->setContentsMargins(kSidePadding, 8, kSidePadding, 8);
    list->addWidget(partialNote_);

    auto* older = new VanuButton(kOlder, [this] { search(generation_, true); }, VanuButtonVariant::text);
    older_ = older;
    list->addWidget(older);
    // Takes the free height only while the list does not: the states without hits stay at the top.
    list->addStretch(0);
    applyColors();
    // The labels pin their colours: they are redone once the whole application wears a new theme (a palette
    // change reaching this widget may come before the theme it reads has changed).
    new ThemeChangeWatcher(this, [this] { applyColors(); });
}

void MessageSearchResults::applyColors()
{
    const auto theme = WidgetTheme::of(this);
    for (QLabel* label : {hint_, failureText_, empty_, partialNote_})
        setTextColor(label, AppColors::textSecondary(theme));
    setTextColor(heading_, AppColors::textPrimary(theme));
}

void MessageSearchResults::watchService()
{
    auto watched = std::make_shared<std::shared_ptr<MessageSearchService>>(
        providers_.read(messageSearchServiceProvider));
    providers_.listen(messageSearchServiceProvider, this, [this, watched] {
        std::shared_ptr<MessageSearchService> current = providers_.read(messageSearchServiceProvider);
        if (current == *watched)
            return;
        *watched = current;
        if (current != service_)
            schedule();
    });
}

void MessageSearchResults::releaseContinuation()
{
    if (service_ && continuation_)
        service_->releaseContinuation(continuation_);
}

void MessageSearchResults::schedule()
{
    releaseContinuation();
    debounce_.stop();
    ++generation_;
    model_->setHits({}, MessageSearchService::normalizeQuery(options_.query), !options_.roomId.has_value());
    searched_ = false;
    failed_ = false;
    partial_ = false;
    exhausted_ = true;
    nextToken_.reset();
    continuation_.reset();
    loading_ = MessageSearchService::normalizeQuery(options_.query).has_value();
    if (loading_)
        debounce_.start();
    refresh();
}

QCoro::Task<void> MessageSearchResults::search(quint64 generation, bool older)
{
    QPointer<MessageSearchResults> self(this);
    std::shared_ptr<MessageSearchService> service = providers_.read(messageSearchServiceProvider);
    if (!service) {
        if (generation_ == generation) {
            loading_ = false;
            failed_ = true;
            refresh();
        }
        co_return;
    }
    service_ = service;
    // A retry after a failure runs as visibly as a first search, and its success clears the failure.
    loading_ = true;
    failed_ = false;
    refresh();
    const QString query = options_.query;
    const std::optional<QString> roomId = options_.roomId;
    const bool allRooms = !roomId.has_value();
    emit searchStarted(query, older);
    const MessageSearchService::CancellationTest isCancelled = [self, generation] {
        return !self || self->generation_ != generation;
    };
    try {
        QList<MessageSearchHit> hits;
        if (allRooms) {
            const int limit = options_.limit;
            MessageSearchResult result = co_await service->searchAllRooms(isCancelled, limit, query);
            if (!self || generation_ != generation || result.cancelled)
                co_return;
            partial_ = result.partial;
            hits = std::move(result.hits);
        } else {
            std::shared_ptr<MessageSearchContinuation> continuation;
            std::optional<QString> from;
            if (older) {
                continuation = continuation_;
                from = nextToken_;
            }
            const std::optional<QString> askedWith = nextToken_;
            MessageSearchPage page = co_await service->searchRoom(*roomId, query, continuation, from, isCancelled);
            if (!self || generation_ != generation || page.cancelled)
                co_return;
            const bool sameToken = older && page.nextToken == askedWith;
            exhausted_ = page.done || !page.nextToken.has_value() || sameToken;
            nextToken_ = page.nextToken;
            continuation_ = page.continuation;
            hits = std::move(page.hits);
        }
        std::stable_sort(hits.begin(), hits.end(), [](const MessageSearchHit& a, const MessageSearchHit& b) {
            return a.timestamp > b.timestamp;
        });
        model_->setHits(std::move(hits), MessageSearchService::normalizeQuery(query), allRooms);
        loading_ = false;
        searched_ = true;
        refresh();
    } catch (const std::exception& failure) {
        if (!self || generation_ != generation)
            co_return;
        qWarning().noquote() << u"MSG-SEARCH: search failed: %1"_s.arg(QString::fromUtf8(failure.what()));
        loading_ = false;
        failed_ = true;
        refresh();
    }
}

void MessageSearchResults::refresh()
{
    const bool typed = MessageSearchService::normalizeQuery(options_.query).has_value();
    const bool allRooms = !options_.roomId.has_value();
    hint_->setVisible(!typed);
    results_->setVisible(typed);
    heading_->setVisible(allRooms);
    progress_->setVisible(loading_);
    failure_->setVisible(failed_);
    empty_->setVisible(searched_ && !loading_ && !failed_ && model_->rowCount() == 0);
    list_->setVisible(model_->rowCount() > 0);
    partialNote_->setVisible(partial_);
    older_->setVisible(!allRooms && searched_ && !exhausted_);
    older_->setEnabled(!loading_);
    fitListToRows();
    emit stateChanged();
}

void MessageSearchResults::fitListToRows()
{
    if (!options_.growWithContent)
        return;
    list_->setFixedHeight(model_->rowCount() * MessageSearchHitDelegate::kRowHeight + 2 * list_->frameWidth());
}

void MessageSearchResults::select(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= model_->hits().size() || !options_.onSelect)
        return;
    const MessageSearchHit hit = model_->hits().at(index.row());
    options_.onSelect(hit);
}

} // namespace zv
