/*
 * Runs a live search over one table and shows its lines for opening, deleting and exporting. Every
 * change of the ID box or the key drop-down raises a generation number, empties ListLinesModel and
 * asks a BackgroundSearch on its own thread for that generation; batches and the finish come back
 * queued, and those of an older generation are dropped. The model keeps only keys and reads line
 * texts a page at a time through the reader set here, which uses m_db, the connection deletions
 * use too. load must run first to open m_db; closing stops the thread, writes pending errors and
 * drops m_db.
 */
#include "ui/ListScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/text/DateText.h"
#include "ui/Permission.h"
#include "ui/RecycleBin.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"
#include "ui/UniformListView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace shouju {

namespace {
constexpr int kLinesPerRead = 100;     // lines read together: a screenful and then some
constexpr int kLinesKept = 20000;      // texts kept before the oldest reading starts over
} // namespace

// Cached texts always go; the reset is signalled only when there were keys, so clearing an already
// empty model sends the view nothing.
void ListLinesModel::clear()
{
    m_texts.clear();
    if (m_keys.empty()) {
        m_removedNumbers.clear();
        return;
    }
    beginResetModel();
    m_keys.clear();
    m_removedNumbers.clear();
    endResetModel();
}

void ListLinesModel::append(std::vector<ListLine>&& lines)
{
    if (lines.empty())
        return;
    // New rows follow the visible ones while their keys go after every stored key, removed ones
    // included: with 5 keys, 1 removed and 3 new lines, rows 4 to 6 are inserted.
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    for (const ListLine& line : lines)
        m_keys.append(line.key);
    endInsertRows();
}

void ListLinesModel::removeRowAt(int row)
{
    // The number is taken before the removal is recorded, because numberAt and keyAt skip the
    // numbers in m_removedNumbers.
    const int number = numberAt(row);
    beginRemoveRows({}, row, row);
    m_texts.remove(keyAt(row));
    m_removedNumbers.insert(std::upper_bound(m_removedNumbers.begin(), m_removedNumbers.end(), number), number);
    endRemoveRows();
}

int ListLinesModel::numberAt(int row) const
{
    // The (row + 1)-th number not removed.
    const auto removedUpTo = [this](int n) {
        return int(std::upper_bound(m_removedNumbers.begin(), m_removedNumbers.end(), n) - m_removedNumbers.begin());
    };
    // Starts from row + 1 and moves past removed numbers until exactly row + 1 kept numbers lie at
    // or below it. With 2 and 3 removed and row 1: 2 has 1 removed at or below it, so 3; 3 has 2,
    // so 4; 4 has 2 and 4 - 2 = 2, giving 4.
    int number = row + 1;
    for (int skipped = removedUpTo(number); number - skipped < row + 1; skipped = removedUpTo(number))
        number = row + 1 + skipped;
    return number;
}

int ListLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_keys.size() - m_removedNumbers.size());
}

const QString& ListLinesModel::textAt(int row) const
{
    const qint64 key = keyAt(row);
    if (auto found = m_texts.constFind(key); found != m_texts.cend())
        return *found;
    // Past kLinesKept texts the whole cache starts over rather than dropping single lines.
    if (m_texts.size() > kLinesKept)
        m_texts.clear();
    // The page around the line: the view asks for its neighbours next.
    const int first = row - row % kLinesPerRead;
    // Pages are aligned to kLinesPerRead: row 237 reads rows 200 to 299, or up to the last row
    // when fewer remain; rows already cached are not asked for again.
    const int last = std::min(rowCount(), first + kLinesPerRead);
    std::vector<qint64> wanted;
    for (int r = first; r < last; ++r)
        if (!m_texts.contains(keyAt(r)))
            wanted.push_back(keyAt(r));
    const std::optional<QHash<qint64, QString>> read = m_reader ? m_reader(wanted) : std::nullopt;
    for (const qint64 k : wanted) {
        // A row deleted elsewhere since the search says so rather than being read again and again;
        // a failed read is not taken for a deletion, and the next search reads the lines anew.
        if (!read) {
            m_texts.insert(k, QStringLiteral("（没有读出来，请重新查询）"));
            continue;
        }
        auto text = read->constFind(k);
        m_texts.insert(k, text != read->cend() ? *text : QStringLiteral("（已不在数据库中）"));
    }
    // The requested key was not cached, so it was among the wanted keys and is now always found;
    // the reference lasts until m_texts next changes, and data builds a new string from it at
    // once.
    return *m_texts.constFind(key);
}

QVariant ListLinesModel::data(const QModelIndex& index, int role) const
{
    // Rows at or past the visible count give an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The tooltip carries the whole line where the window cuts a long one.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return QString::number(numberAt(index.row())) + kListSeparator + textAt(index.row());
    // KeyRole is what openLine reads, so a double-click reaches the stored key, not the row.
    if (role == KeyRole)
        return keyAt(index.row());
    return {};
}

ListScreen::ListScreen(AppContext& ctx, ListScreenConfig config, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_config(std::move(config))
{
    setObjectName(m_config.objectName);
    setWindowTitle(m_config.caption);
    resize(980, 620);

    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* keyLabel = new QLabel(m_config.keyLabel, this);
    keyLabel->setObjectName(QStringLiteral("Label1"));
    m_key = new QComboBox(this);
    m_key->setObjectName(QStringLiteral("keyText"));
    m_key->setEditable(true);
    m_key->setInsertPolicy(QComboBox::NoInsert);
    m_key->setMinimumWidth(180);
    m_key->setCompleter(nullptr); // the key is searched as typed, never completed
    auto* idLabel = new QLabel(QStringLiteral("指定ID编号"), this);
    idLabel->setObjectName(QStringLiteral("label2"));
    m_id = new QLineEdit(this);
    m_id->setObjectName(QStringLiteral("DanID"));
    m_id->setMaximumWidth(100);
    auto* showAll = new QPushButton(m_config.showAllCaption, this);
    showAll->setObjectName(QStringLiteral("showHuaDanAll"));
    auto* remove = new QPushButton(QStringLiteral("删除所选"), this);
    remove->setObjectName(QStringLiteral("delYES"));
    bar->addWidget(keyLabel);
    bar->addWidget(m_key);
    bar->addSpacing(12);
    bar->addWidget(idLabel);
    bar->addWidget(m_id);
    bar->addSpacing(12);
    bar->addWidget(showAll);
    bar->addStretch();
    outer->addLayout(bar);
    // The actions on a row of their own: the window fits a small screen.
    bar = new QHBoxLayout;
    bar->addWidget(remove);
    // Beside the list's own buttons: the deleted lines wait there.
    auto* recycle = new QPushButton(QStringLiteral("回收站"), this);
    recycle->setObjectName(QStringLiteral("recycleBinButton"));
    bar->addWidget(recycle);
    // The line action button exists only when a callback is configured, and runLineAction is
    // connected only here.
    if (m_config.lineAction) {
        auto* action = new QPushButton(m_config.lineActionCaption, this);
        action->setObjectName(m_config.lineActionName);
        bar->addWidget(action);
        connect(action, &QPushButton::clicked, this, &ListScreen::runLineAction);
    }
    if (m_config.batchPrint) {
        auto* batch = new QPushButton(QStringLiteral("批量打印…"), this);
        batch->setObjectName(QStringLiteral("batchPrint"));
        batch->setToolTip(QStringLiteral("把这次查找到的全部收据打印出来，或存成一个 PDF 文件"));
        bar->addWidget(batch);
        // Batch printing takes the boxes' current texts, which every edit has already searched.
        connect(batch, &QPushButton::clicked, this,
                [this] { m_config.batchPrint(m_id->text(), m_key->currentText()); });
    }
    if (m_config.exportTo) {
        auto* exportList = new QPushButton(QStringLiteral("导出…"), this);
        exportList->setObjectName(QStringLiteral("exportList"));
        exportList->setToolTip(QStringLiteral("把这次查找到的全部记录存为 Excel 工作簿或 CSV 文件"));
        bar->addWidget(exportList);
        connect(exportList, &QPushButton::clicked, this, &ListScreen::exportSearch);
    }
    for (const ListScreenConfig::ExtraButton& extra : m_config.extraButtons) {
        auto* button = new QPushButton(extra.caption, this);
        button->setObjectName(extra.objectName);
        button->setToolTip(extra.toolTip);
        bar->addWidget(button);
        connect(button, &QPushButton::clicked, this, extra.clicked);
    }
    for (const ListScreenConfig::SelectionButton& chosen : m_config.selectionButtons) {
        auto* button = new QPushButton(chosen.caption, this);
        button->setObjectName(chosen.objectName);
        button->setToolTip(chosen.toolTip);
        bar->addWidget(button);
        // The keys are read when clicked; a true result runs refresh, so the unchanged texts
        // search again.
        connect(button, &QPushButton::clicked, this, [this, act = chosen.act] {
            if (act(selectedKeys()))
                refresh();
        });
    }
    bar->addStretch();
    outer->addLayout(bar);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("ShowSoFrame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_frame);
    m_header = new QLabel(m_frame);
    m_header->setObjectName(QStringLiteral("Label4"));
    auto* close = new QPushButton(QStringLiteral("×"), m_frame);
    close->setObjectName(QStringLiteral("CloseSoList"));
    close->setFlat(true);
    QFont bold = close->font();
    bold.setBold(true);
    close->setFont(bold);
    m_list = new UniformListView(m_frame);
    m_list->setObjectName(QStringLiteral("ShowSoList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new ListLinesModel(this);
    // Returns nothing when m_db is absent, before load or after close, or will not reopen; the
    // model then shows its read-failure text.
    m_model->setLineReader([this](const std::vector<qint64>& keys) -> std::optional<QHash<qint64, QString>> {
        if (!m_db || !m_db->reopen(nullptr))
            return std::nullopt;
        Failure failure;
        QHash<qint64, QString> lines = readLines(m_db->connection(), *m_config.definition, keys, &failure);
        // The failure waits in m_errors for the next logPending, and dropIfServer runs before the
        // read is reported as failed.
        if (failure.number != ErrNone) {
            m_errors.fail(failure);
            m_db->dropIfServer();
            return std::nullopt;
        }
        return lines;
    });
    m_list->setModel(m_model);
    grid->addWidget(m_header, 0, 0);
    grid->addWidget(close, 0, 1, Qt::AlignRight);
    grid->addWidget(m_list, 1, 0, 1, 2);
    outer->addWidget(m_frame, 1);

    auto* hint = new QLabel(QStringLiteral("搜索后双击列表中条目进入"), this);
    hint->setObjectName(QStringLiteral("Label3_0"));
    m_totals = new QLabel(QStringLiteral("当前页面统计："), this);
    m_totals->setObjectName(QStringLiteral("Label3_1"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(hint);
    footer->addStretch();
    footer->addWidget(m_totals);
    outer->addLayout(footer);

    // Every keystroke searches; search itself skips texts already searched.
    connect(m_key, &QComboBox::editTextChanged, this, &ListScreen::search);
    connect(m_key, &QComboBox::activated, this, [this] {
        // A drop-down choice that did not change the text still searches.
        if (m_lastSearched == m_id->text() + u'\n' + m_key->currentText())
            m_lastSearched.clear();
        search();
    });
    connect(m_id, &QLineEdit::textChanged, this, &ListScreen::search);
    connect(showAll, &QPushButton::clicked, this, [this] {
        // Cleared so that show-all searches even when the texts have not changed.
        m_lastSearched.clear();
        if (m_key->currentText().isEmpty())
            search();
        else
            m_key->setEditText(QString()); // the change searches
    });
    connect(remove, &QPushButton::clicked, this, &ListScreen::deleteSelected);
    connect(recycle, &QPushButton::clicked, this, &ListScreen::openRecycleBin);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QListView::doubleClicked, this, &ListScreen::openLine);

    // Shared with the search thread: storing a newer generation, or the all-ones value in
    // stopSearching, ends the running search at its next check.
    m_latest = std::make_shared<std::atomic<quint64>>(0);
    // Built from the database path rather than m_db, so searches read through a connection of
    // their own.
    m_searcher = new BackgroundSearch(m_ctx.databasePath, *m_config.definition, m_latest);
    // After the move, run and shutdown execute on m_searchThread; searchRequested reaches run, and
    // the results reach this window, as queued calls across threads.
    m_searcher->moveToThread(&m_searchThread);
    // The searcher is deleted on its own thread once that thread's loop ends.
    connect(&m_searchThread, &QThread::finished, m_searcher, &QObject::deleteLater);
    connect(this, &ListScreen::searchRequested, m_searcher, &BackgroundSearch::run);
    connect(m_searcher, &BackgroundSearch::batchReady, this, &ListScreen::receiveBatch);
    connect(m_searcher, &BackgroundSearch::finished, this, &ListScreen::finishSearch);
    m_searchThread.setObjectName(m_config.objectName + QStringLiteral(" search"));
    m_searchThread.start();
}

ListScreen::~ListScreen()
{
    // The boxes outlive this object's members while they are torn down, and an
    // editable drop-down still signals on losing focus then.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // Runs after every connection to this window is cut; if closeEvent already stopped the thread,
    // it returns at once.
    stopSearching();
}

void ListScreen::stopSearching()
{
    if (!m_searchThread.isRunning())
        return;
    m_latest->store(~quint64(0)); // whatever runs stops at its next check
    // Blocks the GUI thread until shutdown has run on the search thread, then ends that thread's
    // loop and waits for it.
    QMetaObject::invokeMethod(m_searcher, &BackgroundSearch::shutdown, Qt::BlockingQueuedConnection);
    m_searchThread.quit();
    m_searchThread.wait();
}

void ListScreen::load()
{
    setWindowTitle(m_config.caption);
    // A new Database on each load; an open failure is recorded, not returned, and later reads and
    // deletions try reopen on it.
    m_db = std::make_unique<Database>(m_ctx.databasePath);
    if (!m_db->open(m_ctx.prompter))
        m_errors.fail(m_db->openFailure());
    const QStringList classes = splitClassList(
        ReadSetting(setting::kMain, setting::kClasses, m_ctx.settingsPath));
    {
        const QSignalBlocker quiet(m_key); // filling the drop-down is no search
        const QString keep = m_key->currentText();
        m_key->clear();
        m_key->addItems(classes);
        m_key->setEditText(keep);
    }
    // Not blocked, so setting the key to the first seven characters of now's date text starts a
    // search.
    if (m_config.searchOnLoad)
        m_key->setEditText(FormatDateTimeText(m_ctx.clock->now(), 2).left(7));
    // Errors from opening m_db are written here only when logSearches is set; otherwise they wait
    // for the next logPending.
    if (m_config.logSearches)
        logPending();
}

void ListScreen::search()
{
    // Once per change: a repeated request for the same texts does nothing.
    const QString texts = m_id->text() + u'\n' + m_key->currentText();
    // The newline keeps the two boxes apart: ID "12" with an empty key differs from ID "1" with
    // key "2".
    if (texts == m_lastSearched)
        return;
    m_lastSearched = texts;
    // The raised generation stops the running search and makes its late batches and finish fail
    // the checks in receiveBatch and finishSearch.
    m_latest->store(++m_generation);
    m_model->clear();
    m_lines = 0;
    m_sum = Money();
    m_searching = true;
    emit searchRequested(m_generation, m_id->text(), m_key->currentText());
}

void ListScreen::refresh()
{
    m_lastSearched.clear();
    search();
}

void ListScreen::receiveBatch(quint64 generation, const ListBatch& batch)
{
    if (generation != m_generation)
        return; // a newer search took over
    if (!batch || batch->lines.empty())
        return;
    // The first lines of a search show the frame, the list and the header.
    if (m_lines == 0) {
        m_frame->show();
        m_list->show();
        m_header->setText(m_config.header);
    }
    // Counts and amounts add up batch by batch for the totals line written in finishSearch.
    m_lines += static_cast<int>(batch->lines.size());
    m_sum += batch->sum;
    m_model->append(std::move(batch->lines)); // the batch is this window's alone now
}

void ListScreen::finishSearch(quint64 generation, int errorNumber, const QString& errorText)
{
    if (generation != m_generation)
        return;
    m_searching = false;
    // On error the count and sum are not shown; the reason goes to the totals line, and errors are
    // logged whatever logSearches says.
    if (errorNumber != ErrNone) {
        m_errors.fail(errorNumber, errorText);
        // Searches follow every keystroke: the cause goes on the totals line, not in a box per key.
        m_totals->setText(QStringLiteral("查询没有完成：") + plainReason(errorText));
        logPending();
    } else {
        // The totals describe the lines shown, none included (not the last search's).
        QString totals =
            QStringLiteral("当前页面记录统计：") + QString::number(m_lines) + QStringLiteral("个  ");
        if (m_config.totalsWithAmount)
            totals += QStringLiteral("金额统计：") + m_sum.toText() + QStringLiteral("元");
        m_totals->setText(totals);
        if (m_config.logSearches)
            logPending();
    }
    emit searchFinished();
}

void ListScreen::openLine(const QModelIndex& index)
{
    if (!index.isValid() || !m_config.open)
        return;
    m_config.open(index.data(ListLinesModel::KeyRole).toLongLong());
}

QList<int> ListScreen::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes())
        rows << index.row();
    // Descending, so removing rows in this order leaves the remaining indices valid.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    return rows;
}

std::vector<qint64> ListScreen::selectedKeys() const
{
    std::vector<qint64> keys;
    for (const int row : selectedRows())
        keys.push_back(m_model->keyAt(row));
    return keys;
}

void ListScreen::deleteSelected()
{
    if (!permitted(m_ctx, Right::DeleteRecords, QStringLiteral("删除记录")))
        return;
    const std::vector<qint64> chosen = selectedKeys();
    // deleteQuestion is used only with a non-empty selection; otherwise the list's own wording is
    // asked, even when nothing is selected.
    const QString question = m_config.deleteQuestion && !chosen.empty()
                                 ? m_config.deleteQuestion(chosen)
                                 : QStringLiteral("是否确认【删除所选中的记录】");
    if (!m_ctx.prompter->askYesNo(QStringLiteral(" 注 意 "), question))
        return;
    // Rows are read again after the question and the keys derived from them, so each key matches
    // the row removeRowAt later takes out.
    const QList<int> rows = selectedRows();
    std::vector<qint64> keys;
    for (const int row : rows)
        keys.push_back(m_model->keyAt(row));
    if (!keys.empty()) {
        // deleteRows runs only when m_db exists and reopens; otherwise the failure carries the
        // open failure's description, or the database path when there is no m_db.
        const Status deleted =
            m_db && m_db->reopen(nullptr)
                ? deleteRows(m_db->connection(), *m_config.definition, keys,
                             activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser))
                : Status::failure(ErrDatabase, m_db ? m_db->openFailure().description : m_ctx.databasePath);
        if (!deleted && m_db)
            m_db->dropIfServer();
        // The model changes only after the database deletion succeeded; on failure every row
        // stays.
        if (deleted) {
            for (const int row : rows) // from the last, so earlier rows keep their places
                m_model->removeRowAt(row);
        } else {
            m_ctx.prompter->inform(QStringLiteral("没有删除：") + plainReason(deleted.message));
            m_errors.fail(deleted);
        }
    }
    // Errors from a failed deletion stay in m_errors unless logSearches is set.
    if (m_config.logSearches)
        logPending();
}

bool ListScreen::runLineAction()
{
    const QModelIndexList chosen = m_list->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        m_ctx.prompter->inform(QStringLiteral("请先在列表中选中一行。"));
        return false;
    }
    // Only one key goes to lineAction, that of the first index the selection model lists, even
    // with several lines selected.
    m_config.lineAction(m_model->keyAt(chosen.first().row()));
    return true;
}

bool ListScreen::exportSearch()
{
    const QString path = chooseOutputFile(m_ctx, 
        QStringLiteral("导出"), m_config.caption + QStringLiteral(".xlsx"),
        QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
    // An empty path means the clerk cancelled: nothing is written or logged.
    if (path.isEmpty())
        return false;
    const Status written = m_config.exportTo(m_id->text(), m_key->currentText(), path);
    if (!written) {
        m_errors.fail(written);
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
        logPending();
    } else {
        // The log names the ID when one is typed, otherwise the key; with both empty the caption
        // stands alone.
        const QString key = m_id->text().trimmed().isEmpty() ? m_key->currentText().trimmed()
                                                             : QStringLiteral("ID ") + m_id->text().trimmed();
        logOutput(m_ctx, QStringLiteral("导出列表"),
                  m_config.caption + (key.isEmpty() ? QString() : QStringLiteral("，查找“%1”").arg(key)), path);
        tellSaved(*m_ctx.prompter, path);
    }
    return written.ok;
}

RecycleBin* ListScreen::openRecycleBin()
{
    auto* bin = new RecycleBin(m_ctx, *m_config.definition, this);
    // What comes back shows in the list at once.
    connect(bin, &RecycleBin::restored, this, [this] {
        m_lastSearched.clear();
        search();
    });
    bin->load();
    showScreen(bin, Qt::ApplicationModal);
    return bin;
}

void ListScreen::logPending()
{
    // Writing and then clearing means each recorded error reaches the log once.
    ErrLog(m_ctx.logPath, m_config.objectName, m_errors, m_ctx.clock->now());
    m_errors.clear();
}

void ListScreen::closeEvent(QCloseEvent* event)
{
    // The search thread stops before the log is written and m_db released; after close the line
    // reader finds no m_db and reports a failed read.
    stopSearching();
    logPending();
    m_db.reset();
    event->accept();
}

} // namespace shouju
