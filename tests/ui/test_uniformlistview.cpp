// The list view of lines of one height, on ten million lines it never lays out.
#include "ui/UniformListView.h"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace shouju;

namespace {

class ManyLines : public QAbstractListModel
{
public:
    int count = 10'000'000;
    void setCount(int n)
    {
        beginResetModel();
        count = n;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("第 %1 行").arg(index.row() + 1)) : QVariant();
    }
};

} // namespace

class TestUniformListView : public QObject
{
    Q_OBJECT

private slots:
    void keysClicksAndSelectionOnTenMillionLines()
    {
        ManyLines model;
        UniformListView view;
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.currentIndex().row(), model.count - 1);
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        // The last line is where the view says it is, and a click there finds it.
        const QRect last = view.visualRect(view.currentIndex());
        QVERIFY(view.viewport()->rect().contains(last));
        QCOMPARE(view.indexAt(last.center()).row(), model.count - 1);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
        // Shift with the arrow and the page keys selects the lines between.
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), 3);
        // Shift with End from the first line: every line, however far.
        QTest::keyClick(&view, Qt::Key_Home);
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        const QItemSelection all = view.selectionModel()->selection();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.front().top(), 0);
        QCOMPARE(all.front().bottom(), model.count - 1);
        QTest::keyClick(&view, Qt::Key_Home);
        QTest::keyClick(&view, Qt::Key_PageDown);
        QVERIFY(view.currentIndex().row() > 3);
        QVERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
        // A double-click on a line is that line's.
        QSignalSpy opened(&view, &QAbstractItemView::doubleClicked);
        const QModelIndex target = view.indexAt(QPoint(10, view.visualRect(view.currentIndex()).center().y()));
        // As a mouse does it: a click, then the second press that makes it a double one.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(target).center());
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(target).center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.front().front().value<QModelIndex>(), target);
        // Fewer lines: the scroll range follows.
        model.setCount(3);
        QCoreApplication::processEvents();
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        QVERIFY(!view.indexAt(QPoint(10, view.viewport()->height() - 2)).isValid());
    }
};

QTEST_MAIN(TestUniformListView)
#include "test_uniformlistview.moc"
