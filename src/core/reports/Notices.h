#pragma once

#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"

#include <QDate>
#include <QImage>
#include <QPagedPaintDevice>
#include <QSqlDatabase>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace shouju {

// What the office says on its payment notices, from the settings' [缴费通知]:
// the notice's text and the text message's, each for the first, second and
// third notice, with {学校} {姓名} {班级} {期间} {金额} {期限} filled in.
struct NoticeSettings
{
    std::array<QString, 3> body;
    std::array<QString, 3> message;
    QString qrImage; // a payment code picture printed on each notice; empty: none
    int dueDays = 7; // the due date proposed, this many days after today
};
NoticeSettings noticeSettings(const QString& settingsPath);

// What fills a notice's text: {学校} {姓名} {班级} {期间} {金额} {期限}.
struct NoticeFields
{
    QString school, name, className, period, amount, due;
};
QString fillNoticeText(QString pattern, const NoticeFields& fields);

// A text message may hold this many characters.
inline constexpr int kMessageLength = 70;

// 缴费通知单: one child's notice of what it still owes.
struct Notice
{
    qint64 childId = 0;
    QString name;
    QString className;
    QString number; // 学号
    QString phone;  // the guardian's
    std::vector<std::pair<QString, Money>> fees; // each fee column still owed: its title and amount
    Money credit;   // 预收 that comes off
    Money total;    // what is to be paid
    int round = 1;  // 1, 2, or 3 for the third and every later notice
    std::vector<qint64> bills; // the bills it is about, each counted when the notice goes out
    QString body;
    QString message; // at most kMessageLength characters
};

struct NoticeRun
{
    QString school;
    QString period;    // a period key, or empty: every period
    QString className; // a class, or empty: every class
    QDate issued;
    QDate due;
    QImage qr; // null: none
    std::vector<Notice> notices; // by class, then name, as the arrears list
    int messagesShortened = 0;   // texts that had to lose the school's name or their end
    QString periodText() const;
    qint64 count(int round) const;
};

struct NoticeRequest
{
    QString period;    // a period key, or empty: every period
    QString className; // empty: every class
    std::vector<qint64> children; // when not empty, only these children
    QDate issued;
    QDate due;
};

// The notices of the children who still owe on the selection's bills (as the
// arrears list finds them); a child who owes nothing gets none. Each notice's
// round is one more than the most any of its bills was given, up to three.
std::optional<NoticeRun> noticeRun(const QSqlDatabase& db, const NoticeRequest& request, const QStringList& feeTitles,
                                   const QString& school, const NoticeSettings& settings, QString* error);

// Counts the run's notices on their bills and logs the run (缴费通知), in one transaction.
Status recordNotices(const QSqlDatabase& db, const NoticeRun& run, const QString& output, const ActivityStamp& stamp);

// The notices perPage (2, 3 or 4) to an A4 page, cut lines between them.
bool renderNoticePages(QPagedPaintDevice& device, const NoticeRun& run, int perPage);
void setNoticePage(QPagedPaintDevice& device);
int noticePageCount(const NoticeRun& run, int perPage);
Status saveNoticesPdf(const NoticeRun& run, int perPage, const QString& path);

// One notice as a picture for a class chat; its text is kept in the picture's
// "Description" as well.
QImage noticeImage(const NoticeRun& run, const Notice& notice);
// One PNG per notice in folder (class_name_学号.png), each written whole;
// the files' names in written.
Status saveNoticeImages(const NoticeRun& run, const QString& folder, QStringList* written = nullptr);
// The text messages as CSV for a messaging service: phone, name, text.
Status writeNoticeMessages(const NoticeRun& run, const QString& path);

} // namespace shouju
