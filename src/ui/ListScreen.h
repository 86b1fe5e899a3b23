#pragma once

#include "core/base/Result.h"
#include "core/stores/BackgroundSearch.h"
#include "core/stores/ListKeys.h"
#include "core/stores/ListSearch.h"

#include <QAbstractListModel>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <optional>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace shouju {

struct AppContext;
class Database;

// The lines of a list screen: keys and running numbers, filled in batches;
// each line's text is read when the view first shows it, a page of lines at a
// time, so that a million lines cost their keys and nothing more.
class ListLinesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1 };
    // The lines of the keys found (a key not among them is no longer stored);
    // nothing when the read failed.
    using LineReader = std::function<std::optional<QHash<qint64, QString>>(const std::vector<qint64>& keys)>;
    using QAbstractListModel::QAbstractListModel;

    void setLineReader(LineReader reader) { m_reader = std::move(reader); }
    void clear();
    void append(std::vector<ListLine>&& lines);
    void removeRowAt(int row);
    qint64 keyAt(int row) const { return m_keys.at(static_cast<std::size_t>(numberAt(row) - 1)); }
    // The line's running number in its search: lines removed above it keep theirs.
    int numberAt(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const QString& textAt(int row) const;

    // Every key the search found, in its order; a line removed stays there and
    // is skipped: a line's running number is its place among them.
    ListKeys m_keys;
    std::vector<int> m_removedNumbers; // ascending
    LineReader m_reader;
    mutable QHash<qint64, QString> m_texts; // lines read so far, by key
};

// What makes a list screen the receipt list or the child list.
struct ListScreenConfig
{
    QString objectName;
    QString caption;
    QString keyLabel;
    QString showAllCaption;
    QString header;
    const ListDefinition* definition = nullptr;
    bool totalsWithAmount = false;        // the totals line sums the amounts
    bool searchOnLoad = false;            // load sets the key to this year and month
    bool logSearches = false;             // searches and deletions write pending errors to the log
    std::function<void(qint64 key)> open; // what a double-click does with a line's key
    // Writes every row of the search (ID text, key) to a workbook or CSV file; none: no "导出…".
    std::function<Status(const QString& idText, const QString& key, const QString& path)> exportTo;
    // Prints (or saves as one PDF) every record of the search; none: no "批量打印…".
    std::function<void(const QString& idText, const QString& key)> batchPrint;
    // A button acting on the selected line's key (the child's payment history); none when empty.
    // Buttons of their own after the list's, in this order.
    struct ExtraButton
    {
        QString caption;
        QString objectName;
        QString toolTip;
        std::function<void()> clicked;
    };
    std::vector<ExtraButton> extraButtons;
    // Buttons acting on the selected lines' keys; the search runs again when one returns true.
    struct SelectionButton
    {
        QString caption;
        QString objectName;
        QString toolTip;
        std::function<bool(const std::vector<qint64>& keys)> act;
    };
    std::vector<SelectionButton> selectionButtons;
    // The question before deleting the selected lines; none: the list's own.
    std::function<QString(const std::vector<qint64>& keys)> deleteQuestion;
    QString lineActionCaption;
    QString lineActionName;
    std::function<void(qint64 key)> lineAction;
};

class RecycleBin;

// A live search over one table: a key and an ID box, a multi-selection list of
// lines with their keys, a totals line, opening and deleting lines.
class ListScreen : public QWidget
{
    Q_OBJECT
public:
    ListScreen(AppContext& ctx, ListScreenConfig config, QWidget* parent = nullptr);
    ~ListScreen() override;

    void load();
    // Runs the search for the boxes' texts on the search thread; the lines arrive in batches.
    void search();
    bool isSearching() const { return m_searching; }
    // The same search again, after its rows changed.
    void refresh();
    void deleteSelected();
    // The keys of the selected lines, from the last line up.
    std::vector<qint64> selectedKeys() const;
    void openLine(const QModelIndex& index);
    // "回收站": the deleted lines of this list, to bring back.
    RecycleBin* openRecycleBin();
    // "导出…": every row of the current search to a workbook or CSV file chosen by the clerk.
    bool exportSearch();
    // The line action on the first selected line; false when none is selected.
    bool runLineAction();

    ListLinesModel* model() const { return m_model; }

signals:
    void searchFinished();
    void searchRequested(quint64 generation, const QString& idText, const QString& key);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The selected lines' rows, from the last line up.
    QList<int> selectedRows() const;
    void receiveBatch(quint64 generation, const ListBatch& batch);
    void finishSearch(quint64 generation, int errorNumber, const QString& errorText);
    void stopSearching();
    void logPending();

    AppContext& m_ctx;
    ListScreenConfig m_config;
    std::unique_ptr<Database> m_db;                 // deletions; searches read through their own
    std::shared_ptr<std::atomic<quint64>> m_latest; // the search that counts; older ones stop
    QThread m_searchThread;
    BackgroundSearch* m_searcher = nullptr;
    bool m_searching = false;
    quint64 m_generation = 0;
    int m_lines = 0;
    Money m_sum;
    QString m_lastSearched;
    ActionErrors m_errors;

    QComboBox* m_key = nullptr;
    QLineEdit* m_id = nullptr;
    QFrame* m_frame = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_totals = nullptr;
    ListLinesModel* m_model = nullptr;
};

} // namespace shouju
