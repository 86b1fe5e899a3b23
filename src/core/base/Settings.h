#pragma once

#include "core/text/CapitalAmount.h"

#include <QString>
#include <QStringList>

namespace shouju {

// Sections and keys of the settings file.
namespace setting {
inline const QString kMain = QStringLiteral("主设置");
inline const QString kTable = QStringLiteral("表格设置");
// The store: a PostgreSQL connection string under 服务器; empty or absent: the embedded file.
inline const QString kDatabase = QStringLiteral("数据库");
inline const QString kServer = QStringLiteral("服务器");

inline const QString kTitle = QStringLiteral("单据标题");
inline const QString kUnit1 = QStringLiteral("单位文字1");
inline const QString kUnit2 = QStringLiteral("单位文字2");
inline const QString kPhone = QStringLiteral("电话文字");
inline const QString kAddress = QStringLiteral("地址文字");
inline const QString kAccountant = QStringLiteral("会计人员");
inline const QString kPayee = QStringLiteral("收款人员");
inline const QString kClasses = QStringLiteral("班级设置");
inline const QString kObjectName = QStringLiteral("对象名称");
inline const QString kFontSize = QStringLiteral("字号大小");
inline const QString kFontName = QStringLiteral("收据字体");
inline const QString kLineWidth = QStringLiteral("边框线宽度");
inline const QString kDotted = QStringLiteral("使用虚线");
inline const QString kTopMargin = QStringLiteral("上边距");
inline const QString kLeftMargin = QStringLiteral("左边距");
inline QString columnTitle(int n)
{
    return QStringLiteral("格标题%1").arg(n);
} // n = 1..6
inline const QString kRightText = QStringLiteral("右边竖文字");
// Days deleted records stay in the recycle bin before they may be purged;
// absent or not a number: they stay for good.
inline const QString kRecycleDays = QStringLiteral("回收站保留天数");
// 0: a receipt printed again carries no 补打 mark.
inline const QString kReprintMark = QStringLiteral("补打标记");
// The payment methods a receipt may record, separated by "|".
inline const QString kPayMethods = QStringLiteral("收款方式");
inline const QString kDefaultPayMethods = QStringLiteral("现金|微信|支付宝|银行转账|其他");
// The method the last receipt saved on this computer recorded.
inline const QString kLastPayMethod = QStringLiteral("上次收款方式"); // no longer written or read
inline const QString kDefaultPayMethod = QStringLiteral("默认收款方式");
// "规范": the capitals finance staff write (壹仟陆佰元整); anything else the classic form.
inline const QString kCapitalStyle = QStringLiteral("大写格式");
inline const QString kStandardCapitals = QStringLiteral("规范");
// Who last logged in on this computer: the login proposes the name.
inline const QString kLastUser = QStringLiteral("上次登录用户");
// How far the meal fund's term balance may stand from nothing, in percent of its income (default 2).
inline const QString kMealBalanceLimit = QStringLiteral("伙食结余限度");
// [表格设置] Where the paper receipt prints its payment method: "X,Y" in twips
// from the receipt block's top left; absent, the method is not printed.
inline const QString kPayMethodPosition = QStringLiteral("收款方式位置");
// The method whose takings are counted at the day's close.
inline const QString kCash = QStringLiteral("现金");
// [缴费通知] The payment notices' texts (通知文字1–3, 短信文字1–3: the first,
// second and third notice), the payment code picture and the days to the due date.
inline const QString kNotices = QStringLiteral("缴费通知");
inline QString noticeText(int round)
{
    return QStringLiteral("通知文字%1").arg(round);
} // round = 1..3
inline QString noticeMessage(int round)
{
    return QStringLiteral("短信文字%1").arg(round);
}
inline const QString kNoticeQr = QStringLiteral("收款码图片");
inline const QString kNoticeDueDays = QStringLiteral("缴费期限天数");
// [银行对账] Per bank (the key its name), the columns of its statement files:
// "日期=交易日期;金额=贷方发生额;对方=对方户名;摘要=摘要;流水号=交易流水号".
inline const QString kBankStatements = QStringLiteral("银行对账");
// [收费公示] The fee publication's basis (收费依据, or 依据N for column N),
// scope, complaint telephone and a closing note.
inline const QString kPublication = QStringLiteral("收费公示");
inline const QString kPublicationBasis = QStringLiteral("收费依据");
inline QString publicationBasis(int column)
{
    return QStringLiteral("依据%1").arg(column);
} // column = 1..6
inline const QString kPublicationScope = QStringLiteral("收费范围");
inline const QString kComplaintPhone = QStringLiteral("投诉电话");
inline const QString kPublicationNote = QStringLiteral("公示说明");
} // namespace setting

// A value is read as into a buffer of this size: at most one character fewer.
inline constexpr int kSettingBufferSize = 500;

QString ReadSetting(const QString& section, const QString& key, const QString& filePath);
// The office's form of capital amounts, from [主设置] 大写格式.
CapitalStyle capitalStyle(const QString& filePath);
bool WriteSetting(const QString& section, const QString& key, const QString& value, const QString& filePath);

// The payment methods of the settings (the default list when the key is absent or empty).
QStringList payMethods(const QString& filePath);
// The fee column (1–6) that is the meal fee: [主设置] 伙食费列, else the column
// titled 伙食费, else the second.
int mealColumn(const QString& filePath);
// [主设置] 伙食结余限度 in hundredths of a percent: 200 (2 %) when absent or no positive number.
int mealBalanceLimit(const QString& filePath);
// The six fee columns' titles as the office set them, 收费N where one is blank.
QStringList feeTitles(const QString& filePath);

// The class names of a class-list value: the pieces between the separators, empty pieces skipped.
QStringList splitClassList(const QString& value);

} // namespace shouju
