#pragma once

#include <QDialog>

#include <vector>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace shouju {

struct AppContext;

// What the payment notices and the fee publication say: their texts, the
// payment code picture, the days to pay, the basis, scope and complaint telephone.
class NoticeSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NoticeSettingsDialog(AppContext& ctx, QWidget* parent = nullptr);

    bool save();

private:
    struct Field
    {
        QString section;
        QString key;
        QLineEdit* box;
    };
    QLineEdit* addField(QFormLayout* form, const QString& section, const QString& key, const QString& caption,
                        const QString& objectName, const QString& tip);
    void countCharacters();

    AppContext& m_ctx;
    std::vector<Field> m_fields;
    std::vector<QLineEdit*> m_messages;
    QLabel* m_messageNote = nullptr;
};

} // namespace shouju
