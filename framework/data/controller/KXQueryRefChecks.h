#pragma once

// Reference checks before a delete and before an edit (routines of unit KXQuery).
//
// The dictionary knows which fields of a table other fields refer to: P_LNK links
// "Asso_ReferedFld" (table -> its referred-to fields) and "Asso_ReferTo" (referring
// field -> the field it refers to). For each referring field the check runs one
// existence query on its table, with the table's dictionary CONDITION, comparing the
// referring column with the value of the record's field (bound).
//
// When the referential-integrity checker has its definition, both routines hand the
// question to it instead (KxRIChecker.h), with the same handler.
//
// Both show the shared progress box "相关资料检查中..请稍后" and the hourglass while
// they run, and restore both in every case, also when a statement fails (the error
// then passes on to the caller).

#include "framework/data/controller/KxRIChecker.h"

#include <QString>

namespace kx {
class DataSet;
}

// RefCaption: the caption of the first table that still refers to the record, empty
// when none. Nothing is looked up while ActiveRI is off or the ERI is empty (the
// progress box is shown and closed all the same). An empty TableName means the table
// of the ERI.
void CheckDeleteRefs(const QString &eri, const QString &tableName, QString &refCaption,
                     const KxnRecInUseEvent &onCheck = {});

// FieldNames: the upper-cased names of the current record's fields that other tables
// refer to, CR LF between them, once per referring table that has a row (a field
// several tables refer to is listed several times); each such field and the control
// bound to it become read-only. Only for an open data set while ActiveRI is on. An
// empty TableName means the data set's table.
void CheckModifyRefs(kx::DataSet *dataSet, const QString &tableName, QString &fieldNames,
                     const KxnRecInUseEvent &onCheck = {});
