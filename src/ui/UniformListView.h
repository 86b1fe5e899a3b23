#pragma once

#include <QListView>

namespace shouju {

// A list of lines of one height, for lists of millions: where a line is, is
// worked out from its row, so the view keeps nothing per line (QListView's own
// layout keeps two numbers per line and copies them as the scroll bar is set).
// Scrolled by pixels; selection, keys, clicks and painting as QListView's.
class UniformListView : public QListView
{
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int lineHeight() const;
    int rows() const;
    int rowAt(int y) const; // viewport y to row, clamped to the lines
    mutable int m_lineHeight = 0;
};

} // namespace shouju
