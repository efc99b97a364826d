#pragma once

#include "platform/vcl/Clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KxnFile;
class KxnPathWatch;

// The alphabet of record identifiers: digit values 0-35.
inline constexpr const char *KxBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// `value` (unsigned 32-bit) in the alphabet's base, most significant digit first.
// width > 0 pads on the left with the first character, or keeps the leftmost
// `width` digits of a longer result.
QString IntToBase(quint32 value, const QString &alphabet = QLatin1String(KxBase36), int width = 0);
// The value of a text in the alphabet's base; a character outside the alphabet
// counts as digit -1. Signed 32-bit arithmetic that wraps like the original.
qint32 BaseToInt(const QString &text, const QString &alphabet = QLatin1String(KxBase36));

// Generator of record identifiers (16 characters of 0-9A-Z): table part (3),
// site part (3), category (1), date number (3), time number (3), serial part (3).
//
// The serial number comes from a shared counter: in ShareMode 0 the 8-byte
// control file (SystemPath + System + ".seq", "%-8d" text holding the next number
// not handed out, under a 1-byte open-file-description lock at offset 0); in
// ShareMode 1 and 2 the table SeqCount (the last number handed out), moved on and
// read in one statement. The serial always stays below the serial bank size, so
// identifiers never run into the next bank.
//
// Serial numbers are reserved in blocks within a second. The first identifier a
// generator makes in a wall-clock second reserves one number, exactly as a client
// that takes one number per lock does; each further reservation in the same second
// takes twice as many as the last (2, 4, 8, ... up to MaxSerialBlock), and the numbers
// of a block are handed out from memory. Reserved numbers are used only within the
// second they were reserved in: leftovers are dropped when the second changes, when
// the counter, the serial bank size or the process (a fork) changes. A block stops at
// the bank's last number; the counter then starts the bank again. So every client
// of the counter, one taking a number per lock included, only ever reads a next
// number that nobody holds.
class KxnERI : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isUseCtlFile READ isUseCtlFile WRITE setIsUseCtlFile)
    Q_PROPERTY(int TableNr READ TableNr WRITE SetTableNr)
    Q_PROPERTY(int TableBankCnt READ TableBankCnt WRITE SetTableBankCnt)
    Q_PROPERTY(int TableBankNr READ TableBankNr WRITE SetTableBankNr)
    Q_PROPERTY(int SiteNr READ SiteNr WRITE SetSiteNr)
    Q_PROPERTY(int SiteBankCnt READ SiteBankCnt WRITE SetSiteBankCnt)
    Q_PROPERTY(int SiteBankNr READ SiteBankNr WRITE SetSiteBankNr)
    Q_PROPERTY(int SerialNr READ SerialNr WRITE SetSerialNr)
    Q_PROPERTY(int SerialBankCnt READ SerialBankCnt WRITE SetSerialBankCnt)
    Q_PROPERTY(int SerialBankNr READ SerialBankNr WRITE SetSerialBankNr)
    Q_PROPERTY(int Category READ Category WRITE SetCategory)
    Q_PROPERTY(QString ERI READ ERI WRITE SetERI)
public:
    static constexpr int Range = 46656; // 36^3
    // The most serial numbers one lock of the counter reserves.
    static constexpr int MaxSerialBlock = 64;

    explicit KxnERI(QObject *owner = nullptr);
    ~KxnERI() override;

    // Takes the next serial number, reads the clock (Clock::now) and composes ERI.
    // Throws std::runtime_error when the counter cannot be used (control file
    // that cannot be opened or locked in time, no SeqCount connection, database error).
    virtual void Generate();
    QString GetNewERI();
    void ComposeERI();
    void ParseERI();
    // Throws std::invalid_argument "ERI: Date partition count can NOT less than 2 !" below 2.
    void SetDatePartitionCnt(int count);
    int DatePartitionCnt() const { return m_datePartCnt; }
    // Table number of an identifier: first 3 characters mod 11664; -1 for 2 characters or fewer.
    static int TableNrOfERI(const QString &eri);

    bool isUseCtlFile() const { return m_useCtlFile; }
    void setIsUseCtlFile(bool on) { m_useCtlFile = on; }
    int TableNr() const { return m_tableNr; }
    void SetTableNr(int v) { m_tableNr = v; }
    int TableBankCnt() const { return m_tableBankCnt; }
    void SetTableBankCnt(int count); // count < 1 throws std::invalid_argument
    int TableBankNr() const { return m_tableBankNr; }
    void SetTableBankNr(int nr);
    int SiteNr() const { return m_siteNr; }
    void SetSiteNr(int v) { m_siteNr = v; }
    int SiteBankCnt() const { return m_siteBankCnt; }
    void SetSiteBankCnt(int count);
    int SiteBankNr() const { return m_siteBankNr; }
    void SetSiteBankNr(int nr);
    int SerialNr() const { return m_serialNr; }
    void SetSerialNr(int v) { m_serialNr = v; }
    int SerialBankCnt() const { return m_serialBankCnt; }
    void SetSerialBankCnt(int count);
    int SerialBankNr() const { return m_serialBankNr; }
    void SetSerialBankNr(int nr);
    int Category() const { return m_category; }
    void SetCategory(int v) { m_category = v; }
    QString ERI() const { return m_eri; }
    void SetERI(const QString &eri);

    int TableBankSize() const { return Range / m_tableBankCnt; }
    int SiteBankSize() const { return Range / m_siteBankCnt; }
    int SerialBankSize() const { return Range / m_serialBankCnt; }

    // The parts of the last generation or parse.
    int Year() const { return m_year; }
    int Month() const { return m_month; }
    int Day() const { return m_day; }
    int Hour() const { return m_hour; }
    int Minute() const { return m_minute; }
    int Second() const { return m_second; }
    int HalfDay() const { return m_halfDay; }
    int DateNumber() const;
    int TimeNumber() const;
    void SetDateTime(const QDateTime &moment);

    // Where the counter lives. Empty control file name: the environment
    // object's GetSeqFileName(). Share mode -1: the environment object's.
    void SetCtlFileName(const QString &fileName);
    QString CtlFileName() const;
    void SetShareMode(int mode);
    int EffectiveShareMode() const;
    // The Qt SQL connection of SeqCount in ShareMode 1 and 2 (empty: the default below).
    void SetSeqConnectionName(const QString &name);
    static void SetDefaultSeqConnectionName(const QString &name);
    static QString DefaultSeqConnectionName();
    // How long a generation waits for the control file lock.
    void SetLockTimeoutMs(int ms) { m_lockTimeoutMs = ms; }

private:
    // The serial numbers reserved from the shared counter and not used yet: [next, end),
    // for use within `second` only, and what they were reserved from.
    struct SerialBlock {
        int next = 0, end = 0;
        int lastSize = 0;   // how many the last reservation asked for
        qint64 second = -1;
        int mode = -1;      // the share mode of the counter
        int bankSize = 0;
        quint64 fork = 0;   // the fork generation of the process that reserved them
        QString source;     // the control file's name or the SeqCount connection
        const void *sys = nullptr; // the environment that named the control file (null: named here)
        int sysShareMode = -1;
        QString sysSystem, sysBase;
    };
    // True when the block holds a number usable now (second `second`, counter of `mode`).
    bool blockServes(int mode, qint64 second) const;
    // Reserves `count` numbers (fewer at the bank's end) into the block.
    void reserveSerials(int mode, int count);
    // Reserves up to `count` numbers from the control file: the first, and how many.
    std::pair<int, int> reserveFromCtlFile(int count);
    // Reserves up to `count` numbers from the table SeqCount: the first, and how many.
    std::pair<int, int> reserveFromSeqCount(int count);
    QString seqConnectionName() const;
    // The moment to write into an identifier whose serial number came from the shared
    // counter: now, or the next second when this generator used that number this second.
    Clock::Parts secondWithRoom(Clock::Parts now);
    // The control file, open and locked at byte 0 when it returns. The file stays
    // open between generations; it is opened again when the name changes, in a
    // forked child, or when the path no longer names the open file (removed or
    // replaced by another process), so every generation counts on the file
    // the path names now.
    // With trustedName (a name from the remembered look-up) a path that no longer names
    // the open file returns -1 at once, so the caller can look the name up again.
    int lockCtlFile(const QString &fileName, bool trustedName);
    // The control file's name; `remembered` tells a name taken from the last look-up.
    QString resolveCtlFileName(bool &remembered);
    void closeCtlFile();
    static int counterValue(const char *text, int size);

    bool m_useCtlFile = true;
    int m_tableNr = 0, m_tableBankCnt = 4, m_tableBankNr = 0;
    int m_siteNr = 0, m_siteBankCnt = 4, m_siteBankNr = 0;
    int m_serialNr = 0, m_serialBankCnt = 2, m_serialBankNr = 0;
    int m_category = 0;
    QString m_eri;
    int m_datePartCnt = 2, m_datePartSize = 18600;
    int m_year = 0, m_month = 1, m_day = 1, m_hour = 0, m_minute = 0, m_second = 0, m_halfDay = 0;
    QString m_ctlFile;
    KxnFile *m_ctl = nullptr;  // the open control file (child), or null
    QString m_ctlOpenName;     // the name it was opened under
    quint64 m_ctlOpenFork = 0; // the fork generation of the process that opened it
    quint64 m_ctlDev = 0, m_ctlIno = 0; // the open file's identity
    qint64 m_ctlBirth = 0;              // and when it was made (ns; 0 where not kept)
    QString m_ctlPathName;     // the last name looked up, and
    QByteArray m_ctlPath;      // that name in the file system's encoding
    // The watch of the control file's path and its serial when the path last named the
    // open file (0: look the path up in full).
    std::shared_ptr<KxnPathWatch> m_pathWatch;
    bool m_pathWatchTried = false;
    quint64 m_watchSerial = 0;
    // The last environment look-up of the control file's name (see resolveCtlFileName).
    const void *m_seqSys = nullptr;
    int m_seqShareMode = -1;
    QString m_seqSystem, m_seqBase, m_seqName;
    int m_shareMode = -1;
    QString m_seqConnection;
    int m_lockTimeoutMs = 5000;
    SerialBlock m_block;
};

// Unit defaults used by new generators and NewERI.
namespace KxERIDefaults {
inline constexpr int TableBankCnt = 4, TableBankNr = 0, SiteBankCnt = 4, SiteBankNr = 0, SerialBankCnt = 2,
                     SerialBankNr = 0, Category = 0;
}

// The global generator (created by initFramework; null before).
KxnERI *DefaultERI();
void SetDefaultERI(KxnERI *eri);

// A new identifier from the global generator. Negative bank arguments take the
// defaults; a table-bank argument of exactly 0 puts the company number (0 when
// negative) in the site part. Throws std::runtime_error as Generate does, and
// when there is no global generator.
QString NewERI(int tableNr, int tableBank = -1, int siteBank = -1, int serialBank = -1);
