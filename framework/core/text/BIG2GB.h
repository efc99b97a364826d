#pragma once

#include <QByteArray>
#include <QObject>

// Table converter from Big5 bytes to GB bytes.
//
// Bytes below 128 are copied. A byte of 128 or more starts a pair: a byte of 160
// or less inside the pair is copied by itself; otherwise the pair's code is
// looked up in the table. A pair whose code lies outside the table, or whose
// entry is empty, is copied unchanged; a lead byte at the end is copied alone.
class TBIG2GB : public QObject
{
    Q_OBJECT
public:
    explicit TBIG2GB(QObject *owner = nullptr);
    QByteArray Convert(const QByteArray &big5) const;
};

namespace KxGbBig5 {
// The conversion shared by both directions.
QByteArray convertTable(const QByteArray &in, const unsigned short *table, unsigned base, unsigned count);
}
