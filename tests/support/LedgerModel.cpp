// The ledger kept by hand: what each child's bills ask, and which receipts are
// in force, in fen, beside the store it checks.
#include "core/data/Database.h"
#include "core/reports/Arrears.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "support/LedgerModel.h"
#include "support/PlanFixture.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlError>
#include <QtTest>

#include <map>
#include <random>

using namespace shouju;

namespace shouju::test {

namespace {

// One fixed stamp for every write, so a seed replays the same history.
const ActivityStamp kStamp{QStringLiteral("2026-09-10 08:00:00"), QStringLiteral("园长")};
const QStringList kChildren = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
// Periods are kept in the model by their index here, 0 to 3.
const QStringList kPeriods = {QStringLiteral("2026-09"), QStringLiteral("2026-10"), QStringLiteral("2026-11"),
                              QStringLiteral("2026-12")};

using Pair = std::array<qint64, 2>; // fen in the care and the meal column

// The ledger as the office would keep it by hand.
struct Model
{
    // A receipt as the office tracks it; only InForce counts as paid. A reversal receipt is not
    // kept as an entry of its own but through its original.
    struct Receipt
    {
        int child = 0;
        Pair fees{};
        enum State { InForce, Voided, Reversed, Deleted } state = InForce;
        qint64 reversal = 0; // the reversal's key while it stands
    };
    struct Reduction
    {
        int child = 0;
        int period = 0; // from this period on
        qint64 fen = 0;
    };
    // Fen in the care and meal columns; it is what new bills take.
    Pair plan{120000, 40000};
    std::map<std::pair<int, int>, Pair> billed; // child, period → what the bill asks before reductions
    std::map<qint64, Receipt> receipts;         // by key
    std::vector<Reduction> reductions;          // care column only

    // A bill's care reduction: the lines together never more than the fee.
    qint64 reducedCare(int child, int period, qint64 care) const
    {
        qint64 off = 0;
        for (const Reduction& r : reductions)
            if (r.child == child && period >= r.period)
                off += r.fen;
        return std::min(off, care);
    }
    // Care is counted net of reductions; meal is counted whole, since reductions touch care only.
    Pair owes(int child) const
    {
        Pair total{};
        for (const auto& [key, fees] : billed)
            if (key.first == child) {
                total[0] += fees[0] - reducedCare(child, key.second, fees[0]);
                total[1] += fees[1];
            }
        return total;
    }
    Pair paid(int child) const
    {
        Pair total{};
        for (const auto& [id, r] : receipts)
            if (r.child == child && r.state == Receipt::InForce) {
                total[0] += r.fees[0];
                total[1] += r.fees[1];
            }
        return total;
    }
};

QString amount(qint64 fen)
{
    return Money::fromFen(fen).toText();
}

} // namespace

void checkLedger(const QString& location, quint64 seed, int steps)
{
    std::mt19937_64 random(seed);
    // Draws below n; n of 1 or less returns 0 without drawing, which changes how the rest of the
    // sequence is consumed.
    const auto pick = [&random](int n) { return n <= 1 ? 0 : int(random() % quint64(n)); };

    Database db(location);
    // QVERIFY returns from this function on failure, so later lines may take the open database for
    // granted.
    QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
    const QSqlDatabase conn = db.connection();
    Model model;
    // Saves whatever model.plan holds, so the model must be updated before it is called.
    const auto savePlan = [&] {
        return feeplans::save(conn,
                              test::planFromSeptember(QStringLiteral("大一班"), amount(model.plan[0]),
                                                      amount(model.plan[1])),
                              kStamp)
                   .kind == SaveOutcome::Saved;
    };
    QVERIFY(savePlan());
    QSqlQuery q(conn);
    std::vector<qint64> childIds;
    for (int i = 0; i < kChildren.size(); ++i) {
        // Inserted in order, so childIds[i] is the key of kChildren[i].
        q.prepare(QStringLiteral("insert into you (XinName, BanJi, tel, StartDate) values (?, '大一班', ?, "
                                 "'2026-09-01') returning YouID"));
        q.addBindValue(kChildren[i]);
        q.addBindValue(QStringLiteral("1380000000%1").arg(i)); // no siblings
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        childIds.push_back(q.value(0).toLongLong());
        // Releases the result so q can be reused for the next insert and later lookups.
        q.finish();
    }
    ReceiptStore store(conn);
    const auto recordOf = [](int child, const Pair& fees) {
        ReceiptRecord r;
        r.XinName = kChildren[child];
        r.BanJi = QStringLiteral("大一班");
        r.DanDate = QStringLiteral("2026-09-10");
        r.fei[0] = amount(fees[0]);
        r.fei[1] = amount(fees[1]);
        // The total is the sum of the two columns.
        r.zongE = amount(fees[0] + fees[1]);
        return r;
    };
    // std::map iterates by ascending key, so the keys picked from here are the same for a given
    // seed.
    const auto receiptsIn = [&](auto keep) {
        std::vector<qint64> found;
        for (const auto& [id, r] : model.receipts)
            if (keep(r))
                found.push_back(id);
        return found;
    };
    // Joins the bills, reductions and payments into one text, for comparing before and after a
    // step.
    const auto billingRows = [&] {
        QStringList rows;
        for (const char* sql : {"select BillID, fei1, fei2 from Bills order by BillID",
                                "select BillID, FeeColumn, Amount from BillReductions order by ReductionID",
                                "select DanBiaoID, BillID, FeeColumn, Amount from BillPayments order by PaymentID"}) {
            QSqlQuery rowsOf(conn);
            rowsOf.exec(QString::fromLatin1(sql));
            while (rowsOf.next()) {
                QStringList row;
                for (int i = 0; i < rowsOf.record().count(); ++i)
                    row << rowsOf.value(i).toString();
                rows << row.join(u'|');
            }
        }
        return rows.join(u'\n');
    };

    QStringList done; // the steps so far, for the message of a failure
    std::map<QString, int> kinds;
    for (int step = 0; step < steps; ++step) {
        // Actions by range: generate 0–11, save 12–39, edit 40–49, void 50–57, reverse 58–63,
        // delete 64–73, restore 74–79, reduce 80–89, plan change 90–99.
        const int action = pick(100);
        // Drawn on every step, whatever the action.
        const int child = pick(int(kChildren.size()));
        QString what;
        if (action < 12) { // generate a period, then again: the second changes nothing
            const int period = pick(int(kPeriods.size()));
            what = QStringLiteral("generate %1").arg(kPeriods[period]);
            GenerateOutcome made;
            const Status generated = bills::generate(conn, *bills::periodOf(kPeriods[period]), kStamp, &made);
            QVERIFY2(generated.ok, qPrintable(generated.message));
            for (int c = 0; c < kChildren.size(); ++c)
                model.billed.try_emplace({c, period}, model.plan);
            const QString before = billingRows();
            QVERIFY(bills::generate(conn, *bills::periodOf(kPeriods[period]), kStamp, &made).ok);
            QCOMPARE(billingRows(), before);
        } else if (action < 40) {
            // Multiples of 5000 fen: care 0 to 150000, meal 0 to 40000.
            const Pair fees{qint64(pick(31)) * 5000, qint64(pick(9)) * 5000};
            what = QStringLiteral("save %1 %2/%3").arg(kChildren[child]).arg(fees[0]).arg(fees[1]);
            const SaveOutcome saved = store.writeReceipt(0, recordOf(child, fees), &kStamp);
            QCOMPARE(saved.kind, SaveOutcome::Saved);
            // The model's receipt starts InForce under the key the store returned.
            model.receipts[saved.id] = {child, fees};
        } else if (action < 50) {
            const auto open = receiptsIn([](const Model::Receipt& r) { return r.state == Model::Receipt::InForce; });
            if (open.empty())
                continue;
            const qint64 id = open[std::size_t(pick(int(open.size())))];
            Model::Receipt& r = model.receipts[id];
            const Pair fees{qint64(pick(31)) * 5000, qint64(pick(9)) * 5000};
            what = QStringLiteral("edit %1 to %2/%3").arg(id).arg(fees[0]).arg(fees[1]);
            // An edit keeps the receipt's child and replaces both fees.
            QCOMPARE(store.writeReceipt(id, recordOf(r.child, fees), &kStamp).kind, SaveOutcome::Saved);
            r.fees = fees;
        } else if (action < 58) { // void a receipt, or a reversal (its original counts again)
            const auto open = receiptsIn([](const Model::Receipt& r) { return r.state == Model::Receipt::InForce; });
            const auto reversed = receiptsIn([](const Model::Receipt& r) { return r.state == Model::Receipt::Reversed; });
            // Half the time when a reversal stands, the reversal is voided instead, which puts its
            // original back in force.
            if (!reversed.empty() && pick(2) == 0) {
                const qint64 original = reversed[std::size_t(pick(int(reversed.size())))];
                Model::Receipt& r = model.receipts[original];
                what = QStringLiteral("void the reversal of %1").arg(original);
                QVERIFY(store.voidReceipts({r.reversal}, QStringLiteral("红冲错了"), kStamp).ok);
                r.state = Model::Receipt::InForce;
                r.reversal = 0;
            } else if (!open.empty()) {
                const qint64 id = open[std::size_t(pick(int(open.size())))];
                what = QStringLiteral("void %1").arg(id);
                QVERIFY(store.voidReceipts({id}, QStringLiteral("开错"), kStamp).ok);
                model.receipts[id].state = Model::Receipt::Voided;
            } else {
                continue;
            }
        } else if (action < 64) {
            const auto open = receiptsIn([](const Model::Receipt& r) { return r.state == Model::Receipt::InForce; });
            if (open.empty())
                continue;
            const qint64 id = open[std::size_t(pick(int(open.size())))];
            what = QStringLiteral("reverse %1").arg(id);
            QString number;
            // The reversal's key is kept on the original so that a later void can name it.
            const SaveOutcome reversal = store.reverseReceipt(id, kStamp, &number);
            QCOMPARE(reversal.kind, SaveOutcome::Saved);
            model.receipts[id].state = Model::Receipt::Reversed;
            model.receipts[id].reversal = reversal.id;
        } else if (action < 74) { // delete a few receipts at once (a reversed one is refused whole)
            const auto all = receiptsIn([](const Model::Receipt& r) {
                return r.state == Model::Receipt::InForce || r.state == Model::Receipt::Voided ||
                       r.state == Model::Receipt::Reversed;
            });
            if (all.empty())
                continue;
            std::vector<qint64> doomed;
            for (int k = 0; k < 1 + pick(3); ++k)
                doomed.push_back(all[std::size_t(pick(int(all.size())))]);
            std::sort(doomed.begin(), doomed.end());
            // Removes keys picked more than once before the store sees them.
            doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
            // A single reversed receipt in the selection means the store must refuse the whole
            // deletion.
            const bool pair = std::any_of(doomed.begin(), doomed.end(), [&](qint64 id) {
                return model.receipts[id].state == Model::Receipt::Reversed;
            });
            what = QStringLiteral("delete %1 receipts%2").arg(doomed.size()).arg(pair ? " with a reversed one" : "");
            const Status deleted = deleteRows(conn, receiptListDefinition(), doomed, kStamp);
            QCOMPARE(deleted.ok, !pair);
            // A voided receipt stays Voided in the model when deleted, so the restore branch,
            // which picks only Deleted ones, never brings it back.
            if (!pair)
                for (const qint64 id : doomed)
                    model.receipts[id].state = model.receipts[id].state == Model::Receipt::Voided
                                                   ? Model::Receipt::Voided
                                                   : Model::Receipt::Deleted;
        } else if (action < 80) {
            const auto gone = receiptsIn([](const Model::Receipt& r) { return r.state == Model::Receipt::Deleted; });
            if (gone.empty())
                continue;
            const qint64 id = gone[std::size_t(pick(int(gone.size())))];
            what = QStringLiteral("restore %1").arg(id);
            // A deleted receipt is restored by its recycle key, found through its receipt key.
            QVERIFY(q.exec(QStringLiteral("select RecycleID from DanBiao_deleted where DanBiaoID=%1").arg(id)) &&
                    q.next());
            QVERIFY(restoreRows(conn, QStringLiteral("DanBiao"), {q.value(0).toLongLong()}, kStamp).ok);
            model.receipts[id].state = Model::Receipt::InForce;
        } else if (action < 90) {
            const int period = pick(int(kPeriods.size()));
            // 5000 to 30000 fen, applying from the drawn period onward.
            const qint64 fen = qint64(1 + pick(6)) * 5000;
            what = QStringLiteral("reduce %1 by %2 from %3").arg(kChildren[child]).arg(fen).arg(kPeriods[period]);
            StandingReduction r;
            r.childId = childIds[std::size_t(child)];
            // Column 1 is the care column, the model's index 0.
            r.column = 1;
            r.amount = Money::fromFen(fen);
            r.from = bills::periodOf(kPeriods[period])->first;
            r.reason = QStringLiteral("困难减免");
            QVERIFY(bills::addStanding(conn, r, kStamp).ok);
            model.reductions.push_back({child, period, fen});
        } else { // the plan changes, and every period's bills take it
            // Care 100000 to 150000 fen, meal 30000 to 45000.
            model.plan = {qint64(20 + pick(11)) * 5000, qint64(6 + pick(4)) * 5000};
            what = QStringLiteral("plan %1/%2").arg(model.plan[0]).arg(model.plan[1]);
            QVERIFY(savePlan());
            // Every period is generated and its changes applied, so each child has a bill in all
            // four periods at the new plan afterwards.
            for (int period = 0; period < kPeriods.size(); ++period) {
                GenerateOutcome made;
                QVERIFY(bills::generate(conn, *bills::periodOf(kPeriods[period]), kStamp, &made).ok);
                const Status applied = bills::applyChanges(conn, made.changed, kStamp);
                QVERIFY2(applied.ok, qPrintable(applied.message));
                for (int c = 0; c < kChildren.size(); ++c)
                    model.billed[{c, period}] = model.plan;
            }
        }
        done << what;
        ++kinds[what.section(u' ', 0, 0)];
        // Names the seed and step with up to the last eight actions, enough to replay and locate a
        // failure.
        const QString trail = QStringLiteral("seed %1, step %2: ").arg(seed).arg(step) + done.mid(done.size() - 8).join(QStringLiteral("; "));

        // What every child's account holds against the ledger.
        QString error;
        // Taken once per step with no filter, then searched for each child below.
        const auto report = arrearsReport(conn, QString(), QString(), {}, &error);
        QVERIFY2(report, qPrintable(error));
        for (int c = 0; c < kChildren.size(); ++c) {
            const auto account = bills::accountOf(conn, childIds[std::size_t(c)], &error);
            QVERIFY2(account, qPrintable(error));
            const Pair owes = model.owes(c);
            const Pair paid = model.paid(c);
            // Column 0 is care and 1 is meal; messages print them from 1.
            for (std::size_t col = 0; col < 2; ++col) {
                Money onBills, netOfBills;
                bool open = false;
                for (const BillState& bill : account->bills) {
                    QVERIFY2(bill.paid[col] <= bill.net()[col], qPrintable(trail)); // never paid beyond its net
                    onBills += bill.paid[col];
                    netOfBills += bill.net()[col];
                    // Set when any bill of the child still has something open in this column.
                    open = open || bill.open()[col] > Money{};
                }
                // Paid plus credit is what the receipts in force brought, to the fen.
                QVERIFY2(onBills + account->credit[col] == Money::fromFen(paid[col]),
                         qPrintable(trail + QStringLiteral(" | %1 col %2: bills %3 + credit %4, receipts %5")
                                                .arg(kChildren[c])
                                                .arg(col + 1)
                                                .arg(onBills.toText(), account->credit[col].toText(),
                                                     amount(paid[col]))));
                QVERIFY2(netOfBills == Money::fromFen(owes[col]),
                         qPrintable(trail + QStringLiteral(" | %1 col %2: bills ask %3, the ledger %4")
                                                .arg(kChildren[c])
                                                .arg(col + 1)
                                                .arg(netOfBills.toText(), amount(owes[col]))));
                // Credit and an open bill of one column never stand side by side.
                QVERIFY2(!(open && account->credit[col] > Money{}), qPrintable(trail));
            }
            // The statement and the arrears list say the same balance.
            const qint64 balance = owes[0] + owes[1] - paid[0] - paid[1];
            // The date range covers every period used, so the closing balance takes in everything.
            const auto statement = childStatement(conn, childIds[std::size_t(c)], QDate(2026, 1, 1),
                                                  QDate(2027, 12, 31), &error);
            QVERIFY2(statement, qPrintable(error));
            QVERIFY2(statement->closing == Money::fromFen(balance),
                     qPrintable(trail + QStringLiteral(" | %1: statement %2, ledger %3")
                                            .arg(kChildren[c], statement->closing.toText(), amount(balance))));
            const auto line = std::find_if(report->lines.begin(), report->lines.end(),
                                           [&](const ArrearsLine& l) { return l.childId == childIds[std::size_t(c)]; });
            // A child is listed in arrears exactly when the balance is positive.
            QVERIFY2((line != report->lines.end()) == (balance > 0), qPrintable(trail));
            if (line != report->lines.end())
                QVERIFY2(line->balanceTotal() == Money::fromFen(balance), qPrintable(trail));
        }
        // A receipt out of force pays nothing.
        for (const auto& [id, r] : model.receipts)
            if (r.state != Model::Receipt::InForce) {
                // Voided, reversed and deleted receipts must have no payment rows left on any
                // bill.
                QVERIFY(q.exec(QStringLiteral("select count(*) from BillPayments where DanBiaoID=%1").arg(id)) &&
                        q.next());
                QVERIFY2(q.value(0).toInt() == 0, qPrintable(trail + QStringLiteral(" | receipt %1 still pays").arg(id)));
            }
    }
    QStringList counted;
    // std::map orders the kinds by name, so the summary is stable across runs.
    for (const auto& [kind, n] : kinds)
        counted << QStringLiteral("%1 %2").arg(kind).arg(n);
    qInfo("seed %llu: %d steps checked (%s)", static_cast<unsigned long long>(seed), int(done.size()),
          qPrintable(counted.join(QStringLiteral(", "))));
}

} // namespace shouju::test
