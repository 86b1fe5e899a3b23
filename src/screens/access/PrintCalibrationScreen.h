#pragma once

#include "core/print/PrintCalibration.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace shouju {

struct AppContext;

// 打印校准: where one printer puts the form on the paper, tried on a test
// sheet and kept in the settings file under that printer's name.
class PrintCalibrationScreen : public QDialog
{
    Q_OBJECT
public:
    explicit PrintCalibrationScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The printer whose calibration is shown (the default printer's own name
    // when the default is chosen); empty when the system has none.
    QString printerName() const;
    PrintCalibration calibration() const;
    void setCalibration(const PrintCalibration& calibration);
    // Moves the whole form by millimetres, right and down.
    void moveForm(double right, double down);
    bool save();
    void printTestSheet();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void loadPrinter();
    void showPreview();
    // Asks whether to keep changes not saved; false when they could not be written.
    bool settleChanges();
    // Writes the values shown for the printer shown, and with choosePrinter,
    // that printer as the receipt printer; says so when the file refuses.
    bool keep(bool choosePrinter);

    AppContext& m_ctx;
    QComboBox* m_printer = nullptr;
    QDoubleSpinBox* m_offsetX = nullptr;
    QDoubleSpinBox* m_offsetY = nullptr;
    QDoubleSpinBox* m_scale = nullptr;
    QDoubleSpinBox* m_paperWidth = nullptr;
    QDoubleSpinBox* m_paperHeight = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_status = nullptr;
    PrintCalibration m_saved;
    QString m_shownPrinter;
    int m_shownIndex = 0;
};

} // namespace shouju
