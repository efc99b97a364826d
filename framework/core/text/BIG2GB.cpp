#include "framework/core/text/BIG2GB.h"

#include "framework/core/text/GbBig5Tables.h"

QByteArray KxGbBig5::convertTable(const QByteArray &in, const unsigned short *table, unsigned base,
                                  unsigned count)
{
    QByteArray out;
    out.reserve(in.size());
    const int n = int(in.size());
    int i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b < 128) {
            out += char(b);
            ++i;
            continue;
        }
        if (i + 1 >= n) { // lead byte at the end
            out += char(b);
            ++i;
            continue;
        }
        const unsigned char t = static_cast<unsigned char>(in[i + 1]);
        if (b <= 160) {
            // A pair below the table (GBK and Big5 extension areas) has no equivalent:
            // "?" as the system conversion writes. Its trail byte never starts the next
            // pair, so the characters after it stay paired from the start of the text.
            out += '?';
            i += 2;
            continue;
        }
        if (t <= 160 && t < 0x40) {
            out += char(b);
            out += char(t);
            i += 2;
            continue;
        }
        const unsigned code = (unsigned(b) << 8) | t;
        const unsigned short entry = (code >= base && code - base < count) ? table[code - base] : 0;
        if (entry && (entry >> 8)) {
            out += char(entry >> 8);
            if (entry & 0xFF)
                out += char(entry & 0xFF);
        } else {
            // No character in the other code page. Copying the pair would show a
            // different, valid character there (GB ā would read as Big5 芋).
            out += '?';
        }
        i += 2;
    }
    return out;
}

TBIG2GB::TBIG2GB(QObject *owner) : QObject(owner) {}

QByteArray TBIG2GB::Convert(const QByteArray &big5) const
{
    return KxGbBig5::convertTable(big5, kBig2GbTable, kBig2GbBase, kBig2GbCount);
}
