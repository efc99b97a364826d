/*
 * Holds an INI file as raw byte lines, each with its own line end. buildIndex parses them once
 * into m_parsed and hash indexes. Reads first call refresh(), which reloads only when the file's
 * stat stamp changed. Each write edits a copy from linesToWrite and hands it to save. save writes
 * the copy atomically through QSaveFile and only then adopts it and rebuilds the index. The
 * encoding is settled at each load: GBK when forced, or when the bytes neither begin with the mark
 * nor are valid UTF-8.
 */
#include "platform/vcl/IniFile.h"

#include "platform/vcl/CarriedText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cctype>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool validUtf8(const QByteArray &bytes)
{
    // Stateless, so hasError covers every invalid sequence in the buffer, a cut-off one at the end
    // included; the decoded text is not used.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = dec(bytes);
    return !dec.hasError();
}

// Changes when the file is replaced (a new inode after an atomic save), resized or
// touched; empty when it does not exist.
QByteArray fileStamp(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The stamp joins device, inode, size, modification time in nanoseconds and the nanosecond
    // part of the change time. Any difference makes refresh reload.
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
        + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

void checkSection(const QString &section)
{
    // A ']' in the name would end the header early, because parseLine cuts the name at the first
    // ']'.
    if (section.trimmed().isEmpty() || hasLineBreak(section) || section.contains(QLatin1Char(']')))
        throw std::invalid_argument("invalid INI section name");
}

void checkKey(const QString &key)
{
    const QString k = key.trimmed();
    // In a key, '=' would move the split parseLine makes, a leading '[' would read back as a
    // header and a leading ';' as a comment. Line breaks are checked on the untrimmed text.
    if (k.isEmpty() || hasLineBreak(key) || key.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('['))
        || k.startsWith(QLatin1Char(';')))
        throw std::invalid_argument("invalid INI key name");
}

QString folded(const QString &name)
{
    return name.toCaseFolded();
}

QString keySlot(int header, const QString &key)
{
    // The header's line index, a newline, then the folded key. Digits never hold a newline, so the
    // slots of two sections cannot collide.
    return QString::number(header) + QLatin1Char('\n') + folded(key);
}

} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_fileName);
}

void IniFile::setOwnerOnly(bool on)
{
    m_ownerOnly = on;
}

void IniFile::reload()
{
    load();
}

void IniFile::refresh() const
{
    // A missing file stamps empty, so it is not read again until it appears.
    if (!m_loaded || fileStamp(m_fileName) != m_stamp)
        load();
}

void IniFile::load() const
{
    m_lines.clear();
    m_gbk = m_forceGbk;
    // Set before the open, so a file that cannot be opened counts as loaded and empty until its
    // stamp changes.
    m_loaded = true;
    QFile f(m_fileName);
    // Taken before the read: if the file changes in between, the stored stamp is the older one,
    // and the next refresh reloads.
    m_stamp = fileStamp(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.readAll();
    m_gbk = m_forceGbk || (!data.startsWith(kBom) && !validUtf8(data));
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype i = start;
        // Splits at \n, \r or \r\n and keeps each line's own end. For example "a\r\nb\rc" gives
        // "a" with "\r\n", "b" with "\r", and "c" with no end. A trailing break adds no empty last
        // line.
        while (i < n && data[i] != '\n' && data[i] != '\r')
            ++i;
        Line line{data.mid(start, i - start), {}};
        if (i < n) {
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
                line.eol = QByteArrayLiteral("\r\n");
            else
                line.eol = QByteArray(1, data[i]);
        }
        start = i + line.eol.size();
        m_lines.append(line);
    }
    buildIndex();
}

void IniFile::buildIndex() const
{
    m_parsed.clear();
    m_parsed.reserve(m_lines.size());
    m_sectionIndex.clear();
    m_sectionEnds.clear();
    m_keyIndex.clear();
    // Lines before the first header belong to no section: their values get no key slot, so no read
    // finds them.
    int header = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        m_parsed.append(parseLine(m_lines[i].raw));
        const Parsed &p = m_parsed.last();
        if (p.kind == Kind::Section) {
            if (header >= 0)
                m_sectionEnds.insert(header, i);
            header = i;
            const QString name = folded(p.name);
            if (!m_sectionIndex.contains(name)) // the first occurrence counts
                m_sectionIndex.insert(name, i);
        } else if (p.kind == Kind::Value && header >= 0) {
            const QString slot = keySlot(header, p.name);
            if (!m_keyIndex.contains(slot))
                m_keyIndex.insert(slot, i);
        }
    }
    if (header >= 0)
        m_sectionEnds.insert(header, int(m_lines.size()));
}

QString IniFile::decode(const QByteArray &raw) const
{
    QByteArray bytes = raw;
    // The mark is stripped from whichever line starts with it.
    if (bytes.startsWith(kBom))
        bytes.remove(0, kBom.size());
    if (m_gbk) {
        QStringDecoder dec("GBK");
        if (dec.isValid())
            return dec(bytes);
    }
    // Also reached when this Qt build has no GBK codec.
    return QString::fromUtf8(bytes);
}

bool IniFile::writesGbk() const
{
    // Forcing code page 936 outweighs setMarkedUtf8; a file detected as GBK is written as UTF-8
    // once setMarkedUtf8 is on.
    return m_gbk && !(m_markedUtf8 && !m_forceGbk);
}

QByteArray IniFile::encode(const QString &text) const
{
    if (writesGbk()) {
        QStringEncoder enc("GBK");
        if (enc.isValid())
            return enc(text);
    }
    return text.toUtf8();
}

void IniFile::checkCarried(const QString &section, const QString &key, const QString &part, const char *partName) const
{
    // Checked against the encoding the save writes (a GBK file saved in marked UTF-8
    // takes every character UTF-8 has): a character it lacks would be saved as "?", so the
    // write is refused instead, and a password is never changed behind its owner's back.
    // The message says where the character stands in its part, never the text itself.
    const qsizetype at = kx::CarriedText::firstNotInEncoding(part, writesGbk() ? "GBK" : "UTF-8");
    // at counts from zero and the message from one: a bad fourth character reads "character 4 of
    // the value".
    if (at >= 0)
        throw std::invalid_argument(QStringLiteral("[%1] %2 in %3: the text holds a character the file's encoding "
                                                   "(%4) cannot store (%5); nothing was written")
                                        .arg(section, key, m_fileName, QLatin1String(writesGbk() ? "GBK" : "UTF-8"),
                                             QStringLiteral("character %1 of the %2").arg(at + 1).arg(QLatin1String(partName)))
                                        .toStdString());
}

QByteArray IniFile::encodeLine(const QString &section, const QString &key, const QString &name, const QString &value) const
{
    checkCarried(section, key, name, "key");
    checkCarried(section, key, value, "value");
    return encode(name + QLatin1Char('=') + value);
}

QByteArray IniFile::encodeHeader(const QString &section, const QString &key) const
{
    const QString name = section.trimmed();
    checkCarried(section, key, name, "section name");
    return encode(QLatin1Char('[') + name + QLatin1Char(']'));
}

QList<IniFile::Line> IniFile::linesToWrite() const
{
    // A file read as GBK and saved in marked UTF-8 is worked on in UTF-8 at once.
    QList<Line> lines = m_lines;
    // Each line goes through decode to UTF-8, so the line a write inserts and the lines save
    // writes share one encoding.
    if (m_gbk && !writesGbk())
        for (Line &l : lines)
            l.raw = decode(l.raw).toUtf8();
    return lines;
}

QByteArray IniFile::newLineEnd() const
{
    // New lines take the first line end the file uses, or "\r\n" when no line has one.
    for (const Line &l : m_lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return QByteArrayLiteral("\r\n");
}

IniFile::Parsed IniFile::parseLine(const QByteArray &raw) const
{
    Parsed p;
    const QString text = decode(raw).trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        p.kind = Kind::Section;
        // A missing ']' takes the rest of the line, and text after the first ']' is ignored: "[a]
        // x" and "[a" both name section "a".
        p.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return p;
    }
    if (text.startsWith(QLatin1Char(';')))
        return p;
    const int eq = text.indexOf(QLatin1Char('='));
    // Covers both a line without '=' and one starting with '='; both stay Other.
    if (eq <= 0)
        return p;
    p.name = text.left(eq).trimmed();
    if (p.name.isEmpty())
        return p;
    p.kind = Kind::Value;
    p.value = text.mid(eq + 1).trimmed();
    return p;
}

int IniFile::findSection(const QString &section) const
{
    return m_sectionIndex.value(folded(section.trimmed()), -1);
}

int IniFile::sectionEnd(int header) const
{
    return m_sectionEnds.value(header, int(m_lines.size()));
}

int IniFile::findKey(int header, const QString &key) const
{
    if (header < 0)
        return -1;
    return m_keyIndex.value(keySlot(header, key.trimmed()), -1);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    refresh();
    // An unknown section gives -1, and findKey passes that on, so either miss returns def.
    const int line = findKey(findSection(section), key);
    return line < 0 ? def : parse(line).value;
}

bool IniFile::parseInteger(const QString &text, int *value)
{
    QString t = text.trimmed();
    bool negative = false;
    // Worked cases: "$FF" is 255; "$FFFFFFFF" wraps through quint32 to -1; "-$10" is -16;
    // "2147483648" and "- 5" fail.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t) {
        // Only ASCII digits of the chosen base pass. Unicode digits and inner blanks make the text
        // not a number.
        const bool digit = base == 10 ? (c >= QLatin1Char('0') && c <= QLatin1Char('9')) : isxdigit(c.unicode()) != 0;
        if (c.unicode() > 0x7f || !digit)
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qlonglong signedValue = negative ? -v : v;
    if (base == 16 && !negative && v <= 0xFFFFFFFFLL) { // Delphi: $FFFFFFFF is -1
        *value = int(quint32(v));
        return true;
    }
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return false;
    *value = int(signedValue);
    return true;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = 0;
    return parseInteger(readString(section, key), &v) ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // A text that is not an integer, such as "true", gives def. "0" gives false, and any other
    // integer gives true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    refresh();
    QStringList keys;
    const int header = findSection(section);
    if (header < 0)
        return keys;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Parsed &p = parse(i);
        // A key's first line in the section is the one the index holds.
        if (p.kind == Kind::Value && findKey(header, p.name) == i)
            keys.append(p.name);
    }
    return keys;
}

QStringList IniFile::readSections() const
{
    refresh();
    QStringList sections;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Parsed &p = parse(i);
        if (p.kind == Kind::Section && findSection(p.name) == i)
            sections.append(p.name);
    }
    return sections;
}

bool IniFile::sectionExists(const QString &section) const
{
    refresh();
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    refresh();
    return findKey(findSection(section), key) >= 0;
}

void IniFile::setCodePage936(bool on)
{
    m_forceGbk = on;
    // The next read or write loads again, and load sets m_gbk under the new setting.
    m_loaded = false;   // read again with the new code page
}

void IniFile::setMarkedUtf8(bool on)
{
    m_markedUtf8 = on;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    checkSection(section);
    checkKey(key);
    if (hasLineBreak(value))
        throw std::invalid_argument("an INI value cannot hold a line break");
    refresh();
    QList<Line> lines = linesToWrite();
    const QByteArray eol = newLineEnd();
    const int header = findSection(section);
    const int existing = findKey(header, key);
    if (existing >= 0) {
        // keep the key as the file spells it
        lines[existing].raw = encodeLine(section, key, parse(existing).name, value);
    } else if (header >= 0) {
        int insertAt = header + 1;
        const int end = sectionEnd(header);
        // The new key goes after the block's last key line, so comments and blanks ending the
        // block stay below it. A block with no key takes it right after the header.
        for (int i = header + 1; i < end; ++i)
            if (parse(i).kind == Kind::Value)
                insertAt = i + 1;
        // Gives a line end to the file's last line, so the new line does not join it.
        if (lines[insertAt - 1].eol.isEmpty())
            lines[insertAt - 1].eol = eol;
        lines.insert(insertAt, Line{encodeLine(section, key, key.trimmed(), value), eol});
    } else {
        if (!lines.isEmpty()) {
            if (lines.last().eol.isEmpty())
                lines.last().eol = eol;
            const QByteArray &last = lines.last().raw;
            // Adds a blank line before the new header when the last line holds text. UTF-8 lines
            // are read as UTF-8 here because linesToWrite has already converted them.
            if (!(writesGbk() ? decode(last) : QString::fromUtf8(last)).trimmed().isEmpty())
                lines.append(Line{{}, eol});
        }
        lines.append(Line{encodeHeader(section, key), eol});
        lines.append(Line{encodeLine(section, key, key.trimmed(), value), eol});
    }
    save(lines);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    refresh();
    const int header = findSection(section);
    if (header < 0)
        return;
    QList<Line> lines = linesToWrite();
    bool changed = false;
    const QString name = key.trimmed();
    // Walks backward, so removeAt leaves the unvisited indexes matching m_parsed. It removes every
    // line of the key, but only in the section's first block.
    for (int i = sectionEnd(header) - 1; i > header; --i) {
        const Parsed &p = parse(i);
        if (p.kind == Kind::Value && p.name.compare(name, Qt::CaseInsensitive) == 0) {
            lines.removeAt(i);
            changed = true;
        }
    }
    if (changed)
        save(lines);
}

void IniFile::eraseSection(const QString &section)
{
    refresh();
    QList<Line> lines;
    bool inSection = false;
    bool changed = false;
    const QString name = section.trimmed();
    const QList<Line> all = linesToWrite();
    for (int i = 0; i < all.size(); ++i) {
        const Parsed &p = parse(i);
        if (p.kind == Kind::Section)
            inSection = p.name.compare(name, Qt::CaseInsensitive) == 0;
        if (inSection)
            changed = true;
        else
            lines.append(all[i]);
    }
    if (changed)
        save(lines);
}

bool IniFile::readsAsUtf8(const QList<Line> &lines)
{
    QByteArray data;
    for (const Line &l : lines)
        data += l.raw + l.eol;
    bool ascii = true;
    for (const char c : std::as_const(data))
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Plain ASCII gives false, as it reads the same either way.
    return !ascii && !data.startsWith(kBom) && validUtf8(data);
}

void IniFile::save(const QList<Line> &given)
{
    QList<Line> lines = given;
    bool utf8 = m_markedUtf8 && !m_forceGbk;
    // Applies only to GBK that was detected; a forced GBK file is always saved in GBK.
    if (writesGbk() && !m_forceGbk && readsAsUtf8(lines)) {
        // A reader takes bytes that are valid UTF-8 for UTF-8 (load does), and these GBK
        // bytes are (通知, 一, 品 and many more are): saved so, they would read back as other
        // text. The file is saved whole in UTF-8 with its mark instead, each line reading as
        // before.
        for (Line &l : lines)
            l.raw = decode(l.raw).toUtf8();
        utf8 = true;
    }
    if (utf8) {
        // The lines are in UTF-8 already (linesToWrite, or just above).
        if (!lines.isEmpty() && !lines.first().raw.startsWith(kBom))
            lines.first().raw.prepend(kBom);
    }
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(m_fileName, f.errorString()).toStdString());
    // Each throw comes before commit, so QSaveFile discards its temporary file and the file on
    // disk stays as it was.
    if (m_ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(QStringLiteral("Cannot restrict %1 to its owner: %2")
                                     .arg(m_fileName, f.errorString())
                                     .toStdString());
    for (const Line &l : lines) {
        f.write(l.raw);
        f.write(l.eol);
    }
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(m_fileName, f.errorString()).toStdString());
    // Adopted only after a successful commit, so a throw leaves the loaded lines and index as they
    // were. The new stamp keeps this save from causing a reload.
    m_lines = lines;
    if (utf8)
        m_gbk = false;
    m_stamp = fileStamp(m_fileName);
    m_loaded = true;
    buildIndex();
}
