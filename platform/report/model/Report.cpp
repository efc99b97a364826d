/*
 * Holds the template's own state and routes file I/O through ReportFile. Pages are the report's
 * QObject children. Variables are an ordered list of name and text pairs, matched ignoring case.
 * Data sets are looked up among the children of the report's owner. A static QPointer records the
 * report currently in use. Loading clears the report and then fills it; each file error is
 * re-thrown with the file name in front.
 */
#include "platform/report/model/Report.h"

#include "platform/report/model/MemoView.h"
#include "platform/report/model/ReportError.h"
#include "platform/report/model/ReportFile.h"
#include "platform/report/model/ReportPage.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/DataSource.h"

#include <QDate>
#include <QPointer>
#include <QFile>
#include <QSaveFile>

namespace kx {

namespace {
QPointer<Report> &reportInUse()
{
    // A QPointer becomes null when its report is destroyed, so current() never returns a dangling
    // pointer.
    static QPointer<Report> report;
    return report;
}
} // namespace

Report *Report::current()
{
    return reportInUse();
}

void Report::setCurrent(Report *report)
{
    reportInUse() = report;
}

Report::Report(QObject *owner)
    : QObject(owner)
{
}

Report::~Report() = default;

QList<ReportPage *> Report::pages() const
{
    QList<ReportPage *> out;
    // Pages come in child order, which is the order addPage created them; children that are not
    // pages are skipped.
    for (QObject *o : children())
        if (auto *p = qobject_cast<ReportPage *>(o))
            out.append(p);
    return out;
}

ReportPage *Report::addPage()
{
    return new ReportPage(this);
}

void Report::clear()
{
    // pages() returns a fresh list, so deleting pages does not disturb this loop.
    for (ReportPage *p : pages())
        delete p;
    m_variables.clear();
    m_kept.clear();
    m_title.clear();
    m_initialZoom = Zoom100;
    // The OnFormatMemo and OnBeforePrint hooks are not reset.
    m_modifyPrepared = false;
}

ReportView *Report::findObject(const QString &name) const
{
    // Pages are searched in order, and the first page that has the name wins.
    for (ReportPage *p : pages())
        if (ReportView *v = p->findView(name))
            return v;
    return nullptr;
}

bool Report::setViewProp(const QString &viewName, const QString &propName, const QVariant &value)
{
    ReportView *v = findObject(viewName);
    // Returns false for an unknown view; otherwise it returns whatever ReportView::setProp
    // reports.
    return v && v->setProp(propName, value);
}

void Report::setVariable(const QString &name, const QVariant &value)
{
    QString text;
    // Values become text. For example, true gives "True", 0.1 gives "0.10000000000000001" (17
    // significant digits) and 5 gives "5". A string is stored as given, so a literal must already
    // carry its quotes.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        text = QString::number(value.toDouble(), 'g', 17);
        break;
    default:
        text = value.toString();
    }
    // A name already present, in any case, gets its text replaced in place and keeps its original
    // spelling and position.
    for (auto &v : m_variables)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0) {
            v.second = text;
            return;
        }
    m_variables.append({name, text});
}

bool Report::hasVariable(const QString &name) const
{
    for (const auto &v : m_variables)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Report::variable(const QString &name) const
{
    for (const auto &v : m_variables)
        if (v.first.compare(name, Qt::CaseInsensitive) == 0)
            return v.second;
    return QString();
}

DataSet *Report::findDataSet(const QString &name) const
{
    // With no owner, or an empty name, nothing can match.
    QObject *owner = parent();
    if (!owner || name.isEmpty())
        return nullptr;
    // Only the owner's direct children are searched. A child whose name matches but which yields
    // no data set lets the search go on to later children.
    for (QObject *o : owner->children()) {
        if (o->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (auto *ds = qobject_cast<DataSet *>(o))
            return ds;
        // A matching DataSource ends the search with its data set, even when that data set is
        // nullptr.
        if (auto *src = qobject_cast<DataSource *>(o))
            return src->dataSet();
        // Any component with a DataSource property is tried next; if that source has no data set,
        // its DataSet property is tried.
        const QVariant srcProp = o->property("DataSource");
        if (auto *src = qobject_cast<DataSource *>(srcProp.value<QObject *>()))
            if (src->dataSet())
                return src->dataSet();
        if (auto *ds = qobject_cast<DataSet *>(o->property("DataSet").value<QObject *>()))
            return ds;
    }
    return nullptr;
}

void Report::formatMemo(MemoView *memo, QString &format)
{
    // Without a hook the stored format stays as the displayed one.
    if (OnFormatMemo)
        OnFormatMemo(memo, format);
}

void Report::loadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
    try {
        loadFromXml(f.readAll());
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, e.message()));
    }
}

void Report::saveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // save leaves an existing file untouched.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(toXml()) < 0 || !f.commit())
        throw ReportError(QStringLiteral("%1: %2").arg(fileName, f.errorString()));
}

void Report::loadFromXml(const QByteArray &xml)
{
    // ReportFile::read clears the report before it reads.
    ReportFile::read(*this, xml);
}

QByteArray Report::toXml() const
{
    return ReportFile::write(*this);
}

} // namespace kx
