#pragma once

// Parts of the report templates tests build: bands across the page, memos, and the
// data sets (queries) of the form the report belongs to.

#include "platform/report/model/BandView.h"
#include "platform/report/model/MemoView.h"
#include "platform/report/model/ReportPage.h"
#include "platform/vcl/Query.h"

#include <QString>

// A band of a type across the page, on a data set for data bands.
inline kx::BandView *addBand(kx::ReportPage *page, kx::BandType type, int top, int height, const QString &name,
                             const QString &dataSet = QString())
{
    auto *b = new kx::BandView(page);
    b->setName(name);
    b->setBandType(type);
    b->setGeometry(0, top, 700, height);
    b->setDataSet(dataSet);
    return b;
}

// A memo of one text, shown in a display format when one is given.
inline kx::MemoView *addMemo(kx::ReportPage *page, const QString &name, int left, int top, int width, int height,
                             const QString &text, const QString &format = QString())
{
    auto *m = new kx::MemoView(page);
    m->setName(name);
    m->setGeometry(left, top, width, height);
    m->setMemo({text});
    m->setDisplayFormat(format);
    return m;
}

// A query of the form, found by the report under its name.
inline kx::Query *addQuery(QObject *form, const QString &name, const QString &database, const QString &sql)
{
    auto *q = new kx::Query(form);
    q->setObjectName(name);
    q->setDatabaseName(database);
    q->setSqlText(sql);
    return q;
}
