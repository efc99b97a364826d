#pragma once

#include <QByteArray>
#include <QObject>

// Table converter from GB bytes to Big5 bytes (rules as TBIG2GB).
class TGB2BIG : public QObject
{
    Q_OBJECT
public:
    explicit TGB2BIG(QObject *owner = nullptr);
    QByteArray Convert(const QByteArray &gb) const;
};
