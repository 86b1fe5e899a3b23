/*
 * Builds a run of payment notices for the children who still owe, records it, and turns it into
 * printed pages, phone pictures or a text-message list. noticeRun reads the arrears list and how
 * many notices each bill has already had, picks each child's round, and fills that round's notice
 * and message texts from NoticeSettings. recordNotices stores one BillNotices row per notice and
 * bill, and those rows raise the round of the next run. The A4 pages, the PDF and the PNG pictures
 * all draw each notice through the same painting routine in points, so they look alike at any
 * resolution.
 */
#include "core/reports/Notices.h"

#include "core/base/AtomicFile.h"
#include "core/base/PdfFile.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/reports/Arrears.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/stores/Bills.h"
#include "core/text/TextUtil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QVariant>

#include <algorithm>
#include <set>

namespace shouju {

namespace {

// Default notice texts for rounds one, two and three, by index round − 1. noticeSettings uses one
// only when that round's setting is blank.
const std::array<QString, 3> kBodies = {
    QStringLiteral("您好！{姓名}小朋友{期间}的费用尚未缴清，请于{期限}前到园缴纳或扫码支付，谢谢您的支持与配合！"),
    QStringLiteral("您好！{姓名}小朋友{期间}的费用至今仍未缴清，请于{期限}前缴纳。如有困难，请与园方联系。"),
    QStringLiteral("您好！{姓名}小朋友{期间}的费用经两次通知仍未缴清，请务必于{期限}前缴纳，逾期请到园办公室说明情况。"),
};
// Default text-message patterns, indexed the same way. Unlike the notice texts, they start with
// {学校} and its colon, which messageOf drops first when a message runs too long.
const std::array<QString, 3> kMessages = {
    QStringLiteral("{学校}：{姓名}家长您好，{期间}费用{金额}元尚未缴清，请于{期限}前缴纳。"),
    QStringLiteral("{学校}：{姓名}家长您好，{期间}费用{金额}元仍未缴清，请于{期限}前缴纳（第二次通知）。"),
    QStringLiteral("{学校}：{姓名}家长您好，{期间}费用{金额}元经两次通知仍未缴清，请于{期限}前缴纳（第三次通知）。"),
};
const QString kFace = QStringLiteral("宋体");
const QString kHeadingFace = QStringLiteral("黑体");

// An A4 page in points, portrait, inside 10 mm margins.
constexpr double kMargin = 10 / 25.4 * 72;
// The printable area is 595.28 × 841.89 pt less a 28.35 pt margin on each side, about 538.6 ×
// 785.2 pt. Every box below is placed inside it, and renderNoticePages splits its height among the
// notices on a page.
constexpr double kContentWidth = 595.28 - 2 * kMargin;
constexpr double kContentHeight = 841.89 - 2 * kMargin;
constexpr double kPad = 12;

QString shortDay(QDate day)
{
    return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

// Round 1 gets no suffix. Round 2 gets the second-notice mark. Any round of 3 or more gets the
// third-notice mark, which matches rounds being capped at three.
QString roundTitle(int round)
{
    return round == 2 ? QStringLiteral("（第二次通知）") : round >= 3 ? QStringLiteral("（第三次通知）") : QString();
}

// Fills every placeholder from the run and the notice. The school is passed separately so that
// messageOf can fill the pattern a second time without it.
QString filled(const QString& pattern, const NoticeRun& run, const Notice& notice, const QString& school)
{
    return fillNoticeText(pattern, {school, notice.name, notice.className, run.periodText(),
                                    notice.total.toFixedText(), shortDay(run.due)});
}

// The message in at most kMessageLength characters: without the school's
// name (and what sets it off) when that is enough, else cut with "…".
QString messageOf(const QString& pattern, const NoticeRun& run, const Notice& notice, bool* shortened)
{
    // First try: the full message with the school. *shortened is set whenever this is over the
    // limit, even if dropping the school alone is enough, so the run's count covers both ways of
    // shortening.
    QString text = filled(pattern, run, notice, run.school);
    *shortened = text.size() > kMessageLength;
    if (!*shortened)
        return text;
    // Filling {学校} with nothing leaves the colon or spaces that followed it at the front, and the
    // loop strips them.
    text = filled(pattern, run, notice, {});
    while (!text.isEmpty() && (text.front() == u'：' || text.front() == u':' || text.front().isSpace()))
        text.remove(0, 1);
    // Still too long, so it is cut to 69 characters plus "…", exactly kMessageLength. For example,
    // a 78-character text without the school becomes 69 + 1 = 70.
    if (text.size() > kMessageLength)
        text = text.left(kMessageLength - 1) + u'…';
    return text;
}

// One notice in a box of the page (points), its size scaled by how many share the page.
void paintNotice(QPainter& painter, const QRectF& box, const NoticeRun& run, const Notice& notice, double scale)
{
    // Fonts are sized against the painter's device, and every length is multiplied by scale. With
    // fewer notices per page, each one draws proportionally larger.
    const QPaintDevice& device = *painter.device();
    const QFont title = pointFont(kHeadingFace, 14 * scale, true, device);
    const QFont text = pointFont(kFace, 10 * scale, false, device);
    const QFont bold = pointFont(kFace, 10 * scale, true, device);
    const QFont small = pointFont(kFace, 8.5 * scale, false, device);
    const double line = 16 * scale;
    // The inner area is inset 12 pt left and right and 9.6 pt top and bottom. Every position below
    // is measured from it.
    const QRectF inner = box.adjusted(kPad, kPad * 0.8, -kPad, -kPad * 0.8);
    painter.setPen(Qt::black);

    painter.setFont(title);
    const double titleHeight = 24 * scale;
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                     (run.school.isEmpty() ? QString() : run.school + u' ') + QStringLiteral("缴费通知单") +
                         roundTitle(notice.round));
    double y = inner.top() + titleHeight;

    // The payment code sits at the right of everything under the title.
    double right = inner.right();
    if (!run.qr.isNull()) {
        // The code's side is at most 96 × scale, but it also leaves one line free below it for the
        // caption, so a short box shrinks the code instead of letting the caption fall out.
        const double side = std::min(inner.bottom() - y - line, 96 * scale);
        const QRectF code(inner.right() - side, y, side, side);
        painter.drawImage(code, run.qr);
        painter.setFont(small);
        // The caption box is 40 pt wider than the code and centred under it, so a caption wider
        // than a small code is not clipped.
        painter.drawText(QRectF(code.left() - 20, code.bottom(), side + 40, line), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("扫码缴费"));
        // Text and the amount table stop 12 pt left of the code. Without a code they use the full
        // inner width.
        right = code.left() - kPad;
    }
    const double width = right - inner.left();

    painter.setFont(text);
    QString who = QStringLiteral("幼儿：%1　班级：%2").arg(notice.name, notice.className);
    if (!notice.number.isEmpty())
        who += QStringLiteral("　学号：") + notice.number;
    who += QStringLiteral("　期间：") + run.periodText();
    painter.drawText(QRectF(inner.left(), y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(text, painter.device()).elidedText(who, Qt::ElideRight, width));
    y += line + 3 * scale;

    // The amounts as a table of two rows: the items, then what each asks.
    QStringList heads;
    QStringList amounts;
    for (const auto& [fee, amount] : notice.fees) {
        heads << fee;
        amounts << amount.toFixedText();
    }
    // Credit appears as its own column with a negative sign, before the total, only when it is not
    // zero.
    if (notice.credit != Money{}) {
        heads << QStringLiteral("预收抵扣");
        amounts << (Money{} - notice.credit).toFixedText();
    }
    heads << QStringLiteral("应缴合计");
    amounts << notice.total.toFixedText();
    const QFontMetricsF metrics(bold, painter.device());
    std::vector<double> widths;
    double natural = 0;
    // Each column's natural width is the wider of its heading and its amount in bold, plus 10 ×
    // scale of padding.
    for (int c = 0; c < heads.size(); ++c) {
        widths.push_back(std::max(metrics.horizontalAdvance(heads[c]), metrics.horizontalAdvance(amounts[c])) +
                         10 * scale);
        natural += widths.back();
    }
    // If the columns don't fit, they shrink to fill the width exactly. If there is room, they
    // stretch by up to 1.6 times. For example, natural 500 in width 400 gives 0.8, and natural 200
    // in width 400 gives 1.6 (a 320-wide table).
    const double factor = natural > width ? width / natural : std::max(1.0, std::min(1.6, width / natural));
    QPen rule(Qt::black);
    rule.setWidthF(0.6);
    painter.setPen(rule);
    double x = inner.left();
    for (int c = 0; c < heads.size(); ++c) {
        const double w = widths[std::size_t(c)] * factor;
        // The total column is the last, and only its heading is bold. Every amount is bold.
        const bool last = c == heads.size() - 1;
        painter.fillRect(QRectF(x, y, w, line), QColor(235, 235, 235));
        painter.drawRect(QRectF(x, y, w, line));
        painter.drawRect(QRectF(x, y + line, w, line));
        painter.setFont(last ? bold : text);
        painter.drawText(QRectF(x, y, w, line), Qt::AlignCenter, heads[c]);
        painter.setFont(bold);
        painter.drawText(QRectF(x, y + line, w - 4 * scale, line), Qt::AlignRight | Qt::AlignVCenter, amounts[c]);
        x += w;
    }
    y += 2 * line + 6 * scale;

    const double footer = line;
    painter.setFont(text);
    // The body text takes whatever height is left above the footer line, but never less than one
    // line, so it may overlap the footer when the box is tight.
    const QRectF said(inner.left(), y, width, std::max(line, inner.bottom() - footer - y));
    painter.drawText(said, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notice.body);

    painter.setFont(bold);
    painter.drawText(QRectF(inner.left(), inner.bottom() - footer, width, footer), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("缴费期限：") + shortDay(run.due));
    painter.setFont(text);
    painter.drawText(QRectF(inner.left(), inner.bottom() - footer, width, footer), Qt::AlignRight | Qt::AlignBottom,
                     (run.school.isEmpty() ? QString() : run.school + QStringLiteral("　")) + shortDay(run.issued));
}

// Two notices per page draw at 1.3 times, three at 1.15, four at 1.0. noticeImage uses the
// four-per-page size.
double scaleFor(int perPage)
{
    return perPage <= 2 ? 1.3 : perPage == 3 ? 1.15 : 1.0;
}

// The notice's facts as lines of text, for a picture's metadata: who, the period, each owed fee,
// the credit, the total, then the body.
QString plainText(const NoticeRun& run, const Notice& notice)
{
    QStringList parts{notice.name, notice.className, run.periodText()};
    for (const auto& [fee, amount] : notice.fees)
        parts << fee + u' ' + amount.toFixedText();
    if (notice.credit != Money{})
        parts << QStringLiteral("预收抵扣 ") + (Money{} - notice.credit).toFixedText();
    parts << QStringLiteral("应缴合计 ") + notice.total.toFixedText() << notice.body;
    return parts.join(u'\n');
}

// Each path separator or other character in kBad, and each control character, becomes "_".
// Surrounding spaces are trimmed, so the result may be empty.
QString safeName(QString text)
{
    static const QString kBad = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : text)
        if (kBad.contains(c) || c.unicode() < 0x20)
            c = u'_';
    return text.trimmed();
}

} // namespace

// Placeholders are replaced in a fixed order, each one everywhere it appears. A placeholder absent
// from the pattern is simply not used.
QString fillNoticeText(QString pattern, const NoticeFields& fields)
{
    pattern.replace(QStringLiteral("{学校}"), fields.school)
        .replace(QStringLiteral("{姓名}"), fields.name)
        .replace(QStringLiteral("{班级}"), fields.className)
        .replace(QStringLiteral("{期间}"), fields.period)
        .replace(QStringLiteral("{金额}"), fields.amount)
        .replace(QStringLiteral("{期限}"), fields.due);
    return pattern;
}

// Each round's texts are read separately. A blank setting falls back to that round's default, so
// one customised round does not affect the others.
NoticeSettings noticeSettings(const QString& settingsPath)
{
    NoticeSettings settings;
    for (int round = 1; round <= 3; ++round) {
        const QString body = ReadSetting(setting::kNotices, setting::noticeText(round), settingsPath).trimmed();
        const QString message = ReadSetting(setting::kNotices, setting::noticeMessage(round), settingsPath).trimmed();
        settings.body[std::size_t(round - 1)] = body.isEmpty() ? kBodies[std::size_t(round - 1)] : body;
        settings.message[std::size_t(round - 1)] = message.isEmpty() ? kMessages[std::size_t(round - 1)] : message;
    }
    settings.qrImage = ReadSetting(setting::kNotices, setting::kNoticeQr, settingsPath).trimmed();
    bool number = false;
    // The due-day count is taken only if it is a whole number from 0 to 366. Anything else leaves
    // the default of 7.
    const int days = ReadSetting(setting::kNotices, setting::kNoticeDueDays, settingsPath).trimmed().toInt(&number);
    if (number && days >= 0 && days <= 366)
        settings.dueDays = days;
    return settings;
}

// With no period key, the label is "as of" the issue day, since the run then covers every period.
QString NoticeRun::periodText() const
{
    return period.isEmpty() ? QStringLiteral("截至%1").arg(shortDay(issued)) : bills::periodLabel(period);
}

qint64 NoticeRun::count(int round) const
{
    return std::count_if(notices.begin(), notices.end(), [round](const Notice& n) { return n.round == round; });
}

std::optional<NoticeRun> noticeRun(const QSqlDatabase& db, const NoticeRequest& request, const QStringList& feeTitles,
                                   const QString& school, const NoticeSettings& settings, QString* error)
{
    NoticeRun run;
    run.school = school.trimmed();
    run.period = request.period.trimmed();
    run.className = request.className.trimmed();
    run.issued = request.issued;
    // An explicit due date wins. Otherwise it is the issue day plus the configured days, e.g.
    // issued on the 3rd with 7 days gives the 10th.
    run.due = request.due.isValid() ? request.due : request.issued.addDays(settings.dueDays);
    if (!settings.qrImage.isEmpty()) {
        // The code picture is loaded once for the whole run. A configured path that can't be read
        // stops the run instead of printing notices without a code.
        run.qr = QImage(settings.qrImage);
        if (run.qr.isNull()) {
            *error = QStringLiteral("收款码图片读不出来：%1（请在设置中重新选择，或清空它）").arg(settings.qrImage);
            return std::nullopt;
        }
    }
    const auto arrears = arrearsReport(db, run.period, run.className, feeTitles, error);
    if (!arrears)
        return std::nullopt;
    // An empty request means every child on the arrears list. Otherwise only the listed ids get
    // notices.
    const std::set<qint64> chosen(request.children.begin(), request.children.end());

    Statement query(db);
    QHash<qint64, int> given; // notices per bill
    // Counts earlier notices for every bill in one query. A bill never noticed is absent, and
    // given.value gives it 0.
    if (!query.exec(QStringLiteral("select BillID, count(*) from BillNotices group by BillID"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        given.insert(query.value(0).toLongLong(), query.value(1).toInt());

    for (const ArrearsLine& line : arrears->lines) {
        if (!chosen.empty() && !chosen.count(line.childId))
            continue;
        Notice notice;
        notice.childId = line.childId;
        notice.name = line.name;
        notice.className = line.className;
        notice.number = line.number;
        notice.phone = line.phone;
        const Fees balance = line.balance();
        // Six fee columns are checked, and only those with a nonzero balance are listed. A missing
        // title becomes a numbered fee label.
        for (int c = 0; c < 6; ++c)
            if (balance[std::size_t(c)] != Money{})
                notice.fees.emplace_back(feeTitles.value(c, QStringLiteral("收费%1").arg(c + 1)),
                                         balance[std::size_t(c)]);
        notice.credit = line.credit;
        notice.total = line.balanceTotal();
        notice.bills = line.bills;
        // The round follows the most-noticed of the child's bills. For example, bills given 0 and
        // 2 times give round 3, and a bill given 5 times still gives 3.
        int most = 0;
        for (const qint64 bill : notice.bills)
            most = std::max(most, given.value(bill));
        notice.round = std::min(3, most + 1);
        const std::size_t r = std::size_t(notice.round - 1);
        // Both texts are filled only after round, fees and total are set, because the templates
        // and the amount read them.
        notice.body = filled(settings.body[r], run, notice, run.school);
        bool shortened = false;
        notice.message = messageOf(settings.message[r], run, notice, &shortened);
        run.messagesShortened += shortened ? 1 : 0;
        run.notices.push_back(std::move(notice));
    }
    return run;
}

Status recordNotices(const QSqlDatabase& db, const NoticeRun& run, const QString& output, const ActivityStamp& stamp)
{
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    // One row per notice and bill, so a child owing on three bills adds three rows, and each of
    // those bills counts one notice more next time.
    std::vector<QVariantList> rows;
    for (const Notice& notice : run.notices)
        for (const qint64 bill : notice.bills)
            rows.push_back({bill, notice.childId, notice.round, stamp.when, stamp.user});
    // Rows are inserted in batches of multi-row statements. The at-least-one guard keeps the loop
    // advancing. For example, 1200 rows at 500 per statement give statements of 500, 500 and 200
    // rows.
    const std::size_t perStatement = std::max<std::size_t>(1, dialect::rowsPerStatement(db, 5, 500));
    for (std::size_t first = 0; first < rows.size(); first += perStatement) {
        const std::size_t last = std::min(rows.size(), first + perStatement);
        QStringList tuples;
        for (std::size_t i = first; i < last; ++i)
            tuples << QStringLiteral("(?, ?, ?, ?, ?)");
        Statement insert(db);
        insert.prepare(QStringLiteral("insert into BillNotices (BillID, YouID, Round, CreatedAt, CreatedBy) values ") +
                       tuples.join(u','));
        for (std::size_t i = first; i < last; ++i)
            for (const QVariant& v : rows[i])
                insert.addBindValue(v);
        if (!insert.exec())
            return Status::failure(ErrDatabase, insert.lastError().text());
    }
    // The log line gives the period, the class (or all classes) and the count, then a per-round
    // breakdown listing only rounds that occur, then the output path when there is one.
    QString summary = QStringLiteral("%1 %2 %3 份").arg(run.periodText(),
                                                        run.className.isEmpty() ? QStringLiteral("全部班级") : run.className)
                          .arg(run.notices.size());
    QStringList rounds;
    for (int round = 1; round <= 3; ++round)
        if (const qint64 n = run.count(round))
            rounds << QStringLiteral("第%1次 %2").arg(round).arg(n);
    if (!rounds.isEmpty())
        summary += QStringLiteral("（%1）").arg(rounds.join(QStringLiteral("，")));
    if (!output.isEmpty())
        summary += QStringLiteral(" → ") + output;
    QString error;
    // The activity entry is written inside the same transaction. Any failure here or above returns
    // before commit, so notice counts are not committed without their log entry.
    if (!appendActivity(db, stamp, {QStringLiteral("缴费通知"), 0, summary}, &error, LogTiming::WithCommit))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

void setNoticePage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));
}

int noticePageCount(const NoticeRun& run, int perPage)
{
    // Same clamp as renderNoticePages, so the count matches the pages drawn. For example, 7
    // notices at 3 per page gives (7 + 2) / 3 = 3 pages.
    perPage = std::clamp(perPage, 2, 4);
    return int((run.notices.size() + std::size_t(perPage) - 1) / std::size_t(perPage));
}

bool renderNoticePages(QPagedPaintDevice& device, const NoticeRun& run, int perPage)
{
    perPage = std::clamp(perPage, 2, 4);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Scaling from 72 dpi lets every coordinate below be given in points, whatever the device's
    // resolution.
    painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
    const double height = kContentHeight / perPage;
    const QFont cutFont = pointFont(kFace, 7, false, device);
    QPen cut(QColor(110, 110, 110));
    cut.setWidthF(0.6);
    cut.setStyle(Qt::DashLine);
    for (std::size_t i = 0; i < run.notices.size(); ++i) {
        const int slot = int(i % std::size_t(perPage));
        // A new page begins before each notice that fills slot 0, except the first. If the device
        // can't start a page, painting ends and the call fails.
        if (i > 0 && slot == 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        const QRectF box(0, slot * height, kContentWidth, height);
        paintNotice(painter, box, run, run.notices[i], scaleFor(perPage));
        // A cut line under every notice that has another one below it.
        if (slot < perPage - 1 && i + 1 < run.notices.size()) {
            const double y = box.bottom();
            painter.setPen(cut);
            painter.drawLine(QPointF(0, y), QPointF(kContentWidth, y));
            painter.setFont(cutFont);
            const QString label = QStringLiteral("✂ 沿虚线剪开");
            const double w = QFontMetricsF(cutFont, painter.device()).horizontalAdvance(label) + 8;
            // The label sits on a white patch 20 pt from the right edge, so the dashed line is
            // visibly broken around it.
            const QRectF tag(kContentWidth - w - 20, y - 5, w, 10);
            painter.fillRect(tag, Qt::white);
            painter.setPen(QColor(110, 110, 110));
            painter.drawText(tag, Qt::AlignCenter, label);
        }
    }
    return painter.end();
}

Status saveNoticesPdf(const NoticeRun& run, int perPage, const QString& path)
{
    return writePdfFile(path, QStringLiteral("缴费通知单"), [&](QPdfWriter& writer) {
        setNoticePage(writer);
        return renderNoticePages(writer, run, perPage);
    });
}

QImage noticeImage(const NoticeRun& run, const Notice& notice)
{
    // A quarter of an A4 page at 192 dots per inch: sharp on a phone.
    constexpr double kDpi = 192;
    // A quarter of the content area: about 538.6 × 196.3 pt, which is 1436 × 523 pixels at 192
    // dpi.
    const double height = kContentHeight / 4;
    QImage image(int(kContentWidth * kDpi / 72), int(height * kDpi / 72), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(kDpi / 0.0254));
    image.setDotsPerMeterY(int(kDpi / 0.0254));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(kDpi / 72, kDpi / 72);
        paintNotice(painter, QRectF(0, 0, kContentWidth, height), run, notice, scaleFor(4));
    }
    image.setText(QStringLiteral("Title"), notice.name);
    image.setText(QStringLiteral("Description"), plainText(run, notice));
    return image;
}

Status saveNoticeImages(const NoticeRun& run, const QString& folder, QStringList* written)
{
    if (!QFileInfo(folder).isDir())
        return Status::failure(ErrFileAccess, folder + QStringLiteral(": 不是一个文件夹"));
    // Stems are class_name, plus _学号 when there is one. A stem already used in this run gets the
    // child's id appended, so two same-named children don't overwrite each other.
    QSet<QString> used;
    for (const Notice& notice : run.notices) {
        QString stem = safeName(QStringLiteral("%1_%2%3").arg(notice.className, notice.name,
                                                               notice.number.isEmpty() ? QString() : u'_' + notice.number));
        if (used.contains(stem))
            stem += QStringLiteral("_%1").arg(notice.childId);
        used.insert(stem);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is encoded in memory first, so only complete bytes reach writeFileAtomically.
        if (!noticeImage(run, notice).save(&buffer, "PNG"))
            return Status::failure(ErrFileAccess, stem + QStringLiteral(".png: the picture could not be made"));
        const QString path = QDir(folder).filePath(stem + QStringLiteral(".png"));
        // The first failure stops the loop. Pictures already written stay, and their names are
        // already in written.
        if (const Status saved = writeFileAtomically(path, bytes, FileAccess::OwnerOnly); !saved)
            return saved;
        if (written)
            *written << QFileInfo(path).fileName();
    }
    return Status::success();
}

Status writeNoticeMessages(const NoticeRun& run, const QString& path)
{
    ExportTable table;
    table.sheetName = QStringLiteral("短信");
    table.headers = {QStringLiteral("手机号"), QStringLiteral("姓名"), QStringLiteral("短信内容")};
    // One row per notice, in the run's order. A notice's phone is written as stored, even if it is
    // empty.
    for (const Notice& notice : run.notices)
        table.rows.push_back({notice.phone, notice.name, notice.message});
    return writeCsv(table, path);
}

} // namespace shouju
