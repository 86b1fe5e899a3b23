/*
 * Helpers shared by the screens: placing and showing windows, saying where a file was saved,
 * closing on Escape, and building and filling common widgets. showScreen shows a window, then fits
 * it into its screen's available area with fitOnScreen, raises it and gives the keyboard to one of
 * its fields. fillTable fills a table with ValueItem cells, so that amount columns and the date
 * column sort by a qint64 stored under Qt::UserRole rather than by their text.
 */
#include "ui/ScreenHelpers.h"

#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/text/DateText.h"
#include "core/text/Money.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QUrl>
#include <QShortcut>
#include <QTableWidget>

#include <QComboBox>
#include <QDateEdit>
#include <QWidget>

namespace shouju {

void fitOnScreen(QWidget* window)
{
    // Only top-level windows are placed; null and child widgets return at once.
    if (!window || !window->isWindow())
        return;
    // A window with no screen yet is fitted to the primary screen.
    const QScreen* where = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    QRect frame = window->frameGeometry();
    if (area.contains(frame))
        return;
    // A window taller or wider than the screen is made to fit where it may be; the frame's edges are kept.
    const QSize edges = frame.size() - window->size();
    const QSize room = area.size() - edges;
    // Windows with equal minimum and maximum sizes are never resized; others shrink to room but
    // not below their minimum.
    if ((window->width() > room.width() || window->height() > room.height()) &&
        window->minimumSize() != window->maximumSize())
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
    frame = window->frameGeometry();
    // The frame is clamped to start inside the area and, where it fits, to end inside it;
    // QRect::right() is left plus width minus one, hence the +1, and the max pins a frame wider or
    // taller than the area to its left or top edge.
    const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1));
    const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1));
    // The window moves by the same offset its frame needed.
    window->move(window->pos() + QPoint(x - frame.left(), y - frame.top()));
}

void showScreen(QWidget* screen, Qt::WindowModality modality)
{
    if (!screen)
        return;
    if (screen->windowModality() != modality) {
        screen->hide();
        screen->setWindowModality(modality);
    }
    screen->show();
    fitOnScreen(screen);
    screen->raise();
    screen->activateWindow();
    // A screen inside the frame takes the keyboard from the menu: the field it
    // last had, or its first one.
    if (QWidget* focused = QApplication::focusWidget(); focused && screen->isAncestorOf(focused))
        return;
    if (QWidget* last = screen->focusWidget()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The walk follows the focus chain from the screen and takes the first visible, enabled
    // descendant that accepts Tab focus; it stops when the chain comes back to the screen.
    for (QWidget* w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain())
        if (screen->isAncestorOf(w) && w->isVisibleTo(screen) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void tellSaved(Prompter& prompter, const QString& path)
{
    const QFileInfo file(path);
    // A yes opens the folder that holds the file, not the file itself; a no does nothing more.
    if (prompter.askYesNo(QStringLiteral("已经保存"),
                          QStringLiteral("已经保存到 %1\n\n现在打开它所在的文件夹吗？")
                              .arg(QDir::toNativeSeparators(file.absoluteFilePath()))))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void closeOnEscape(QWidget* window)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    // With WindowShortcut, Escape acts anywhere inside this window and in no other.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void writeClassEntries(QComboBox* box, const QStringList& classes)
{
    // Entries beyond the new list are left as they are; the typed text is taken first and put back
    // at the end, so rewriting the current entry's text cannot replace it.
    const QString typed = box->currentText();
    for (int i = 0; i < classes.size(); ++i) {
        if (i < box->count())
            box->setItemText(i, classes[i]);
        else
            box->addItem(classes[i]);
    }
    box->setEditText(typed);
}

QTableWidget* newReadOnlyTable(QWidget* parent, const QString& objectName)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(objectName);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    return table;
}

namespace {

// A cell that sorts by its value where it has one (an amount in fen, a date's
// day): a column header click orders amounts and dates as such, not as texts.
class ValueItem : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant mine = data(Qt::UserRole);
        const QVariant theirs = other.data(Qt::UserRole);
        // A cell with a value sorts before one without; two with values compare as qint64, and two
        // without compare as text.
        if (mine.isValid() != theirs.isValid())
            return mine.isValid(); // values before texts that have none
        if (mine.isValid())
            return mine.toLongLong() < theirs.toLongLong();
        return QTableWidgetItem::operator<(other);
    }
};

} // namespace

void fillTable(QTableWidget* table, const QStringList& headers, const std::vector<QStringList>& rows,
               const QList<int>& numberColumns, int dateColumn)
{
    // Rows are placed where they belong only once all are in.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[std::size_t(r)].size(); ++c) {
            const QString& text = rows[std::size_t(r)][c];
            auto* item = new ValueItem(text);
            if (numberColumns.contains(c)) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // An amount that parses is stored in fen, so 12.50 sorts as 1250; a cell whose
                // text is not an amount keeps only its text.
                if (const auto amount = Money::fromDecimalText(text))
                    item->setData(Qt::UserRole, qint64(amount->fen()));
            } else if (c == dateColumn) {
                // A day is stored as its Julian day number, so later days compare larger.
                if (const auto day = parseDayText(text))
                    item->setData(Qt::UserRole, day->toJulianDay());
            }
            table->setItem(r, c, item);
        }
    table->resizeColumnsToContents();
    // Turning sorting back on, when it was on, sorts the filled table once.
    table->setSortingEnabled(sorting);
}

QComboBox* newClassBox(QWidget* owner, const QString& settingsPath, const QString& objectName, const QString& first)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(objectName);
    // An empty first adds nothing, so the box starts with the first class.
    if (!first.isEmpty())
        box->addItem(first);
    box->addItems(splitClassList(ReadSetting(setting::kMain, setting::kClasses, settingsPath)));
    box->setMinimumWidth(120);
    return box;
}

QComboBox* newTermBox(QWidget* owner, const QString& objectName, const QString& termKey)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(objectName);
    box->setEditable(true);
    box->setToolTip(QStringLiteral("2026-秋（9 月至次年 1 月）或 2027-春（2 月至 7 月）"));
    // A known key lists that term, then the term after it (the day after its last day), then the
    // term before it (the day before its first); an unknown key is listed alone and stays
    // editable.
    if (const auto term = termOfKey(termKey)) {
        box->addItem(term->key);
        box->addItem(termOf(term->last.addDays(1)).key);
        box->addItem(termOf(term->first.addDays(-1)).key);
    } else {
        box->addItem(termKey);
    }
    box->setCurrentIndex(0);
    return box;
}

QDateEdit* newDayBox(QWidget* owner, const QString& objectName, const QDate& day)
{
    auto* box = new QDateEdit(day, owner);
    box->setObjectName(objectName);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}

QPushButton* addButton(QWidget* owner, QHBoxLayout* row, const QString& caption, const QString& name,
                       const QString& tip)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(name);
    b->setToolTip(tip);
    row->addWidget(b);
    return b;
}

} // namespace shouju
