#pragma once

// The lookup window's entry for controls: a control asks for a value of a table and the
// lookup window, once the host has registered it, shows the table's rows, writes the
// chosen value into the control (and its field) and sends "AFTERSELECTED" to it.
// While nothing is registered a lookup does nothing.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

struct KxnLookupRequest
{
    QPointer<QWidget> control;   // the control that receives the chosen value
    QString table;               // the table to choose from
    QString selectList;          // the columns to show; empty: the lookup definition's
    QString keyField;            // the column whose value is chosen
    QString sqlWhere;            // an extra condition of the rows
    bool isMultiSelect = false;
    bool isAllowPrcSearch = true;
    int buttons = 7;
    QString orderBy;
    QString groupFields;
    QString firstField;
};

// Answers whether a value was chosen.
using KxLookupControlValueHandler = std::function<bool(const KxnLookupRequest &request)>;

// Registers the lookup window (an empty handler removes it); answers the previous one.
KxLookupControlValueHandler SetLookupControlValueHandler(KxLookupControlValueHandler handler);
bool HasLookupControlValueHandler();

// Asks the registered lookup window; false when none is registered.
bool LookupControlValue(const KxnLookupRequest &request);

// The lookup of a data-aware edit's field: request.table names the data set's logical
// table and request.keyField the field. The values are chosen from the table and field
// the data dictionary says the field refers to; false when it refers to nothing or no
// lookup window is registered. Raises when the dictionary does not know the table.
bool LookupFieldValue(const KxnLookupRequest &request);
