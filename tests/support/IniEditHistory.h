#pragma once

// Random histories of edits of an INI file through IniFile, checked against a model of what
// every key must read as afterwards: for the test (fixed seeds) and its bench (any seed).
//
// A history starts from a file in GBK, in UTF-8 or in UTF-8 with its mark, and an IniFile in
// one of its modes (plain, marked UTF-8 on save, code page 936), then writes, deletes keys and
// erases sections with names and values drawn from ASCII, Chinese characters whose GBK bytes
// are also valid UTF-8 (通, 知, 一, 品, ...), Chinese characters whose GBK bytes are not, and
// a character GBK does not hold. After every step a fresh IniFile (the next start of the
// program) must read every key of the model as written, list the model's sections and keys in
// order, and the comment lines must still read as they did. A write the file's encoding cannot
// hold must be refused with the file unchanged.

#include "platform/vcl/IniFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace IniEditHistory {

struct Result
{
    QString failure;       // empty when every step read back as the model says
    int steps = 0;
    int refusals = 0;      // writes refused because the encoding cannot hold the text
    int gbkSavedAsUtf8 = 0; // saves of a GBK file whose bytes would have read as UTF-8
};

namespace detail {

inline bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = dec(bytes);
    return !dec.hasError();
}

inline QByteArray toGbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc(text);
}

inline bool gbkHolds(const QString &text)
{
    QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    const QByteArray b = enc(text);
    return !enc.hasError() && QStringDecoder("GBK")(b) == text;
}

struct Key
{
    QString name;
    QString value;
};

struct Section
{
    QString name;
    QList<Key> keys;
};

struct Model
{
    QStringList comments; // before the first section
    QList<Section> sections;

    Section *section(const QString &name)
    {
        for (Section &s : sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
};

enum class Encoding { Gbk, Utf8, MarkedUtf8 };
enum class Mode { Plain, MarkedUtf8, CodePage936 };

class Generator
{
public:
    explicit Generator(quint32 seed) : rng(seed)
    {
        // Split by what their GBK bytes are.
        for (const QChar c : QStringLiteral("通知一品实业谢要营销账户短信密码服务器设置名称测试"))
            (validUtf8(toGbk(QString(c))) ? utf8Like : gbkOnly).append(QString(c));
    }

    QRandomGenerator rng;
    QStringList utf8Like;
    QStringList gbkOnly;
    const QStringList ascii{QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral(" "),
                            QStringLiteral(","), QStringLiteral("\""), QStringLiteral("-"), QStringLiteral("=")};
    const QString notInGbk = QString::fromUtf8("😀");

    bool chance(int percent) { return int(rng.bounded(100)) < percent; }
    const QString &pick(const QStringList &l) { return l.at(int(rng.bounded(int(l.size())))); }

    // Text of 1..most pieces; kinds: 0 ASCII, 1 GBK bytes valid as UTF-8, 2 GBK-only, 3 not in GBK.
    QString text(int most, std::initializer_list<int> kinds)
    {
        const QList<int> k(kinds);
        QString t;
        const int n = 1 + int(rng.bounded(most));
        for (int i = 0; i < n; ++i) {
            switch (k.at(int(rng.bounded(int(k.size()))))) {
            case 0: t += pick(ascii); break;
            case 1: t += pick(utf8Like); break;
            case 2: t += pick(gbkOnly); break;
            default: t += notInGbk; break;
            }
        }
        return t;
    }

    QString keyName()
    {
        static const QStringList known{QStringLiteral("SendUser"), QStringLiteral("SendPwd"), QStringLiteral("SendTd"),
                                       QStringLiteral("Time"), QStringLiteral("SETTIME"), QStringLiteral("SendDBNAME")};
        QString k;
        switch (rng.bounded(4)) {
        case 0: k = pick(known); break;
        case 1: k = text(3, {1}); break;
        case 2: k = text(3, {1, 2}); break;
        default: k = QStringLiteral("K") + text(4, {0, 1, 2}); break;
        }
        k.remove(QLatin1Char('=')).remove(QLatin1Char('"'));
        k = k.trimmed();
        return k.isEmpty() ? QStringLiteral("K") : k;
    }

    QString value()
    {
        const int kind = int(rng.bounded(10));
        if (kind < 4)
            return text(4, {1});               // only characters whose GBK bytes are valid UTF-8
        if (kind < 6)
            return text(6, {0});
        if (kind < 8)
            return text(6, {0, 1, 2});
        if (kind < 9)
            return text(3, {0, 1, 3});         // GBK cannot hold it
        return QString();
    }

    QString sectionName()
    {
        static const QStringList names{QStringLiteral("Server"), QStringLiteral("Other"), QStringLiteral("设置"),
                                       QStringLiteral("通知")};
        return pick(names);
    }

    // A varied case of an ASCII name (INI names compare case-insensitively).
    QString recased(const QString &name)
    {
        QString out = name;
        for (QChar &c : out)
            if (c.unicode() < 0x80 && chance(30))
                c = c.isUpper() ? c.toLower() : c.toUpper();
        return out;
    }
};

inline QByteArray encodeFile(const Model &m, Encoding enc)
{
    QString text;
    for (const QString &c : m.comments)
        text += QLatin1Char(';') + c + QStringLiteral("\r\n");
    for (const Section &s : m.sections) {
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Key &k : s.keys)
            text += k.name + QLatin1Char('=') + k.value + QStringLiteral("\r\n");
    }
    if (enc == Encoding::Gbk)
        return toGbk(text);
    return (enc == Encoding::MarkedUtf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

// The file's text by the reader's rule (the mark or valid UTF-8: UTF-8; otherwise GBK).
inline QString decodeFile(const QByteArray &bytes, bool forceGbk)
{
    if (!forceGbk && (bytes.startsWith("\xEF\xBB\xBF") || validUtf8(bytes)))
        return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    return QStringDecoder("GBK")(bytes);
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace detail

// One history of `steps` edits of the file at path from `seed`.
inline Result run(const QString &path, quint32 seed, int steps)
{
    using namespace detail;
    Generator g(seed);
    Result r;
    Model m;
    const int modePick = int(g.rng.bounded(10));
    const Mode mode = modePick < 6 ? Mode::Plain : modePick < 8 ? Mode::MarkedUtf8 : Mode::CodePage936;
    Encoding enc = Encoding(g.rng.bounded(3));
    if (mode == Mode::CodePage936)
        enc = Encoding::Gbk;
    // Comments hold no GBK-only text, so a GBK file can come to hold none at all.
    for (int i = int(g.rng.bounded(3)); i > 0; --i)
        m.comments << g.text(5, {0, 1});
    for (int s = 1 + int(g.rng.bounded(2)); s > 0; --s) {
        // (few keys: a history soon meets the one whose bytes make the file GBK)
        const QString name = g.sectionName();
        if (m.section(name))
            continue;
        Section sec{name, {}};
        for (int k = 1 + int(g.rng.bounded(3)); k > 0; --k) {
            const QString key = g.keyName();
            bool dup = false;
            for (const Key &e : sec.keys)
                dup = dup || e.name.compare(key, Qt::CaseInsensitive) == 0;
            if (!dup)
                sec.keys.append({key, g.text(4, {0, 1}).trimmed()});
        }
        m.sections.append(sec);
    }
    if (enc == Encoding::Gbk && mode != Mode::CodePage936) {
        // A GBK file reads as GBK only with bytes that are not UTF-8: one value holds them.
        Section *first = &m.sections.first();
        first->keys.append({QStringLiteral("Legacy"), g.pick(g.gbkOnly)});
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            r.failure = QStringLiteral("cannot write %1").arg(path);
            return r;
        }
        f.write(encodeFile(m, enc));
    }
    const bool forceGbk = mode == Mode::CodePage936;
    const auto fresh = [&] {
        auto ini = std::make_unique<IniFile>(path);
        ini->setCodePage936(forceGbk);
        ini->setMarkedUtf8(mode == Mode::MarkedUtf8);
        return ini;
    };
    std::unique_ptr<IniFile> writer = fresh();
    const auto where = [&](int step, const QString &what) {
        return QStringLiteral("seed %1, step %2 (%3, mode %4, file %5): ")
            .arg(seed)
            .arg(step)
            .arg(what)
            .arg(int(mode))
            .arg(int(enc));
    };
    const auto check = [&](int step, const QString &what) -> bool {
        const std::unique_ptr<IniFile> reader = fresh();
        QStringList sections;
        for (const Section &s : std::as_const(m.sections)) {
            sections << s.name;
            QStringList keys;
            for (const Key &k : s.keys) {
                keys << k.name;
                const QString got = reader->readString(s.name, k.name, QStringLiteral("<missing>"));
                if (got != k.value) {
                    r.failure = where(step, what) + QStringLiteral("[%1] %2 reads \"%3\", written \"%4\"")
                                                        .arg(s.name, k.name, got, k.value);
                    return false;
                }
            }
            if (reader->readSection(s.name) != keys) {
                r.failure = where(step, what) + QStringLiteral("[%1] lists %2, the model %3")
                                                    .arg(s.name, reader->readSection(s.name).join(u'|'), keys.join(u'|'));
                return false;
            }
        }
        if (reader->readSections() != sections) {
            r.failure = where(step, what) + QStringLiteral("sections %1, the model %2")
                                                .arg(reader->readSections().join(u'|'), sections.join(u'|'));
            return false;
        }
        const QStringList lines = decodeFile(readBytes(path), forceGbk).split(QStringLiteral("\r\n"));
        for (const QString &c : std::as_const(m.comments))
            if (!lines.contains(QLatin1Char(';') + c)) {
                r.failure = where(step, what) + QStringLiteral("comment \"%1\" does not read as it did").arg(c);
                return false;
            }
        return true;
    };
    if (!check(0, QStringLiteral("as made")))
        return r;

    for (int step = 1; step <= steps; ++step) {
        ++r.steps;
        if (g.chance(20))
            writer = fresh(); // the next start of the program
        const QByteArray before = readBytes(path);
        const int op = int(g.rng.bounded(100));
        QString what;
        try {
            if (op < 75) {
                QString sectionName = g.sectionName();
                if (!m.sections.isEmpty() && g.chance(50)) // mostly where the file has keys
                    sectionName = m.sections.at(int(g.rng.bounded(int(m.sections.size())))).name;
                Section *sec = m.section(sectionName);
                QString key = g.keyName();
                if (sec && !sec->keys.isEmpty() && g.chance(60))
                    key = g.recased(sec->keys.at(int(g.rng.bounded(int(sec->keys.size())))).name);
                const QString value = g.value();
                if (sec)
                    sectionName = g.recased(sec->name);
                what = QStringLiteral("write [%1] %2=%3").arg(sectionName, key, value);
                const bool holdable = gbkHolds(key) && gbkHolds(value) && gbkHolds(sectionName);
                try {
                    writer->writeString(sectionName, key, value);
                } catch (const std::invalid_argument &) {
                    ++r.refusals;
                    if (holdable) {
                        r.failure = where(step, what) + QStringLiteral("refused text GBK holds");
                        return r;
                    }
                    if (readBytes(path) != before) {
                        r.failure = where(step, what) + QStringLiteral("refused, but the file changed");
                        return r;
                    }
                    if (!check(step, what))
                        return r;
                    continue;
                }
                if (!sec) {
                    m.sections.append({sectionName, {}});
                    sec = &m.sections.last();
                }
                bool found = false;
                for (Key &k : sec->keys)
                    if (k.name.compare(key, Qt::CaseInsensitive) == 0) {
                        k.value = value.trimmed();
                        found = true;
                    }
                if (!found)
                    sec->keys.append({key.trimmed(), value.trimmed()});
            } else if (op < 92) {
                Section *sec = m.sections.isEmpty() ? nullptr
                                                    : &m.sections[int(g.rng.bounded(int(m.sections.size())))];
                if (!sec || sec->keys.isEmpty())
                    continue;
                const int i = int(g.rng.bounded(int(sec->keys.size())));
                what = QStringLiteral("delete [%1] %2").arg(sec->name, sec->keys.at(i).name);
                writer->deleteKey(g.recased(sec->name), g.recased(sec->keys.at(i).name));
                sec->keys.removeAt(i);
            } else {
                const QString name = g.sectionName();
                what = QStringLiteral("erase [%1]").arg(name);
                writer->eraseSection(name);
                for (qsizetype i = 0; i < m.sections.size(); ++i)
                    if (m.sections.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
                        m.sections.removeAt(i);
                        break;
                    }
            }
        } catch (const std::exception &e) {
            r.failure = where(step, what) + QStringLiteral("threw %1").arg(QString::fromUtf8(e.what()));
            return r;
        }
        const QByteArray after = readBytes(path);
        if (mode == Mode::Plain && !before.startsWith("\xEF\xBB\xBF") && after.startsWith("\xEF\xBB\xBF"))
            ++r.gbkSavedAsUtf8;
        if (!check(step, what))
            return r;
    }
    return r;
}

} // namespace IniEditHistory
