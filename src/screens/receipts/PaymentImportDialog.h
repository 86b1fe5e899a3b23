#pragma once

#include "core/payments/PaymentImport.h"

#include <QDialog>
#include <QHash>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// 导入对账单: a platform's or a bank's statement read, each line proposed as
// a receipt, a question, a refund, already imported or unknown, and nothing
// written until the clerk confirms; confirmed lines become receipts through
// the ordinary save.
class PaymentImportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PaymentImportDialog(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the file (a bank's through the chosen bank's columns) and proposes.
    bool openStatement(const QString& path);
    // Asks for the file, then opens it.
    bool chooseStatement();
    // Confirms every line proposed as a receipt.
    bool confirmProposals();
    // Confirms the lines ticked (a question's child chosen in its row).
    bool confirmChosen();
    bool exportProposals();
    // Sets up a bank's columns (named in the bank box).
    bool editBankColumns();

    const std::vector<PaymentMatch>& matches() const { return m_matches; }

private:
    bool propose();
    void fillLines();
    bool confirm(const std::vector<int>& rows);
    QStringList banks() const;

    AppContext& m_ctx;
    QLabel* m_file = nullptr;
    QComboBox* m_bank = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_lines = nullptr;
    QString m_path;
    std::optional<PlatformStatement> m_statement;
    std::vector<PaymentMatch> m_matches;
    QHash<int, QString> m_results; // the statement's line → what its confirmation did
};

} // namespace shouju
