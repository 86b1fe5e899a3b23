#pragma once

#include <QString>
#include <QStringList>

namespace shouju {

struct AppContext;

// The roles an account has. With the login switched off everyone is 管理员.
namespace role {
inline const QString kAdministrator = QStringLiteral("管理员");
inline const QString kCashier = QStringLiteral("收费员");
inline const QString kViewer = QStringLiteral("查看");
// The three, most rights first.
const QStringList& all();
// The role of a stored value: an account from before roles is 管理员.
QString of(const QString& stored);
} // namespace role

// What an action needs. 管理员 may do everything; 收费员 issues, prints, voids
// and reverses receipts and reads lists and reports; 查看 only reads lists and reports.
enum class Right {
    ReadLists,      // lists, reports, the payment history, and saving or printing them
    IssueReceipts,  // save a receipt (a new name joins the register with it)
    PrintReceipts,  // print a receipt, alone or in a batch
    VoidReceipts,   // void or reverse a receipt
    CloseOwnDay,    // close one's own day (日结)
    CloseAnyDay,    // close another cashier's day, or everyone's
    ReopenDay,      // open a closed day again
    EditRegister,   // save a child in the child editor
    DeleteRecords,  // delete from a list, bring back or purge from the recycle bin
    ReceiptBooks,   // register receipt books, reconcile them
    Backups,        // take, save and restore backups
    Settings,       // save the settings, switch the login
    Import,         // convert an old Access database
    ManageUsers,    // the user accounts
    ReadActivityLog,
};

bool roleMay(const QString& role, Right right);
// The logged-in user's role, or 管理员 when nobody logged in (the login is off).
QString currentRole(const AppContext& ctx);
bool may(const AppContext& ctx, Right right);

} // namespace shouju
