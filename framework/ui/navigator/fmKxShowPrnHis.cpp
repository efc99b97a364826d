#include "framework/ui/navigator/fmKxShowPrnHis.h"

#include "framework/core/env/KxEnvAccess.h"
#include "framework/data/query/KXQuery.h"
#include "framework/ui/controls/KXNavigator.h"
#include "framework/ui/grid/KXDBGrid.h"
#include "framework/ui/grid/KxDBGridColumn.h"
#include "platform/vcl/DataSource.h"
#include "platform/vcl/Field.h"

#include <QVBoxLayout>

namespace {

// Captions of the shown columns; every other column stays hidden.
void labelPrnHisFields(kx::DataSet &ds)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("PRNUSER"), QStringLiteral("打印使用者")},
        {QStringLiteral("USERCNAME"), QStringLiteral("使用者名称")},
        {QStringLiteral("PRNTIME"), QStringLiteral("打印时间")},
    };
    for (kx::Field *f : ds.fields()) {
        const QString name = f->fieldName().toUpper();
        f->setVisible(labels.contains(name));
        if (labels.contains(name))
            f->setDisplayLabel(labels.value(name));
        if (name == QLatin1String("PRNTIME"))
            f->setDisplayFormat(QStringLiteral("yyyy/mm/dd hh:nn:ss"));
    }
}

} // namespace

TKxShowPrnHis::TKxShowPrnHis(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KxShowPrnHis"));
    setWindowTitle(QStringLiteral("历史打印"));
    setFont(KxEnv::frameworkFont());
    resize(420, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    KxnNavigator1 = new KxnNavigator(this);
    KxnNavigator1->setObjectName(QStringLiteral("KxnNavigator1"));
    KxnNavigator1->setVertical(false);
    KxnNavigator1->setDefaultBtnWidth(54);
    KxnNavigator1->setDefaultBtnHeight(32);
    KxnNavigator1->setUseButtons({QStringLiteral("CLOSE=关闭")});
    KxnNavigator1->setPrcCaption(QStringLiteral("历史打印"));
    connect(KxnNavigator1, &KxnNavigator::OnBtnClick, this, [this](QObject *, const QString &name) {
        if (name.compare(QLatin1String("CLOSE"), Qt::CaseInsensitive) == 0)
            close();
    });
    layout->addWidget(KxnNavigator1);

    // The user's name comes with the rows (one statement instead of a lookup per row), as
    // a lookup gives it: one name per print, whatever the number of STAFFER rows holding
    // the code (a join would list the print once per such row).
    KxnQueryPrnHis = new KxnQuery(this);
    KxnQueryPrnHis->setObjectName(QStringLiteral("KxnQueryPrnHis"));
    KxnQueryPrnHis->setDatabaseName(KxEnv::systemName());
    KxnQueryPrnHis->SetSQLSelect(QStringLiteral("PRNHISTORY.ERI,PRNHISTORY.DATAERI,PRNHISTORY.PRNUSER,PRNHISTORY.PRNTIME,"
                                                "(SELECT MIN(STAFFER.CNAME) FROM STAFFER WHERE STAFFER.CODE=PRNHISTORY.PRNUSER)"
                                                " AS USERCNAME"));
    KxnQueryPrnHis->SetSQLFrom(QStringLiteral("PRNHISTORY"));
    KxnQueryPrnHis->SetSQLOrderBy(QStringLiteral("PRNHISTORY.PRNUSER,PRNHISTORY.PRNTIME"));
    KxnQueryPrnHis->SetDomains({QStringLiteral("ERI=ERI"), QStringLiteral("DATAERI=ERI")});
    KxnQueryPrnHis->Loaded();
    KxnQueryPrnHis->AfterOpen = labelPrnHisFields;
    KxnDataSrcPrnHis = new kx::DataSource(this);
    KxnDataSrcPrnHis->setObjectName(QStringLiteral("KxnDataSrcPrnHis"));
    KxnDataSrcPrnHis->setAutoEdit(false);
    KxnDataSrcPrnHis->setDataSet(KxnQueryPrnHis);

    KxnDBGrid1 = new KxnDBGrid(this);
    KxnDBGrid1->setObjectName(QStringLiteral("KxnDBGrid1"));
    for (const auto &[field, width] : {std::pair{"PRNUSER", 90}, {"USERCNAME", 120}, {"PRNTIME", 150}}) {
        KxnDBGridColumn *column = KxnDBGrid1->CreateColumn();
        column->setFieldName(QLatin1String(field));
        column->setWidth(width);
        column->setReadOnly(true);
    }
    KxnDBGrid1->setDataSource(KxnDataSrcPrnHis);
    layout->addWidget(KxnDBGrid1, 1);
}

TKxShowPrnHis::~TKxShowPrnHis() = default;

void TKxShowPrnHis::SetDataERI(const QString &eri)
{
    m_dataERI = eri;
    KxnQueryPrnHis->close();
    KxnQueryPrnHis->SetSQLWhere(QStringLiteral("PRNHISTORY.DATAERI=:DATAERI"));
    KxnQueryPrnHis->paramByName(QStringLiteral("DATAERI")).setAsString(eri);
    KxnQueryPrnHis->open();
}
