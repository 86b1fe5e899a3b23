#pragma once

#include "core/reports/Notices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// 缴费通知单 of a period and class (or of the children chosen in the arrears
// list): who gets one and which time it is, then printed, saved as a PDF, as
// one picture per child or as texts for a messaging service. The first of
// these counts the notices on their bills; the others give out the same notices.
class NoticesDialog : public QDialog
{
    Q_OBJECT
public:
    NoticesDialog(AppContext& ctx, const QString& period, const QString& className,
                  const std::vector<qint64>& chosen = {}, QWidget* parent = nullptr);

    bool load();
    bool printNotices();
    bool savePdf();
    bool saveImages();
    bool exportMessages();
    const NoticeRun& run() const { return m_run; }

private:
    bool ready();
    // Counts the notices the first time any of them goes out.
    void given(const QString& output);
    QString fileStem() const;
    int perPage() const;

    AppContext& m_ctx;
    QString m_period;
    QString m_className;
    std::vector<qint64> m_chosen;
    QLabel* m_head = nullptr;
    QDateEdit* m_due = nullptr;
    QComboBox* m_perPage = nullptr;
    QCheckBox* m_chosenOnly = nullptr;
    QTableWidget* m_lines = nullptr;
    NoticeRun m_run;
    bool m_loaded = false;
    bool m_counted = false;
};

} // namespace shouju
