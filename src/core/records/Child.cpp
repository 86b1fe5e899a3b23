/*
 * Describes the register of children, the table you, as a RecordTable whose columns follow the
 * child screen's order. The first call builds it and later calls share it. Each column the clerk
 * types is bound to its ChildRecord field by an accessor lambda. The key and the pinyin initials
 * have no accessor, so the record struct never holds them.
 */
#include "core/records/Child.h"

namespace shouju {

// Each call returns the same table object, built on the first call.
const RecordTable<ChildRecord>& childRecord()
{
    using K = ColumnKind;
    using C = ChildRecord;
    // A column the clerk types goes into the exports, the log's change lines and the screen's
    // write.
    constexpr unsigned kTyped = Exported | Logged | Edited;
    // The RecordTable constructor adds Stored to every column, so YouID and XinNamePY count among
    // the stored names too. imgUrl lacks Exported, so photos stay out of exports. XinNamePY has no
    // accessor, so values() gives it an empty string and fromValues() skips it. With no final
    // argument, the table keeps the default recycle table.
    static const RecordTable<ChildRecord> table(
        QStringLiteral("you"), QStringLiteral("名册"), QStringLiteral("人"),
        {
            {{QStringLiteral("YouID"), K::Key, QStringLiteral("ID"), Exported}},
            {{QStringLiteral("XinName"), K::Text, QStringLiteral("姓名"), Searched | kTyped},
             [](C& c) -> QString& { return c.XinName; }},
            {{QStringLiteral("XieHao"), K::Text, QStringLiteral("学号"), Searched | kTyped},
             [](C& c) -> QString& { return c.XieHao; }},
            {{QStringLiteral("HuJi"), K::Text, QStringLiteral("户籍"), kTyped},
             [](C& c) -> QString& { return c.HuJi; }},
            {{QStringLiteral("JiaZhangName"), K::Text, QStringLiteral("家长"), kTyped},
             [](C& c) -> QString& { return c.JiaZhangName; }},
            {{QStringLiteral("tel"), K::Text, QStringLiteral("电话"), kTyped},
             [](C& c) -> QString& { return c.tel; }},
            {{QStringLiteral("ShengDate"), K::Text, QStringLiteral("身份证"), kTyped, QStringLiteral("身份证号码")},
             [](C& c) -> QString& { return c.ShengDate; }},
            {{QStringLiteral("StartDate"), K::Date, QStringLiteral("入学时间"), Searched | kTyped},
             [](C& c) -> QString& { return c.StartDate; }},
            {{QStringLiteral("add"), K::Text, QStringLiteral("家庭地址"), kTyped},
             [](C& c) -> QString& { return c.add; }},
            {{QStringLiteral("BeiZhu"), K::Text, QStringLiteral("备注"), kTyped},
             [](C& c) -> QString& { return c.BeiZhu; }},
            {{QStringLiteral("BanJi"), K::Text, QStringLiteral("班级"), Searched | kTyped},
             [](C& c) -> QString& { return c.BanJi; }},
            {{QStringLiteral("sex"), K::Text, QStringLiteral("性别"), kTyped},
             [](C& c) -> QString& { return c.sex; }},
            {{QStringLiteral("imgUrl"), K::Text, QStringLiteral("照片"), Logged | Edited},
             [](C& c) -> QString& { return c.imgUrl; }},
            {{QStringLiteral("LeaveDate"), K::Date, QStringLiteral("离园日期"), kTyped},
             [](C& c) -> QString& { return c.LeaveDate; }},
            // The initials of the name, made by the store on every write.
            {{QStringLiteral("XinNamePY"), K::Text, QStringLiteral("拼音")}},
        });
    return table;
}

} // namespace shouju
