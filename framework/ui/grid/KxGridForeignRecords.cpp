/*
 * Builds, for the current record of a data set, the list of fields that refer to a record in
 * another table, and opens such a record through the launcher. entries takes the table's schema
 * from the dictionary, keeps it while each field's reference is read, and releases it on every way
 * out. Any exception while reading drops the whole list. open takes an entry built by entries and
 * opens either by key, using the field's text, or, for a table of "*", by the ERI held in another
 * field of the same data set.
 */
#include "framework/ui/grid/KxGridForeignRecords.h"

#include "framework/data/repository/KXDD.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/launcher/KxLauncher.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/ScopeCleanup.h"

#include <QLoggingCategory>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcGridForeign, "kx.ui.grid.foreign")

namespace {
constexpr int kForeignCaptionTextMax = 30;
}

QString KxGridForeignEntry::captionFor(const QString &label, const QString &text)
{
    // A text of 31 characters gives the label alone; label "Name" with text "Ann" gives "Name -
    // Ann".
    return text.size() > kForeignCaptionTextMax ? label : QStringLiteral("%1 - %2").arg(label, text);
}

namespace KxGridForeignRecords {

QList<KxGridForeignEntry> entries(kx::DataSet *dataSet, const QStringList &hiddenByRights)
{
    QList<KxGridForeignEntry> out;
    KxnDD *dd = DD();
    if (!dd || !Launcher() || !dataSet || !dataSet->active())
        return out;
    const QString table = GetLogicalTableName(dataSet);
    try {
        dd->GetSchema(table);
    } catch (const std::exception &e) {
        qCInfo(lcGridForeign).noquote() << "no referenced records:" << e.what();
        return out;
    }
    // Made only after GetSchema succeeded, so the release runs only for a schema that was taken,
    // including when the loop below throws.
    auto release = kx::Cleanup("schema release", [&] { dd->ReleaseSchema(table, false); });
    try {
        for (kx::Field *f : dataSet->fields()) {
            // The field name is upper-cased before the lookup and the lookup is case-sensitive, so
            // a name in the rights list matches only when it is written in upper case.
            if (!f->visible() || hiddenByRights.contains(f->fieldName().toUpper()))
                continue;
            const QString text = f->displayText();
            if (text.isEmpty())
                continue;
            QString reserved, referTable, referField;
            if (!dd->GetFldReferTo(table, f->fieldName(), reserved, referTable, referField))
                continue;
            out.append({KxGridForeignEntry::captionFor(f->displayLabel(), text), referTable, referField, f});
        }
    } catch (const std::exception &e) {
        qCInfo(lcGridForeign).noquote() << "no referenced records:" << e.what();
        // A list half built when the exception came is dropped, so the caller gets every entry or
        // none.
        out.clear();
    }
    return out;
}

void open(const KxGridForeignEntry &entry)
{
    KxnLauncher *launcher = Launcher();
    if (!launcher || !entry.source)
        return;
    if (entry.table == QLatin1String("*")) {
        const kx::DataSet *ds = entry.source->dataSet();
        const kx::Field *holder = ds ? ds->findField(entry.field) : nullptr;
        if (holder)
            launcher->OpenRecordByERI(holder->asString());
        return;
    }
    // Opens the referenced table's record whose referenced field equals the source field's current
    // text.
    launcher->OpenRecordByKey(entry.table, entry.field, QString(), entry.source->asString());
}

} // namespace KxGridForeignRecords
