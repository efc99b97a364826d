#include "framework/ui/navigator/fmFavorite.h"

#include "framework/core/boxes/KxnApplication.h"
#include "framework/core/env/KXSysInfo.h"
#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/navigator/KxDbNavigator.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QVBoxLayout>

namespace {

// The grid's columns (the key read-only, the ERI hidden) and the other fields' labels.
void labelShortcutFields(kx::DataSet &ds)
{
    static const QHash<QString, QString> shown{
        {QStringLiteral("SGROUP"), QStringLiteral("群组")},
        {QStringLiteral("NR"), QStringLiteral("编号")},
        {QStringLiteral("DESCRIP"), QStringLiteral("说明")},
        {QStringLiteral("SKEY"), QStringLiteral("键值")},
    };
    static const QHash<QString, QString> hidden{
        {QStringLiteral("TYPE"), QStringLiteral("类别")},
        {QStringLiteral("STAFF"), QStringLiteral("员工代码")},
        {QStringLiteral("LASTUPD"), QStringLiteral("最后异动")},
    };
    for (kx::Field *f : ds.fields()) {
        const QString name = f->fieldName().toUpper();
        f->setVisible(shown.contains(name));
        if (shown.contains(name))
            f->setDisplayLabel(shown.value(name));
        else if (hidden.contains(name))
            f->setDisplayLabel(hidden.value(name));
        if (name == QLatin1String("SKEY"))
            f->setReadOnly(true);
    }
}

} // namespace

TFormFavorite::TFormFavorite(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormFavorite"));
    setWindowTitle(QStringLiteral("常用作业设定"));
    setFont(KxEnv::frameworkFont());
    resize(520, 360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    KxnQueryShortcut = new KxnQuery(this);
    KxnQueryShortcut->setObjectName(QStringLiteral("KxnQueryShortcut"));
    KxnQueryShortcut->setDatabaseName(KxEnv::systemName());
    KxnQueryShortcut->SetSQLSelect(QStringLiteral("*"));
    KxnQueryShortcut->SetSQLFrom(QStringLiteral("SHORTCUT"));
    KxnQueryShortcut->SetSQLWhere0(QStringLiteral("TYPE=0"));
    KxnQueryShortcut->SetSQLOrderBy(QStringLiteral("NR"));
    KxnQueryShortcut->SetDomains({QStringLiteral("ERI=ERI"), QStringLiteral("STAFF=STAFFCODE"),
                                  QStringLiteral("LASTUPD=LASTUPD")});
    KxnQueryShortcut->Loaded();
    KxnQueryShortcut->AfterOpen = labelShortcutFields;
    // The user's own rows only.
    KxnQueryShortcut->SetSQLWhere2(QStringLiteral("STAFF=:STAFF"));
    KxnQueryShortcut->paramByName(QStringLiteral("STAFF")).setAsString(SysInfo() ? SysInfo()->LoginUserId : QString());
    KxnDataSrcShortcut = new kx::DataSource(this);
    KxnDataSrcShortcut->setObjectName(QStringLiteral("KxnDataSrcShortcut"));
    KxnDataSrcShortcut->setDataSet(KxnQueryShortcut);

    // The controller moves the query itself (no key cursor of its own) and lets records be
    // changed that others refer to.
    KxnDBController1 = new KxnDBController(this);
    KxnDBController1->setObjectName(QStringLiteral("KxnDBController1"));
    KxnDBController1->beginLoading();
    KxnDBController1->SetUseCursorIndicator(false);
    KxnDBController1->isCheckRecInUse = false;
    KxnDBController1->SetDataSource(KxnDataSrcShortcut);
    KxnDBController1->Loaded();

    KxnDBNavigator1 = new KxnDBNavigator(this);
    KxnDBNavigator1->setObjectName(QStringLiteral("KxnDBNavigator1"));
    KxnDBNavigator1->SetPrcCaption(QStringLiteral("常用作业设定"));
    KxnDBNavigator1->SetIsUseSearchBtn(true);
    KxnDBNavigator1->SetUseButtons(KxnDBNavBit(kxdbnvFind) | KxnDBNavBit(kxdbnvEdit) | KxnDBNavBit(kxdbnvDelete)
                                   | KxnDBNavBit(kxdbnvPost) | KxnDBNavBit(kxdbnvCancel)
                                   | KxnDBNavBit(kxdbnvClose));
    KxnDBNavigator1->SetDBController(KxnDBController1);
    KxnDBNavigator1->CaptionButton()->setDropdown(false);
    layout->addWidget(KxnDBNavigator1);

    KxnDBGrid1 = new KxnDBGrid(this);
    KxnDBGrid1->setObjectName(QStringLiteral("KxnDBGrid1"));
    for (const auto &[field, width] : {std::pair{"SGROUP", 90}, {"NR", 60}, {"DESCRIP", 180}, {"SKEY", 150}}) {
        KxnDBGridColumn *column = KxnDBGrid1->CreateColumn();
        column->setFieldName(QLatin1String(field));
        column->setWidth(width);
    }
    KxnDBGrid1->columnByFieldName(QStringLiteral("SKEY"))->setReadOnly(true);
    KxnDBGrid1->setDataSource(KxnDataSrcShortcut);
    layout->addWidget(KxnDBGrid1, 1);

    KxnDBController1->OpenData(true);
}

TFormFavorite::~TFormFavorite() = default;

void TFormFavorite::reject()
{
    try {
        if (!KxnDBNavigator1->ConfirmSave())
            return;
    } catch (...) {
        KxnHandleAppException(this, std::current_exception());
        return;
    }
    QDialog::reject();
}
