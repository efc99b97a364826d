/*
 * Converts GB bytes to Big5 through the shared pair converter and the GB-to-Big5 table.
 */
#include "framework/core/text/GB2BIG.h"

#include "framework/core/text/BIG2GB.h"
#include "framework/core/text/GbBig5Tables.h"

TGB2BIG::TGB2BIG(QObject *owner) : QObject(owner) {}

QByteArray TGB2BIG::Convert(const QByteArray &gb) const
{
    return KxGbBig5::convertTable(gb, kGb2BigTable, kGb2BigBase, kGb2BigCount);
}
