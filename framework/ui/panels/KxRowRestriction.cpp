/*
 * Works out which rows of a listing the user may see, based on the rights of the form's process.
 * where gathers the denied rights, the FROM table and its qualifier, the user, the warehouse
 * exemption and the warehouse fields into a KxRowRestrictionInput. KxBrowseSql::rowRestrictions
 * turns that input into conditions, and KxSqlText::join joins them. warehouseFields merges the
 * GWNCODE fields named by a query's Domains with those named by the table's schema.
 */
#include "framework/ui/panels/KxRowRestriction.h"

#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KxXMLTbSchema.h"
#include "framework/data/rights/KxPrcRights.h"
#include "framework/data/rights/KxWarehouseRight.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/panels/KxBrowseSql.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "framework/ui/panels/KxSqlText.h"
#include "platform/vcl/DataSet.h"

namespace {

const QString kRowWarehouseDomain = QStringLiteral("GWNCODE");

// Returns null when there is no dictionary, when the table name is blank, or when GetSchema
// throws.
std::shared_ptr<KxnXMLTbSchema> rowSchemaOf(const QString &table)
{
    if (!DD() || table.trimmed().isEmpty())
        return {};
    try {
        return DD()->GetSchema(table.trimmed());
    } catch (const std::exception &) {
        return {};   // a table without schema names no warehouse field of its own
    }
}

} // namespace

QStringList KxRowRestriction::warehouseFields(kx::DataSet *dataSet, const QString &table)
{
    QStringList out;
    // Each Domains line reads "FIELD=DOMAIN", and a line counts when the part after the first "="
    // equals GWNCODE in any case. "whcode = gwncode" adds "WHCODE".
    if (auto *q = qobject_cast<KxnQuery *>(dataSet))
        for (const QString &line : q->Domains())
            if (line.section(u'=', 1).trimmed().compare(kRowWarehouseDomain, Qt::CaseInsensitive) == 0)
                out << line.section(u'=', 0, 0).trimmed().toUpper();
    if (const std::shared_ptr<KxnXMLTbSchema> schema = rowSchemaOf(table))
        for (const QDomElement &node : schema->NdFields())
            if (KxnXMLTbSchema::GetNodeAttr(node, QStringLiteral("DM")).trimmed().compare(kRowWarehouseDomain,
                                                                                         Qt::CaseInsensitive)
                == 0)
                out << node.tagName().toUpper();
    // A field named by both the Domains and the schema is kept once.
    out.removeDuplicates();
    return out;
}

QString KxRowRestriction::where(const KxRowRestrictionSource &source, QString &error)
{
    error.clear();
    try {
        const QString prc = source.processName;
        KxRowRestrictionInput in;
        // An empty process name never denies "G", and when "G" is allowed no restriction applies.
        // "L" and "F" are only read after that check.
        in.deniedG = !prc.isEmpty() && !IsPrcPermitted(prc, QStringLiteral("G"));
        if (!in.deniedG)
            return {};
        in.deniedL = !IsPrcPermitted(prc, QStringLiteral("L"));
        in.deniedF = !IsPrcPermitted(prc, QStringLiteral("F"));
        // Only the first word of the table name is kept, dropping an alias after it.
        in.fromTable = FromClauseTableName(source.from).section(u' ', 0, 0);
        in.qualifier = KxPanelContext::qualifierOf(source.from);
        in.user = KxPanelContext::userCode();
        in.warehouseExempt = IsWarehouseExempt(in.user);
        in.warehouseFields = warehouseFields(source.dataSet, source.table);
        if (kx::DataSet *ds = source.dataSet) {
            // A data set without the isOpMaster property counts as an operation master.
            in.isOpMaster = GetBoolPropDef(ds, QStringLiteral("isOpMaster"), true);
            in.hasEditorCode = ds->findField(QStringLiteral("EDITORCODE"));
            in.hasStaff = ds->findField(QStringLiteral("STAFF"));
        } else {
            // A listing without a form's data set: only a table with warehouse fields.
            in.isOpMaster = !in.warehouseFields.isEmpty();
            const std::shared_ptr<KxnXMLTbSchema> schema = rowSchemaOf(source.table);
            in.hasEditorCode = schema && !schema->GetFieldNode(QStringLiteral("EDITORCODE")).isNull();
            in.hasStaff = schema && !schema->GetFieldNode(QStringLiteral("STAFF")).isNull();
        }
        return KxSqlText::join(KxBrowseSql::rowRestrictions(in));
    } catch (const std::exception &e) {
        error = QStringLiteral("资料权限无法判定，不显示任何资料：") + KxnDbEditBinding::errorText(e);
        return KxBrowseSql::noRows();
    }
}
