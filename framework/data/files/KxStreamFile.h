#pragma once

// The base of the framework's record-oriented text files (CSV, GFS).
//
// A stream file is a file device with an ordered list of named columns, each
// with one value slot (KxnStreamField), and the conversions between a data
// set's current record and the column texts. The layout on disk belongs to the
// descendants, which override the four header and record operations and call
// the inherited one last, so that the events fire after their work.
//
// Texts are GB18030 on disk: the bytes of GBK (code page 936) for every
// character GBK has, the euro sign included as the single byte 0x80 that the
// Windows code page gives it (read as well as written), and four-byte codes for
// every other character (Hangul, emoji, rare CJK), so that no character is lost.
// A text that holds no character at all (half of a surrogate pair) is refused.
// A physical line is read whole up to its CR LF, however long, then decoded; a
// trail byte never ends a line (trail bytes are never 0x0D or 0x0A) and a NUL
// byte is an ordinary byte.

#include "framework/core/files/KXFile.h"
#include "platform/vcl/DataSet.h"
#include "platform/vcl/Field.h"

#include <QPointer>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A stream file that cannot be opened, created or written; what() is the UTF-8 of message().
class EKxnStreamError : public std::runtime_error
{
public:
    explicit EKxnStreamError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One column's value slot.
class KxnStreamField
{
public:
    QPointer<kx::Field> Field; // the data-set field the column is bound to; not owned
    QString Text;              // the column's current value as text
    bool Visible = true;       // whether the column is meant to be exported
};

class KxnStreamFile : public KxnFile
{
    Q_OBJECT
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(int BufferSize READ BufferSize WRITE SetBufferSize)
    Q_PROPERTY(int ValueCount READ ValueCount)
    Q_PROPERTY(bool CutToSize READ CutToSize WRITE SetCutToSize)
    Q_PROPERTY(int CodeConv READ CodeConv WRITE SetCodeConv)
    Q_PROPERTY(int FieldCount READ FieldCount)

public:
    using NotifyEvent = std::function<void(KxnStreamFile &)>;

    explicit KxnStreamFile(QObject *owner = nullptr);
    ~KxnStreamFile() override;

    // Fired at the end of the matching operation.
    NotifyEvent OnReadHeader, OnWriteHeader, OnReadRecord, OnWriteRecord;

    // Writes code page 936 (GBK, the euro sign as 0x80) and nothing else: for files a
    // Windows program reads in that code page. A text holding a character the code page
    // lacks (Hangul, an emoji) is refused with EKxnStreamError naming the character
    // (kx::CarriedText), instead of being written in GB18030's four-byte codes.
    void SetCodePage936Only(bool on) { m_cp936Only = on; }
    bool CodePage936Only() const { return m_cp936Only; }

    // Base: fire their event and answer true.
    virtual bool ReadHeader();
    virtual bool WriteHeader();
    virtual bool ReadRecord();
    virtual bool WriteRecord();

    // Binds every column to the data set's field of the same name (none when
    // missing) and remembers the data set.
    virtual void BindDataSet(kx::DataSet *dataSet);
    // Columns from the data set's fields in field order, blobs left out, names
    // upper-cased; then bound.
    virtual void SetFieldsFromDataSet(kx::DataSet *dataSet);
    // The current record into the column texts.
    virtual void LoadRecordFrom(kx::DataSet *dataSet);
    // The column texts into the current record (which the caller puts in edit
    // or insert state). Raises " FLD:%s error! (%s)" when a text does not fit.
    virtual void StoreRecordTo(kx::DataSet *dataSet);

    // ---- columns ---------------------------------------------------------
    int FieldCount() const { return int(m_columns.size()); }
    QString FieldNames(int index) const;
    KxnStreamField *Fields(int index) const;
    // The slot of a column name (letter case ignored), nullptr when absent.
    KxnStreamField *FindField(const QString &name) const;
    int IndexOfField(const QString &name) const;
    // A new column at the end with a new slot.
    KxnStreamField *AddField(const QString &name);
    void DeleteField(int index);
    void ClearFields();
    // Texts into the slots by position; slots beyond the list are cleared,
    // texts beyond the columns ignored.
    void SetValues(const QStringList &values);

    // ---- settings --------------------------------------------------------
    QString DateFormat() const { return m_dateFormat; }
    void SetDateFormat(const QString &format) { m_dateFormat = format; }
    QString TimeFormat() const { return m_timeFormat; }
    void SetTimeFormat(const QString &format) { m_timeFormat = format; }
    // The size lines are reserved with; lines are read whole whatever it is.
    // Sizes below 2 count as 2.
    int BufferSize() const { return m_bufferSize; }
    void SetBufferSize(int size);
    // The longest line read (64 MB by default): a longer one raises an error instead
    // of filling memory or being cut into records.
    int MaxLineSize() const { return m_maxLineSize; }
    void SetMaxLineSize(int size) { m_maxLineSize = qMax(size, 2); }
    int ValueCount() const { return m_valueCount; }
    bool CutToSize() const { return m_cutToSize; }
    void SetCutToSize(bool on) { m_cutToSize = on; }
    // -1 none, 0 GB to Big5, 1 Big5 to GB; applied the same way in both directions.
    int CodeConv() const { return m_codeConv; }
    void SetCodeConv(int conv) { m_codeConv = conv; }
    kx::DataSet *DataSet() const { return m_dataSet; }

    // ---- output ----------------------------------------------------------
    // Lines are written behind in blocks (each one at once with AutoFlushBuffer).
    // A block that cannot be written makes that write, and every later one until
    // the file is opened again, report failure (the cause in LastErrno).
    // Writes out the held-back bytes; false when they could not be written.
    bool Flush();
    // Every operation of the device sees the held-back bytes written first.
    void Close() override;
    qint64 Seek(qint64 distance, SeekOrigin origin) override;
    using KxnFile::Read;
    qint64 Read(char *buffer, qint64 count) override;
    int ReadLn(QByteArray &line, int maxLength = 65536) override;
    using KxnFile::Write;
    qint64 Write(const char *buffer, qint64 count) override;
    void TakeHandle(int &handle) override;
    void HandOver(KxnFile *target) override;
    void DoOpen() override;

    // ---- conversions -----------------------------------------------------
    // A field's value as column text (dates with DateFormat and TimeFormat).
    QString ReadFromField(const kx::Field *field) const;
    // A column text into a field; an empty text or no field changes nothing.
    void WriteToField(const QString &text, kx::Field *field) const;
    // The text through CodeConv.
    QString ConvertCode(const QString &text) const;

protected:
    // Reads the next physical line whole, its CR LF included when one ends it;
    // false at the end of the file (nothing read) or when the file is not open.
    // Raises EKxnStreamError for a line longer than MaxLineSize.
    bool ReadRawLine(QByteArray &line);
    // GB18030 bytes to text and back (no state between calls). EncodeText raises
    // EKxnStreamError for a text that holds half of a surrogate pair.
    QString DecodeText(const QByteArray &bytes) const;
    QByteArray EncodeText(const QString &text) const;
    // Writes every byte (behind, see Flush); false when the file is not open or a
    // write fell short.
    bool WriteBytes(const QByteArray &bytes);
    void setValueCount(int count) { m_valueCount = count; }
    void fire(const NotifyEvent &event);

private:
    void convertRecord(kx::DataSet *dataSet, bool load);

    std::vector<std::pair<QString, std::unique_ptr<KxnStreamField>>> m_columns;
    QString m_dateFormat = QStringLiteral("yyyy/mm/dd");
    QString m_timeFormat = QStringLiteral("hh:nn:ss");
    int m_bufferSize = 4096;
    int m_maxLineSize = 64 * 1024 * 1024;
    int m_valueCount = 0;
    bool m_cutToSize = false;
    int m_codeConv = -1;
    QPointer<kx::DataSet> m_dataSet;
    QByteArray m_writeBehind;
    bool m_writeFailed = false;
    bool m_cp936Only = false;
    mutable QStringDecoder m_decoder;
    mutable QStringEncoder m_encoder;
};
