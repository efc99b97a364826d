/*
 * Reads and writes one grid layout as a single INI section. Every stored field name must pass the
 * name rule: not empty, and no commas, blanks, '=' or ';', so that it fits the comma-separated
 * values. read first resets the object, then fails on a missing section or a version outside
 * 1..kVersion. It clamps or drops bad values instead of failing. entries produces the keys in a
 * fixed order, applying the same name rule.
 */
#include "framework/ui/grid/KxGridLayout.h"

#include "platform/vcl/IniFile.h"

#include <algorithm>

namespace {

// A field name fit for the list formats of the section (no separators, no blanks).
bool KxGridIsLayoutFieldName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (c == u',' || c.isSpace() || c == u'=' || c == u';')
            return false;
    return true;
}

QStringList KxGridSplitFieldList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        // Duplicate names are dropped regardless of case, keeping the first spelling: "code, CODE
        // ,name" yields code and name.
        if (KxGridIsLayoutFieldName(name) && !out.contains(name, Qt::CaseInsensitive))
            out.append(name);
    }
    return out;
}

} // namespace

bool KxGridLayout::read(const IniFile &ini, const QString &section, QString *error)
{
    *this = KxGridLayout();
    const auto fail = [&](const QString &why) {
        *this = KxGridLayout();
        if (error)
            *error = why;
        return false;
    };
    // A missing section reports an empty reason, which callers read as "missing" rather than as an
    // error.
    if (!ini.sectionExists(section))
        return fail({});
    const int version = ini.readInteger(section, QStringLiteral("Version"), 0);
    // An absent Version key reads as 0 and is rejected like a later version.
    if (version < 1 || version > kVersion)
        return fail(QStringLiteral("[%1] layout version %2 is not read by this program").arg(section).arg(version));
    // No more columns than the section has keys: a stored count is not trusted to bound the loop.
    const int count = qMin(ini.readInteger(section, QStringLiteral("Columns"), 0), int(ini.readSection(section).size()));
    for (int i = 1; i <= count; ++i) {
        // Absent parts of a column value read as empty strings through value().
        const QStringList parts = ini.readString(section, QStringLiteral("Column%1").arg(i)).split(u',');
        Column c;
        c.field = parts.value(0).trimmed();
        // A column with a bad name is skipped, but reading goes on, so a bad Column2 does not lose
        // Column3.
        if (!KxGridIsLayoutFieldName(c.field))
            continue;
        bool ok = false;
        // Width is clamped to 0..10000, and text that does not parse as a number gives 0.
        c.width = qBound(0, parts.value(1).trimmed().toInt(&ok), 10000);
        // Only an explicit "0" hides a column, so a missing third part means the column is
        // visible.
        c.visible = parts.value(2).trimmed() != QLatin1String("0");
        // Band is clamped to 0 or 1; a stored 5 becomes 1.
        c.band = qBound(0, parts.value(3).trimmed().toInt(), 1);
        // When a field name repeats, regardless of case, the first column wins.
        if (std::none_of(columns.cbegin(), columns.cend(),
                         [&](const Column &o) { return o.field.compare(c.field, Qt::CaseInsensitive) == 0; }))
            columns.append(c);
    }
    sortField = ini.readString(section, QStringLiteral("SortField")).trimmed();
    if (!KxGridIsLayoutFieldName(sortField))
        sortField.clear();
    // Anything other than DESC, in any case, means ascending.
    sortDescending = ini.readString(section, QStringLiteral("SortOrder")).trimmed().compare(
                         QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    groups = KxGridSplitFieldList(ini.readString(section, QStringLiteral("Groups")));
    inputEdgeField = ini.readString(section, QStringLiteral("InputEdgeField")).trimmed();
    if (!KxGridIsLayoutFieldName(inputEdgeField))
        inputEdgeField.clear();
    // BandCount is clamped to 1..2, and a missing key gives 1.
    bandCount = qBound(1, ini.readInteger(section, QStringLiteral("BandCount"), 1), 2);
    groupPanel = ini.readBool(section, QStringLiteral("GroupPanel"), false);
    // On success the error text is cleared, so a caller's earlier message does not remain.
    if (error)
        error->clear();
    return true;
}

QList<QPair<QString, QString>> KxGridLayout::entries() const
{
    QList<QPair<QString, QString>> out;
    out.append({QStringLiteral("Version"), QString::number(kVersion)});
    // Columns with bad names are left out, and the stored count is the number actually written, so
    // Column1..N stays contiguous and read finds them all.
    QList<Column> written;
    for (const Column &c : columns)
        if (KxGridIsLayoutFieldName(c.field))
            written.append(c);
    out.append({QStringLiteral("Columns"), QString::number(written.size())});
    for (qsizetype i = 0; i < written.size(); ++i) {
        const Column &c = written.at(i);
        out.append({QStringLiteral("Column%1").arg(i + 1),
                    QStringLiteral("%1,%2,%3,%4").arg(c.field).arg(c.width).arg(c.visible ? 1 : 0).arg(c.band)});
    }
    // A sort field that fails the name rule is written as empty, which read turns back into no
    // sort field.
    out.append({QStringLiteral("SortField"), KxGridIsLayoutFieldName(sortField) ? sortField : QString()});
    out.append({QStringLiteral("SortOrder"), sortDescending ? QStringLiteral("DESC") : QStringLiteral("ASC")});
    QStringList g;
    for (const QString &f : groups)
        if (KxGridIsLayoutFieldName(f))
            g.append(f);
    out.append({QStringLiteral("Groups"), g.join(u',')});
    out.append({QStringLiteral("InputEdgeField"), KxGridIsLayoutFieldName(inputEdgeField) ? inputEdgeField : QString()});
    // BandCount is clamped on write as well, so the file never holds a value that read would
    // change.
    out.append({QStringLiteral("BandCount"), QString::number(qBound(1, bandCount, 2))});
    out.append({QStringLiteral("GroupPanel"), groupPanel ? QStringLiteral("1") : QStringLiteral("0")});
    return out;
}
