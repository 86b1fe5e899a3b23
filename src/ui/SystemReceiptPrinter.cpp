/*
 * Sends receipts, calibration test sheets and other paged documents straight to a system print
 * queue, with no dialog. printMany and printTestSheet look up a QPrinterInfo through printerNamed,
 * take a PrintCalibration, and hand printPages a callback that paints the pages. printPages either
 * paints onto a QPrinter whose origin is the printable area or, for continuous stock, first checks
 * that the queue takes the calibrated size and, where CUPS is built in, sends an exact-size PDF
 * through printExactly. printDocument skips calibration and paper checks and uses the default
 * queue; every failure returns an ErrFileAccess Status naming the printer.
 */
#include "ui/SystemReceiptPrinter.h"

#include "core/print/CalibrationSheet.h"
#include "core/print/ExactPageSize.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#ifdef SHOUJU_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace shouju {

namespace {

using PagePainter = std::function<bool(QPagedPaintDevice&)>;

// Message naming the queue; a non-empty why is appended in full-width parentheses, an empty one
// adds nothing.
Status refused(const QPrinterInfo& info, const QString& why = {})
{
    return Status::failure(ErrFileAccess, QStringLiteral("打印机 %1 没有接受打印任务").arg(info.printerName()) +
                                              (why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why)));
}

// An empty name means the system default queue. The QPrinterInfo is returned even when null;
// callers test isNull() and then return what was written to *failure, which must point to a
// Status.
QPrinterInfo printerNamed(const QString& name, Status* failure)
{
    if (name.isEmpty()) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            *failure = Status::failure(ErrFileAccess, QStringLiteral("没有默认打印机"));
        return info;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        *failure = Status::failure(ErrFileAccess,
                                   QStringLiteral("没有找到收据打印机 %1，请在 软件设置》打印校准 里重新选择").arg(name));
    return info;
}

QPageSize continuousPaper(const PrintCalibration& calibration)
{
    // ExactMatch keeps the calibrated millimetres instead of letting Qt snap to a nearby standard
    // size.
    return QPageSize(calibration.paperSize(), QPageSize::Millimeter, QStringLiteral("收据连续纸"),
                     QPageSize::ExactMatch);
}

// A queue that lists its papers takes another size only when it says it takes
// custom sizes; one that lists none passes the job to the device as it is.
bool takesPaper(const QPrinterInfo& info, const QPageSize& paper)
{
    const QList<QPageSize> sizes = info.supportedPageSizes();
    if (sizes.isEmpty() || info.supportsCustomPageSizes())
        return true;
    const QSizeF wanted = paper.size(QPageSize::Millimeter);
    for (const QPageSize& size : sizes) {
        const QSizeF s = size.size(QPageSize::Millimeter);
        // Sizes match within 0.1 mm per side, so 80 × 140 mm matches a listed 80.05 × 140.02 mm.
        if (qAbs(s.width() - wanted.width()) < 0.1 && qAbs(s.height() - wanted.height()) < 0.1)
            return true;
    }
    return false;
}

Status paperRefused(const QPrinterInfo& info, const PrintCalibration& calibration)
{
    const QSizeF size = calibration.paperSize();
    return Status::failure(ErrFileAccess,
                           QStringLiteral("打印机 %1 不能用 %2 × %3 mm 的自定义纸张。请在这台打印机的设置里添加这个纸张尺寸，"
                                          "或在 软件设置》打印校准 里清空连续纸的纸高。")
                               .arg(info.printerName(), QString::number(size.width(), 'f', 1),
                                    QString::number(size.height(), 'f', 1)));
}

#ifdef SHOUJU_HAVE_CUPS
// The pages as a PDF of exactly the stock's size, handed to CUPS with that size
// as the job's medium, so that page N starts exactly N page lengths down.
Status printExactly(const QPrinterInfo& info, const QPageLayout& page, const PrintCalibration& calibration,
                    const QString& documentName, const PagePainter& paint)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("shouju"));
        writer.setTitle(documentName);
        // Same minimum margins as the QPrinter the caller set up, so the painted origin matches
        // the path without CUPS.
        writer.setPageLayout(
            QPageLayout(continuousPaper(calibration), QPageLayout::Portrait, page.minimumMargins(), page.units()));
        if (!paint(writer))
            return refused(info);
    }
    // Millimetres to PostScript points: 72 / 25.4 ≈ 2.835, so an 80 mm width becomes about 226.8
    // pt.
    const QSizeF points = calibration.paperSize() * (72 / 25.4);
    if (!setExactPageSize(pdf, points))
        return refused(info, QStringLiteral("纸张尺寸"));
    QTemporaryFile file;
    // The flush puts every byte in the file before CUPS reads it by name; the temporary file is
    // removed when it goes out of scope at return.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return refused(info, file.errorString());
    cups_option_t* options = nullptr;
    int count = 0;
    // CUPS custom media name with one decimal, e.g. 80 × 140 mm gives Custom.80.0x140.0mm, the
    // same size the PDF's pages were given.
    const QByteArray media = QStringLiteral("Custom.%1x%2mm")
                                 .arg(QString::number(calibration.paperSize().width(), 'f', 1),
                                      QString::number(calibration.paperSize().height(), 'f', 1))
                                 .toLatin1();
    // cupsAddOption returns the new option count, which must be carried into cupsPrintFile2 and
    // cupsFreeOptions.
    count = cupsAddOption("media", media.constData(), count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, info.printerName().toLocal8Bit().constData(),
                                   QFile::encodeName(file.fileName()).constData(), documentName.toUtf8().constData(),
                                   count, options);
    cupsFreeOptions(count, options);
    // Job id 0 means the submission failed; cupsLastErrorString gives the reason.
    if (job == 0)
        return refused(info, QString::fromUtf8(cupsLastErrorString()));
    return Status::success();
}
#endif

// Pages on the printer's own paper, or on the stock its calibration names.
Status printPages(const QPrinterInfo& info, const PrintCalibration& calibration, const QString& documentName,
                  const PagePainter& paint)
{
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    // The page's origin is the top-left of its printable area: the printer's
    // own minimum margins, none of Qt's default ones on top (the layout adds
    // the office's margins itself).
    printer.setFullPage(false);
    printer.setCopyCount(1);
    if (calibration.continuous()) {
        const QPageSize paper = continuousPaper(calibration);
        // Either refusal gives the message asking to add this size to the printer or clear the
        // continuous paper height.
        if (!takesPaper(info, paper) || !printer.setPageSize(paper))
            return paperRefused(info, calibration);
        // A queue can accept setPageSize yet keep a different size; more than 0.5 mm off on either
        // side is refused.
        const QSizeF taken = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
        if (qAbs(taken.width() - paper.size(QPageSize::Millimeter).width()) >= 0.5 ||
            qAbs(taken.height() - paper.size(QPageSize::Millimeter).height()) >= 0.5)
            return paperRefused(info, calibration);
#ifdef SHOUJU_HAVE_CUPS
        // With CUPS every continuous job leaves here; without it, the job falls through and is
        // painted on the QPrinter with the size just set.
        return printExactly(info, printer.pageLayout(), calibration, documentName, paint);
#endif
    }
    const QPageLayout page = printer.pageLayout();
    printer.setPageMargins(page.minimumMargins(), page.units());
    // A failed paint aborts the job unless the printer already reports an error, so no
    // half-painted job goes on.
    if (!paint(printer)) {
        if (printer.printerState() != QPrinter::Error)
            printer.abort();
        return refused(info);
    }
    // The printer can enter the error state while paint still returned true.
    if (printer.printerState() == QPrinter::Error)
        return refused(info);
    return Status::success();
}

} // namespace

SystemReceiptPrinter::SystemReceiptPrinter(std::function<QString()> settingsPath)
    : m_settingsPath(std::move(settingsPath))
{
}

QString SystemReceiptPrinter::settingsPath() const
{
    return m_settingsPath ? m_settingsPath() : QString();
}

Status SystemReceiptPrinter::print(const ReceiptLayout& layout, const QString& documentName)
{
    // One layout is printed as a batch of one, with no progress callback.
    return printMany({layout}, documentName, {});
}

Status SystemReceiptPrinter::printMany(const std::vector<ReceiptLayout>& layouts, const QString& documentName,
                                       const PageProgress& progress)
{
    const QString settings = settingsPath();
    Status failure;
    // An empty settings path means the default queue; otherwise the stored name is looked up, and
    // an empty stored name also falls to the default in printerNamed.
    const QPrinterInfo info = printerNamed(settings.isEmpty() ? QString() : receiptPrinterName(settings), &failure);
    if (info.isNull())
        return failure;
    // Calibration is read under the resolved queue's name, so a default queue still gets its own
    // calibration; with no settings a default-constructed one is used.
    const PrintCalibration calibration =
        settings.isEmpty() ? PrintCalibration() : PrintCalibration::read(settings, info.printerName());
    // The lambda captures locals by reference and is only called inside printPages.
    return printPages(info, calibration, documentName, [&](QPagedPaintDevice& device) {
        return renderReceiptPages(device, layouts, progress, calibration);
    });
}

// The calibration comes from the caller, not from the settings, so values not yet saved can be
// tried on paper; an empty printerName means the default queue.
Status SystemReceiptPrinter::printTestSheet(const QString& printerName, const PrintCalibration& calibration)
{
    Status failure;
    const QPrinterInfo info = printerNamed(printerName, &failure);
    if (info.isNull())
        return failure;
    const ReceiptLayout form = buildReceiptLayout(LayoutSettings::read(settingsPath()), ReceiptTexts());
    return printPages(info, calibration, QStringLiteral("打印测试页"), [&](QPagedPaintDevice& device) {
        return renderCalibrationSheet(device, form, info.printerName(), calibration);
    });
}

Status SystemReceiptPrinter::printDocument(const QString& documentName,
                                           const std::function<bool(QPagedPaintDevice&)>& render)
{
    Status failure;
    const QPrinterInfo info = printerNamed(QString(), &failure);
    if (info.isNull())
        return failure;
    // No calibration, paper check or margin change: the default queue's own page layout is used.
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setCopyCount(1);
    // Same abort rule as printPages: only a printer not already in error is aborted.
    if (!render(printer) || printer.printerState() == QPrinter::Error) {
        if (printer.printerState() != QPrinter::Error)
            printer.abort();
        return refused(info);
    }
    return Status::success();
}

} // namespace shouju
