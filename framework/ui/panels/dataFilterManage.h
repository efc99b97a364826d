#pragma once

// TKxnDMFilterManage: the data of the query-scheme editor. The schemes of the user and
// of the shared owners for one process (LOOKUPDEF1), their condition lines (LOOKUPDEF2,
// chained on MASTERI and numbered by SERIAL) and the controller that edits them.
//
// The controller's checks carry the scheme rules: only the owner edits or deletes a
// scheme (the shared owners' only the administrator); saving drops the lines left blank,
// compiles the others (refusing what does not compile or does not fit TSQL) and keeps
// one default scheme per user and process. The lines show their number from 1.

#include "platform/vcl/DataModule.h"

#include <QStringList>

class KxnDataSrc;
class KxnDBChain;
class KxnDBController;
class KxnQuery;

namespace kx {
class DataSet;
class DataSource;
}

class TKxnDMFilterManage : public kx::DataModule
{
    Q_OBJECT
public:
    explicit TKxnDMFilterManage(QObject *owner = nullptr);
    ~TKxnDMFilterManage() override;

    KxnQuery *KxnQueryFilterManage1;   // LOOKUPDEF1
    KxnQuery *KxnQueryFilterManage2;   // LOOKUPDEF2
    KxnDataSrc *DataSource1;
    kx::DataSource *DataSource2;
    KxnDBChain *KxnDBChain1;
    KxnDBController *KxnDBController1;

    QString MasterTable;   // A
    QString DetailTable;   // B (empty: none)
    int ProcessNr = 0;
    // The fields a line may name ("A.CODE", ...) and their captions.
    QStringList FieldValues, FieldCaptions;

    // Opens the schemes of the user and the shared owners for the process.
    void OpenSchemes();
    // Compiles the current scheme's lines (its statement in sql); false with error.
    bool BuildFilterSql(QString &sql, QString &error);
    // Fills the field list from the master and detail data sets of the form searched.
    void SetFieldsFrom(kx::DataSet *master, kx::DataSet *detail);

private:
    void checkOwner();
    void beforePost();
    void numberLines();
    void afterPost();
};
