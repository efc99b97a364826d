/*
 * Builds the input dialog for one inquiry key. The constructor lays out one row per key field and
 * picks the edit for each through makeEdit: a date edit, a button edit that refers to a table, or
 * a plain text edit. It records each row's edits, field name and date flag in parallel lists
 * indexed by row, which Values later reads back into lower and upper range values in the same
 * order. Every edit passes through the dialog's eventFilter and is listed in m_order, the sequence
 * that Enter walks. The navigator's buttons reach buttonClicked.
 */
#include "framework/ui/panels/fmDbSrhItem.h"

#include "framework/core/env/KXSysInfo.h"
#include "framework/data/query/KXQuery.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXDbInquiry.h"
#include "framework/data/repository/KXRepository.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/controls/KXNavigatorDock.h"
#include "framework/ui/controls/KXPanel.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/panels/KxSearchPage.h"
#include "platform/vcl/Field.h"
#include "platform/vcl/Query.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The table and field a field's domain refers to, through the repository's domain link.
bool srhItemReference(kx::DataSet *ds, const QString &fieldName, QString &table, QString &field)
{
    // Only a KxnQuery knows field domains. Any other data set, or a repository that is missing or
    // inactive, or a missing data dictionary, yields no reference, so the field gets a plain text
    // edit.
    auto *q = qobject_cast<KxnQuery *>(ds);
    KxnRepository *rps = Repository();
    if (!q || !rps || !rps->Active() || !DD())
        return false;
    const QString domain = q->DomainOf(fieldName);
    if (domain.isEmpty())
        return false;
    try {
        // Three lookups are chained: the domain name gives its ERI in P_DMN, the domain's P_FLDDMN
        // link gives a field ERI, and P_TBLFLD gives that field's name and owning table ERI. An
        // empty result at any step ends with false.
        const QString dmnERI = rps->GetSQLValue(QStringLiteral("SELECT ERI FROM P_DMN WHERE NAME=:NAME"), {domain});
        if (dmnERI.isEmpty())
            return false;
        const QString fldERI = rps->GetLinkItemValue(dmnERI, QStringLiteral("P_FLDDMN"));
        if (fldERI.isEmpty())
            return false;
        auto r = rps->OpenSQL(QStringLiteral("SELECT NAME,TBLERI FROM P_TBLFLD WHERE ERI=:ERI"), {fldERI});
        if (!r || r->eof())
            return false;
        field = r->fields().at(0)->asString().trimmed();
        // The table ERI is turned into a table name through the data dictionary. Both names must
        // be non-empty for a reference to count.
        table = DD()->GetTblColumn(r->fields().at(1)->asString().trimmed(), QStringLiteral("NAME"));
        return !table.isEmpty() && !field.isEmpty();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

TFormDbSrhItem::TFormDbSrhItem(KxnDbIqKy *key, kx::DataSet *dataSet, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormDbSrhItem"));
    // A null key gives an empty title and, through the loop's guard, no rows.
    setWindowTitle(key ? key->Caption : QString());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dock = new KxnNavigatorDock(this);
    m_nav = new KxnNavigator(dock);
    m_nav->setObjectName(QStringLiteral("KxnNavigator1"));
    m_nav->setVertical(false);
    m_nav->setUseButtons({QStringLiteral("OK=确定"), QStringLiteral("CANCEL=取消"), QStringLiteral("NEW=清除条件")});
    dock->layout()->addWidget(m_nav);
    layout->addWidget(dock);
    connect(m_nav, &KxnNavigator::OnBtnClick, this, [this](QObject *, const QString &name) { buttonClicked(name); });
    m_input = new KxnPanel(this);
    m_input->setObjectName(QStringLiteral("KxnPanelInp"));
    layout->addWidget(m_input, 1);

    // y is the top of the current row. Rows start at 20 and are 22 apart, so a key of three fields
    // puts its rows at 20, 42 and 64.
    int y = 20;
    // widest holds the rightmost edit edge over all rows and sizes the dialog below.
    int widest = 0;
    const QColor labelColour = QColor(0x50, 0x80, 0xB0);
    for (int i = 0; key && i < int(key->Fields.size()); ++i) {
        const KxnDbIqFd *fd = key->Fields.at(i).get();
        auto *label = new QLabel(fd->Caption.isEmpty() ? fd->FieldName : fd->Caption, m_input);
        label->setGeometry(20, y, 70, 18);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, labelColour);
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        QString refTable, refField;
        // Types E, T and D count as dates. Date fields skip the reference lookup, so they get a
        // date edit even when their domain refers to a table.
        const bool isDate = fd->Type == QLatin1String("E") || fd->Type == QLatin1String("T")
                            || fd->Type == QLatin1String("D");
        const bool hasRef = !isDate && srhItemReference(dataSet, fd->FieldName, refTable, refField);
        // kind is "E" for dates, "C" for referring fields and empty otherwise; makeEdit turns each
        // kind into its edit class.
        const QString kind = isDate ? QStringLiteral("E") : hasRef ? QStringLiteral("C") : QString();
        QWidget *first = makeEdit(kind, refTable, refField);
        first->setGeometry(92, y - 1, 110, 20);
        QWidget *second = nullptr;
        int right = first->geometry().right();
        // Fields of mode 2 take a range: a lower and an upper bound.
        if (fd->Mode == 2) {
            auto *tilde = new QLabel(QStringLiteral(" ~ "), m_input);
            tilde->setGeometry(right + 2, y, 16, 18);
            second = makeEdit(kind, refTable, refField);
            second->setGeometry(right + 20, y - 1, 110, 20);
            right = second->geometry().right();
        }
        widest = qMax(widest, right);
        // m_rows, m_fieldNames and m_isDate are appended together, so index i in each describes
        // the same key field. Values relies on this.
        m_rows.append(qMakePair(first, second));
        m_fieldNames << fd->FieldName;
        m_isDate << isDate;
        // m_order lists every edit in row order, with a row's second edit right after its first.
        // Enter follows this order.
        m_order << first;
        if (second)
            m_order << second;
        y += 22;
    }
    // The dialog is at least 384 by 178. Wide rows grow it to the widest edge plus 50, and each
    // row adds 22 to y. For example, ten rows end with y = 240 and a height of 340.
    resize(qMax(384, widest + 50), qMax(178, y + 100));
}

QWidget *TFormDbSrhItem::makeEdit(const QString &kind, const QString &referTable, const QString &referField)
{
    QWidget *w = nullptr;
    if (kind == QLatin1String("E")) {
        w = new KxnDateEdit(m_input);
    } else if (kind == QLatin1String("C")) {
        auto *b = new KxnBtnEdit(m_input);
        b->setEditForTable(referTable);
        b->setProperty("EditForField", referField);
        w = b;
    } else {
        w = new KxnEdit(m_input);
    }
    // Every edit is filtered by this dialog, which lets Enter move the focus.
    w->installEventFilter(this);
    return w;
}

void TFormDbSrhItem::Values(QList<KxRangeValue> &lower, QList<KxRangeValue> &upper) const
{
    // The date edit is checked first, so a date edit reports its date. Any other QLineEdit reports
    // its text, and a widget of neither kind leaves both empty.
    const auto valueOf = [](QWidget *w, const QString &name, bool isDate) {
        KxRangeValue v;
        v.fieldName = name;
        v.isDate = isDate;
        if (auto *d = qobject_cast<KxnDateEdit *>(w))
            v.date = d->date();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            v.text = e->text();
        return v;
    };
    // Both lists get one entry per row. A row with one edit gets an upper value that carries only
    // the field name and date flag, with the remaining members left empty.
    for (int i = 0; i < m_rows.size(); ++i) {
        lower << valueOf(m_rows.at(i).first, m_fieldNames.at(i), m_isDate.at(i));
        upper << (m_rows.at(i).second ? valueOf(m_rows.at(i).second, m_fieldNames.at(i), m_isDate.at(i))
                                      : KxRangeValue{m_fieldNames.at(i), m_isDate.at(i), {}, {}});
    }
}

void TFormDbSrhItem::ClearValues()
{
    // Only widgets that are QLineEdits, or derive from one, are cleared; any other widget keeps
    // its value.
    for (QWidget *w : m_order)
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->clear();
}

void TFormDbSrhItem::buttonClicked(const QString &name)
{
    // Names are compared upper-cased. Any name other than OK or NEW, CANCEL included, rejects the
    // dialog.
    const QString n = name.toUpper();
    if (n == QLatin1String("OK"))
        accept();
    else if (n == QLatin1String("NEW"))
        ClearValues();
    else
        reject();
}

bool TFormDbSrhItem::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return or Enter moves the focus to the next edit in m_order. On the last edit, or on
            // a widget that is not listed, it accepts the dialog. The key is consumed in both
            // cases.
            const int at = m_order.indexOf(qobject_cast<QWidget *>(watched));
            if (at >= 0 && at + 1 < m_order.size())
                m_order.at(at + 1)->setFocus(Qt::TabFocusReason);
            else
                accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
