#pragma once

// KxGridLayout: the saved layout of a grid, keyed by field name, so that it
// fits the grid however its columns were picked or moved since: the columns in
// order with width, visibility and band, the sort field, the group fields, the
// input edge (by field), the number of bands and the group panel.
//
// It is kept as one section of an INI file ("DBGrid.ini"):
//
//   [OrderForm.GridDetail]
//   Version=1
//   Columns=3
//   Column1=CODE,80,1,0          field, width, visible, band
//   Column2=NAME,160,1,1
//   Column3=REMARK,120,0,1
//   SortField=CODE
//   SortOrder=DESC
//   Groups=CUSTCODE,ORDDATE
//   InputEdgeField=NAME
//   BandCount=2
//   GroupPanel=1
//
// A section written by a later version is not read (the design layout stays).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class IniFile;

class KxGridLayout
{
public:
    static constexpr int kVersion = 1;

    struct Column
    {
        QString field;
        int width = 0;
        bool visible = true;
        int band = 0;
        bool operator==(const Column &o) const = default;
    };

    QList<Column> columns;
    QString sortField;
    bool sortDescending = false;
    QStringList groups;
    QString inputEdgeField;
    int bandCount = 1;
    bool groupPanel = false;

    bool isEmpty() const { return columns.isEmpty(); }
    bool operator==(const KxGridLayout &o) const = default;

    // Reads a section; false (the layout left empty) when the section is missing,
    // from a later version or unreadable; error then says why (empty: missing).
    bool read(const IniFile &ini, const QString &section, QString *error = nullptr);
    // The section's keys and values, in the order written.
    QList<QPair<QString, QString>> entries() const;
};
