/*
 * Builds, on first use, the list definition of the children's register: table and key from the
 * child record, twelve columns in display order, its searched columns, and a line maker that pads
 * two-character child and guardian names.
 */
#include "core/stores/ChildList.h"

#include "core/records/Child.h"

namespace shouju {

namespace {
// A two-character name gets an ideographic space, as wide as a third character.
QString padded(const QString& name)
{
    return name.size() == 2 ? name + QChar(0x3000) : name;
}
} // namespace

const ListDefinition& childListDefinition()
{
    // Built once on the first call; later calls return the same object.
    static const ListDefinition definition = [] {
        ListDefinition d;
        d.table = childRecord().table;
        d.keyColumn = childRecord().key().name;
        d.columns = {QStringLiteral("StartDate"), QStringLiteral("XieHao"),       QStringLiteral("BanJi"),
                     QStringLiteral("XinName"),   QStringLiteral("sex"),          QStringLiteral("ShengDate"),
                     QStringLiteral("HuJi"),      QStringLiteral("JiaZhangName"), QStringLiteral("tel"),
                     QStringLiteral("\"add\""),   QStringLiteral("BeiZhu"),       QStringLiteral("YouID")};
        d.searchColumns = childRecord().names(Searched);
        // The money argument is not used for these lines.
        d.lineOf = [](const QStringList& v, Money) {
            QStringList pieces = v;
            // Indices 3 and 7 are XinName and JiaZhangName in the column list above.
            constexpr int kName = 3, kParent = 7; // in the columns above
            pieces[kName] = padded(v[kName]);
            pieces[kParent] = padded(v[kParent]);
            return pieces;
        };
        return d;
    }();
    return definition;
}

} // namespace shouju
