#pragma once

#include "common/Result.h"
#include "data/ListSearch.h"

#include <QAbstractListModel>
#include <QWidget>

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

// The lines of a list screen, filled in batches.
class ListLinesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void clear();
    void append(std::vector<ListEntry>&& entries);
    void removeRowAt(int row);
    const ListEntry& entry(int row) const { return m_entries[static_cast<std::size_t>(row)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ListEntry> m_entries;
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
};

// A live search over one table: a key and an ID box, a multi-selection list of
// lines with their keys, a totals line, opening and deleting lines.
class ListScreen : public QWidget
{
    Q_OBJECT
public:
    ListScreen(AppContext& ctx, ListScreenConfig config, QWidget* parent = nullptr);
    ~ListScreen() override;

    void load();
    // Runs the search for the boxes' texts; the lines arrive in batches.
    void search();
    bool isSearching() const { return m_search != nullptr; }
    void deleteSelected();
    void openLine(const QModelIndex& index);

    ListLinesModel* model() const { return m_model; }

signals:
    void searchFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fetchBatch(quint64 generation);
    void finishSearch();
    void logPending();

    AppContext& m_ctx;
    ListScreenConfig m_config;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ListSearch> m_search;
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
