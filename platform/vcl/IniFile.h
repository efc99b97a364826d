#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// An INI file with the Windows profile semantics the framework was written for:
//  - sections and keys compare case-insensitively; the first occurrence counts;
//  - values are raw: the text after '=' with surrounding blanks removed (a comma stays
//    a comma, quotes stay quotes);
//  - lines starting with ';' are comments; lines a write does not concern stay
//    byte-for-byte as they were (comments, blank lines, line ends, encoding);
//  - every write goes to disk at once, atomically (QSaveFile), like WritePrivateProfileString;
//  - reads see the file as it is on disk now: a change by another program is picked up.
// Text is UTF-8; a file that is not valid UTF-8 (and does not begin with the UTF-8 mark) is
// read and written as GBK (code page 936). Since that rule decides every read, a write never
// leaves a GBK file whose bytes are valid UTF-8 (a value or key like 通知 as its only text
// other than ASCII): such a file is saved whole in UTF-8 with its mark, each line as it read.
// A write whose text the encoding the save writes cannot hold is refused (never saved as
// "?"); the message says where the character stands, never the value.
// The file is parsed once per change on disk: reads look names up in an index.
class IniFile
{
public:
    explicit IniFile(const QString &fileName);

    QString fileName() const { return m_fileName; }
    bool exists() const;                       // the file exists on disk

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const; // non-number -> def
    bool readBool(const QString &section, const QString &key, bool def = false) const; // integer <> 0
    QStringList readSection(const QString &section) const;       // key names in file order
    QStringList readSections() const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    // Writes throw std::runtime_error on I/O failure (the file then stays as it was) and
    // std::invalid_argument for a name or value that would break the file's lines
    // (line breaks, '=' or a leading '[' / ';' in a key, ']' in a section, or text the file's
    // code page cannot hold; the message names the key, never the value).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);  // "1" / "0"
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    void setOwnerOnly(bool on);   // saved files get mode 0600
    // The file is GBK (code page 936) whatever its bytes look like: for files read by
    // Windows programs, which a text of plain ASCII would otherwise leave to UTF-8.
    void setCodePage936(bool on);
    // The file is saved in one fixed encoding: UTF-8 beginning with the UTF-8 mark (EF BB BF),
    // so no save can change how the rest of the file reads. A file read as GBK is saved
    // whole in UTF-8 (each line reads as before).
    void setMarkedUtf8(bool on);
    bool ownerOnly() const { return m_ownerOnly; }
    void reload();                // re-read from disk

    // Delphi StrToIntDef rules: optional blanks and sign, decimal or hex ($1F, 0x1F).
    static bool parseInteger(const QString &text, int *value);

private:
    struct Line
    {
        QByteArray raw;  // bytes without the line end
        QByteArray eol;  // "\r\n", "\n", "\r" or empty (last line without line end)
    };
    enum class Kind { Other, Section, Value };
    struct Parsed
    {
        Kind kind = Kind::Other;
        QString name;    // section name or key
        QString value;
    };

    void refresh() const;
    void load() const;
    // Writes the lines whole and atomically. GBK lines whose bytes would read back as
    // UTF-8 are saved in marked UTF-8 instead (readsAsUtf8).
    void save(const QList<Line> &lines);
    // Whether load would read these bytes as UTF-8 although they hold other than ASCII.
    static bool readsAsUtf8(const QList<Line> &lines);
    void buildIndex() const;
    const Parsed &parse(int index) const { return m_parsed[index]; }
    Parsed parseLine(const QByteArray &raw) const;
    // The line "name=value", or the header "[section]", in the file's encoding; refused
    // when a part holds a character the encoding cannot store, naming where it stands.
    QByteArray encodeLine(const QString &section, const QString &key, const QString &name, const QString &value) const;
    QByteArray encodeHeader(const QString &section, const QString &key) const;
    void checkCarried(const QString &section, const QString &key, const QString &part, const char *partName) const;
    // Whether a save writes GBK (else UTF-8), and the lines as a save writes them.
    bool writesGbk() const;
    QList<Line> linesToWrite() const;
    QString decode(const QByteArray &raw) const;
    QByteArray encode(const QString &text) const;
    QByteArray newLineEnd() const;
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    int findKey(int header, const QString &key) const;

    QString m_fileName;
    bool m_ownerOnly = false;
    mutable QList<Line> m_lines;
    // One parse of m_lines: every line, the first header of each section (by folded
    // name), where each section ends, and the first line of each key of a section.
    mutable QList<Parsed> m_parsed;
    mutable QHash<QString, int> m_sectionIndex;
    mutable QHash<int, int> m_sectionEnds;
    mutable QHash<QString, int> m_keyIndex;
    mutable bool m_gbk = false;
    bool m_forceGbk = false;
    bool m_markedUtf8 = false;
    mutable bool m_loaded = false;
    mutable QByteArray m_stamp;   // identity of the file on disk when it was read (inode, size, time)
};
