#pragma once

// The generated test of cutting texts into whole characters: random texts made of
// characters whose extent is known (each piece below is one character as the reader sees
// it, and none joins the piece before or after it), cut at random numbers of UTF-16 units.
// What must come back: the longest run of whole pieces from the start that fits.

#include "platform/vcl/WholeCharacters.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

namespace wholechars {

struct Outcome
{
    int cuts = 0;
    QStringList mismatches;
};

inline QStringList pieces()
{
    return {QStringLiteral("a"),
            QStringLiteral("Z"),
            QStringLiteral("1"),
            QStringLiteral(" "),
            QStringLiteral("\r\n"),
            QString::fromUtf8("中"),
            QString::fromUtf8("한"),
            QString::fromUtf8("\u1100\u1161\u11A8"),   // a Hangul syllable of three jamo
            QString::fromUtf8("e\u0301"),
            QString::fromUtf8("e\u0301\u0302"),
            QString::fromUtf8("中\u0301"),
            QString::fromUtf8("2\u20DD"),
            QString::fromUtf8("x\U0001D165"),
            QString::fromUtf8("မြ"),
            QString::fromUtf8("န်"),
            QString::fromUtf8("ကျွ"),
            QString::fromUtf8("😀"),
            QString::fromUtf8("🇨🇳"),
            QString::fromUtf8("🇯🇵"),
            QString::fromUtf8("👨‍👩‍👧")};
}

inline QString spelled(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? QString(c)
                                                        : QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    return out;
}

// `cuts` random texts from `seed`, each cut once at a random number of units.
inline Outcome run(quint32 seed, int cuts)
{
    Outcome out;
    QRandomGenerator rng(seed);
    const QStringList all = pieces();
    for (int i = 0; i < cuts; ++i) {
        QString text;
        QList<qsizetype> ends{0};
        const int n = rng.bounded(12);
        for (int k = 0; k < n; ++k) {
            text += all.at(rng.bounded(int(all.size())));
            ends << text.size();
        }
        const qsizetype units = rng.bounded(int(text.size()) + 3);
        qsizetype whole = 0;
        for (const qsizetype end : std::as_const(ends))
            if (end <= units)
                whole = end;
        const QString expected = text.left(whole);
        const QString got = kx::leftWholeCharacters(text, units);
        if (got != expected)
            out.mismatches << QStringLiteral("seed %1, case %2: %3 cut at %4 kept %5, expected %6")
                                  .arg(seed)
                                  .arg(i)
                                  .arg(spelled(text))
                                  .arg(units)
                                  .arg(spelled(got), spelled(expected));
        ++out.cuts;
    }
    return out;
}

} // namespace wholechars
