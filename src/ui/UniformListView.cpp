/*
 * Lays out a list whose lines all share one height, so each line's place is its row times that
 * height less the scroll bar's value, and nothing is kept per line. lineHeight measures the first
 * row's delegate hint and keeps it in m_lineHeight until a font or style change clears it.
 * updateGeometries sizes the scroll bar from rows × height, and visualRect, indexAt, rowAt,
 * selection and painting all apply or invert that same mapping, with products taken in 64 bits so
 * lists taller than the int range still map exactly.
 */
#include "ui/UniformListView.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace shouju {

UniformListView::UniformListView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    // Lines span the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int UniformListView::lineHeight() const
{
    if (m_lineHeight > 0)
        return m_lineHeight;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first =
        model() && model()->rowCount(rootIndex()) > 0 ? model()->index(0, modelColumn(), rootIndex()) : QModelIndex();
    const int hinted = first.isValid() ? itemDelegateForIndex(first)->sizeHint(option, first).height() : 0;
    // The floor of 1 keeps every division by lineHeight away from zero; e.g. a hint of 20 px with
    // spacing 0 gives 20, while an empty model with a 17 px font gives 19.
    const int height = std::max({hinted, fontMetrics().height() + 2, 1}) + spacing();
    // Kept once a line told its height; until then the font's guess.
    if (first.isValid())
        m_lineHeight = height;
    return height;
}

int UniformListView::rows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UniformListView::rowAt(int y) const
{
    // E.g. y 45 at offset 1000 with 20 px lines is row 52; the result is clamped to the last row,
    // and is 0 for an empty model.
    const qint64 row = (qint64(y) + verticalOffset()) / lineHeight();
    return int(std::clamp<qint64>(row, 0, std::max(rows() - 1, 0)));
}

QRect UniformListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    // Exact however far off the view: a selection by Shift is made from these places.
    const qint64 top = qint64(index.row()) * lineHeight() - verticalOffset();
    // Clamped to half the int range so the rect's bottom still fits; row 200,000,000 at 20 px
    // would lie 4,000,000,000 px down.
    return QRect(0, int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2)), viewport()->width(), lineHeight());
}

QModelIndex UniformListView::indexAt(const QPoint& point) const
{
    if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = (qint64(point.y()) + verticalOffset()) / lineHeight();
    // Below the last line there is no index, unlike rowAt, which clamps.
    if (row >= rows())
        return {};
    return model()->index(int(row), modelColumn(), rootIndex());
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const qint64 top = qint64(index.row()) * lineHeight();
    const int height = viewport()->height();
    const int value = verticalScrollBar()->value();
    qint64 wanted = value;
    switch (hint) {
    case PositionAtTop:
        wanted = top;
        break;
    case PositionAtBottom:
        // E.g. row top 1000, 20 px lines, 300 px viewport: scroll to 720 so the line ends at the
        // bottom edge.
        wanted = top + lineHeight() - height;
        break;
    case PositionAtCenter:
        wanted = top - (height - lineHeight()) / 2;
        break;
    case EnsureVisible:
        // EnsureVisible moves only when the line is partly or wholly out of view, and then by the
        // least amount.
        if (top < value)
            wanted = top;
        else if (top + lineHeight() > value + height)
            wanted = top + lineHeight() - height;
        break;
    }
    // The target is clamped to the scroll bar's range, so the first and last lines cannot be
    // scrolled past.
    verticalScrollBar()->setValue(int(std::clamp<qint64>(wanted, 0, verticalScrollBar()->maximum())));
}

void UniformListView::doItemsLayout()
{
    // Nothing to lay out: a line's place is its row times the height.
    QAbstractItemView::doItemsLayout();
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    // With no current row, Up goes to row 0 and Down to row 0 too (−1 + 1).
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // A page is one line less than fits, at least 1: a 300 px viewport of 20 px lines moves 14
    // rows.
    const int page = std::max(1, viewport()->height() / lineHeight() - 1);
    int row = current;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current < 0 ? 0 : current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current < 0 ? page : current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    return model()->index(std::clamp(row, 0, count - 1), modelColumn(), rootIndex());
}

int UniformListView::horizontalOffset() const
{
    return 0;
}

int UniformListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel() || rows() == 0)
        return;
    const QRect r = rect.normalized();
    // rowAt clamps, so a rubber band reaching past either end selects up to the first or last
    // line.
    const int first = rowAt(r.top());
    const int last = rowAt(r.bottom());
    const QItemSelection selection(model()->index(first, modelColumn(), rootIndex()),
                                   model()->index(last, modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    // Only the rows on screen, plus one for a partly shown line, are turned into rectangles,
    // however large the selection.
    const int top = verticalOffset() / lineHeight();
    const int bottom = top + viewport()->height() / lineHeight() + 1;
    for (const QItemSelectionRange& range : selection) {
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last || range.parent() != rootIndex())
            continue;
        region += QRect(0, int(qint64(first) * lineHeight() - verticalOffset()), viewport()->width(),
                        (last - first + 1) * lineHeight());
    }
    return region;
}

void UniformListView::updateGeometries()
{
    // Not QListView's: its own walks every line to count the pages.
    QAbstractItemView::updateGeometries();
    const qint64 contents = qint64(rows()) * lineHeight();
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(lineHeight());
    verticalScrollBar()->setPageStep(height);
    // The maximum is content height less viewport height, at least 0 and at most INT_MAX.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(contents - height, 0, INT_MAX)));
    horizontalScrollBar()->setRange(0, 0);
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    // Moves the painted pixels; Qt then repaints only the exposed strip.
    viewport()->scroll(dx, dy);
}

void UniformListView::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int count = rows();
    const QRect area = event->rect();
    const int first = rowAt(area.top());
    // Only rows meeting the dirty rectangle are painted; the last is capped at the final row.
    const qint64 bottom = (qint64(area.bottom()) + verticalOffset()) / lineHeight();
    const int last = int(std::min<qint64>(bottom, count - 1));
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = first; row <= last && count > 0; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        QStyleOptionViewItem o = option;
        o.rect = visualRect(index);
        // Focus is drawn only on the current row and only while the view has focus.
        o.state &= ~QStyle::State_HasFocus;
        if (selectionModel() && selectionModel()->isSelected(index))
            o.state |= QStyle::State_Selected;
        if (focused && index == current)
            o.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, o, index);
    }
}

void UniformListView::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    // Page step and scroll range depend on the viewport's height.
    updateGeometries();
}

bool UniformListView::event(QEvent* event)
{
    // Clearing the cache makes the next lineHeight call measure again with the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_lineHeight = 0;
    return QListView::event(event);
}

} // namespace shouju
