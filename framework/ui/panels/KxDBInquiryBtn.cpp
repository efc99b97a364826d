/*
 * A tool button that lists the saved filter schemes for one data set and applies the one chosen.
 * SetDataset discards the menu and the cached inquiry, fetches the table schema from DD() and sets
 * the caption from the scheme in force. Each press rebuilds the menu through BuildMenu, whose
 * actions carry tags that Choose turns back into a scheme or into clearing the filter. settle sets
 * the caption, fires OnSettled and updates the count button beside it, and SchemeApplied does the
 * same for every button bound to a given data set.
 */
#include "framework/ui/panels/KxDBInquiryBtn.h"

#include "framework/core/boxes/KXMsgBox.h"
#include "framework/core/msg/KXMsgObj.h"
#include "framework/data/repository/KXDD.h"
#include "framework/data/repository/KXDbInquiry.h"
#include "framework/data/util/KXDButil.h"
#include "framework/ui/controls/KXCapsuleBtn.h"
#include "framework/ui/edits/KxDbEditBinding.h"
#include "framework/ui/grid/KxAfterScrollOff.h"
#include "framework/ui/panels/KxFilterSchemes.h"
#include "framework/ui/panels/KxPanelContext.h"
#include "platform/vcl/DataSet.h"

#include <QApplication>
#include <QMenu>

KxnDBInqBtn::KxnDBInqBtn(QWidget *parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("全部"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    // The menu is built on each press and popped up by hand rather than set with setMenu, so it
    // always reflects the current schemes.
    connect(this, &QToolButton::pressed, this, &KxnDBInqBtn::clicked);
}

KxnDBInqBtn::~KxnDBInqBtn() = default;

kx::DataSet *KxnDBInqBtn::Dataset() const
{
    return m_dataSet;
}

QObject *KxnDBInqBtn::datasetObject() const
{
    return m_dataSet;
}

void KxnDBInqBtn::setDatasetObject(QObject *dataSet)
{
    SetDataset(qobject_cast<kx::DataSet *>(dataSet));
}

void KxnDBInqBtn::SetDataset(kx::DataSet *dataSet)
{
    // A new data set discards the menu, the inquiry and the scheme list read for the old one.
    delete m_menu;
    m_menu = nullptr;
    m_inquiry.reset();
    m_schema.reset();
    m_eris.clear();
    m_dataSet = dataSet;
    if (!dataSet)
        return;
    const QString table = GetLogicalTableName(dataSet);
    try {
        // With no DD(), no table name or a failing schema read, m_schema stays null. BuildMenu
        // then answers false, and a click shows nothing.
        if (DD() && !table.isEmpty())
            m_schema = DD()->GetSchema(table);
    } catch (const std::exception &) {
        m_schema.reset();
    }
    // The caption names the scheme in force on the data set (a default scheme that was
    // refused is not in force).
    const QString name = KxFilterSchemes::appliedSchemeName(dataSet);
    setText(name.isEmpty() ? QStringLiteral("全部") : name);
}

bool KxnDBInqBtn::BuildMenu()
{
    if (!m_dataSet || !m_schema)
        return false;
    auto inquiry = std::make_unique<KxnDbIqTb>();
    // A failed load leaves the previous inquiry and menu in place.
    if (!inquiry->LoadFromSchema(*m_schema))
        return false;
    m_inquiry = std::move(inquiry);
    delete m_menu;
    m_menu = new QMenu(this);
    m_eris.clear();
    // Tag 0 is "全部", and scheme i gets tag 1000 + i. m_eris is filled in the same order, so Choose
    // can index it by the tag.
    m_menu->addAction(QStringLiteral("全部"))->setData(0);
    bool ok = true;
    const QList<KxFilterScheme> schemes =
        KxFilterSchemes::schemesOfProcess(KxPanelContext::processNrOf(this), KxPanelContext::userCode(), &ok);
    for (int i = 0; i < schemes.size(); ++i) {
        m_menu->addAction(schemes.at(i).name)->setData(1000 + i);
        m_eris << schemes.at(i).eri;
    }
    // The connection belongs to the menu, so it goes when the next press deletes the menu.
    connect(m_menu, &QMenu::triggered, this, [this](QAction *a) { Choose(a->data().toInt()); });
    return true;
}

void KxnDBInqBtn::clicked()
{
    // The wait cursor covers reading the schema and the schemes, and it is restored before the
    // menu pops up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = BuildMenu();
    QApplication::restoreOverrideCursor();
    if (built)
        m_menu->popup(mapToGlobal(QPoint(0, height())));
}

bool KxnDBInqBtn::Choose(int tag)
{
    kx::DataSet *ds = m_dataSet;
    if (!ds)
        return false;
    QString caption = text();
    try {
        {
            KxAfterScrollOff quiet(ds);
            if (tag >= 1000) {
                const int i = tag - 1000;
                // A tag beyond the current list, for example from a menu read before, is refused
                // silently.
                if (i >= m_eris.size())
                    return false;
                KxFilterScheme scheme;
                if (!KxFilterSchemes::schemeByERI(m_eris.at(i), scheme))
                    return false;
                QString error;
                // An apply error is reported, the caption stays, and settle is not reached.
                if (!KxFilterSchemes::applyToDataSet(ds, scheme, ApplyToData, error)) {
                    ShowKxnError(error);
                    return false;
                }
                caption = scheme.name;
            } else if (ApplyToData) {
                QStringList order;
                // The order is inquiry key 0's fields, qualified by the qualifier of SQLFrom.
                // Fields CODE and NAME with qualifier P give "P.CODE,P.NAME"; with no inquiry or
                // no key, the order is empty.
                const QString qualifier = KxPanelContext::qualifierOf(GetStrPropDef(ds, QStringLiteral("SQLFrom"), {}));
                if (KxnDbIqKy *key = m_inquiry ? m_inquiry->Key(0) : nullptr)
                    for (const QString &f : key->FieldNames)
                        order << (qualifier.isEmpty() ? f : qualifier + u'.' + f);
                KxFilterSchemes::clearFromDataSet(ds, order.join(u','), true);
                caption = QStringLiteral("全部");
            } else {
                // Without ApplyToData, the filter is cleared with no order, and the caption keeps
                // its current text.
                KxFilterSchemes::clearFromDataSet(ds, QString(), false);
            }
        }
        if (ds->active() && !ds->isEmpty()) {
            ds->prior();
            ds->next();
        }
    } catch (const std::exception &e) {
        // Any error is reported with the common prefix, and settle is skipped, so the caption and
        // count are unchanged.
        ShowKxnError(QStringLiteral("查询失败：") + KxnDbEditBinding::errorText(e));
        return false;
    }
    settle(caption);
    return true;
}

void KxnDBInqBtn::settle(const QString &caption)
{
    setText(caption);
    if (OnSettled)
        OnSettled(this);
    // The count is refreshed after OnSettled, so it reflects anything the callback did to the data
    // set.
    showCount();
}

void KxnDBInqBtn::SchemeApplied(kx::DataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return;
    // Looks through every top-level window's descendants, so buttons in other windows over the
    // same data set follow as well.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        for (KxnDBInqBtn *button : window->findChildren<KxnDBInqBtn *>())
            if (button->Dataset() == dataSet)
                button->settle(name);
}

void KxnDBInqBtn::showCount()
{
    // The count is shown only for an active data set. The button is found by the name "CountShow"
    // among the parent widget's descendants.
    if (!m_dataSet || !m_dataSet->active() || !parentWidget())
        return;
    if (auto *count = parentWidget()->findChild<KxnCapsuleBtn *>(QStringLiteral("CountShow")))
        count->setText(QStringLiteral("共 %1 笔").arg(m_dataSet->recordCount()));
}
