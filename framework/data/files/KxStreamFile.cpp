/*
 * Implements the stream-file base: the column list of name and slot pairs, conversion between a
 * data set's current record and the slot texts, GB18030 text coding with the euro sign as byte
 * 0x80, and a write-behind buffer over KxnFile. Writes collect in m_writeBehind and go out in
 * blocks of 64 KB. Every other device operation flushes first, so bytes stay in order. A failed
 * block write sets m_writeFailed, which makes later WriteBytes and Flush calls report failure
 * until DoOpen clears it. convertRecord uses the bindings made by BindDataSet only when it is
 * given that same data set.
 */
#include "framework/data/files/KxStreamFile.h"

#include "platform/vcl/CarriedText.h"

#include "framework/core/text/KxTextUtil.h"
#include "framework/data/util/KXTable.h"
#include "platform/vcl/DelphiFormat.h"
#include "platform/vcl/ScopeCleanup.h"

#include <climits>
#include <utility>

namespace {

// Dates and times in column texts are read with fixed settings, the ones the
// framework's forms set for the whole process: "yyyy/MM/dd" and "HH:mm:ss".
const DelphiFormatSettings &readSettings()
{
    // Built once on the first call; only WriteToField reads dates and times with these settings.
    static const DelphiFormatSettings settings = [] {
        DelphiFormatSettings s;
        s.dateSeparator = u'/';
        s.timeSeparator = u':';
        s.shortDateFormat = QStringLiteral("yyyy/MM/dd");
        s.shortTimeFormat = QStringLiteral("HH:mm");
        s.longTimeFormat = QStringLiteral("HH:mm:ss");
        return s;
    }();
    return settings;
}

// The zero of the Delphi date serial; a time alone is formatted on this date so its date part is
// zero.
const QDate kDateZero(1899, 12, 30);

// Size of the blocks lines are written in.
constexpr qsizetype kWriteBlock = 64 * 1024;

// Only Bytes fields count as blobs, so SetFieldsFromDataSet skips exactly those.
bool isBlob(kx::FieldType type) { return type == kx::FieldType::Bytes; }

// The euro sign: the single byte 0x80 in the Windows code page 936, which GB18030 writes
// as A2 E3 and does not read at all.
constexpr char16_t kStreamEuro = u'\u20AC';
constexpr char kStreamEuroByte = '\x80';

// Any code unit from 0x80 up, surrogate halves included, makes the text non-ASCII.
bool streamIsAsciiText(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool streamIsAsciiBytes(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// Stateless converters keep no partial character between calls, so each line is coded on its own.
KxnStreamFile::KxnStreamFile(QObject *owner)
    : KxnFile(owner),
      m_decoder("GB18030", QStringDecoder::Flag::Stateless),
      m_encoder("GB18030", QStringEncoder::Flag::Stateless)
{
}

KxnStreamFile::~KxnStreamFile()
{
    // Close is named explicitly because a call in a destructor reaches only this class's version;
    // it flushes the held-back bytes before the device closes.
    kx::RunCleanupQuietly("stream file closed while leaving", [this] { KxnStreamFile::Close(); });
}

// ---- virtual operations -------------------------------------------------------

void KxnStreamFile::fire(const NotifyEvent &event)
{
    if (event)
        event(*this);
}

bool KxnStreamFile::ReadHeader()
{
    fire(OnReadHeader);
    return true;
}

bool KxnStreamFile::WriteHeader()
{
    fire(OnWriteHeader);
    return true;
}

bool KxnStreamFile::ReadRecord()
{
    fire(OnReadRecord);
    return true;
}

bool KxnStreamFile::WriteRecord()
{
    fire(OnWriteRecord);
    return true;
}

void KxnStreamFile::BindDataSet(kx::DataSet *dataSet)
{
    for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it) {
        if (!it->second)
            it->second = std::make_unique<KxnStreamField>();
        // A null data set, or a name the data set lacks, leaves the slot with no field.
        it->second->Field = dataSet ? dataSet->findField(it->first) : nullptr;
    }
    m_dataSet = dataSet;
}

void KxnStreamFile::SetFieldsFromDataSet(kx::DataSet *dataSet)
{
    ClearFields();
    if (dataSet) {
        for (kx::Field *f : dataSet->fields()) {
            if (isBlob(f->dataType()))
                continue;
            AddField(f->fieldName().toUpper())->Visible = f->visible();
        }
    }
    BindDataSet(dataSet);
}

void KxnStreamFile::convertRecord(kx::DataSet *dataSet, bool load)
{
    if (!dataSet)
        return;
    // A data set other than the bound one is searched by name for each column. Bound slots use
    // their stored field, which may be null; ReadFromField then gives empty text and WriteToField
    // does nothing.
    const bool bound = dataSet == m_dataSet;
    for (auto &[name, slot] : m_columns) {
        if (!slot)
            slot = std::make_unique<KxnStreamField>();
        kx::Field *field = nullptr;
        if (bound) {
            field = slot->Field;
        } else {
            field = dataSet->findField(name);
            if (!field)
                continue; // a column the data set lacks keeps its text
        }
        if (load)
            slot->Text = ReadFromField(field);
        else
            WriteToField(slot->Text, field);
    }
}

void KxnStreamFile::LoadRecordFrom(kx::DataSet *dataSet)
{
    convertRecord(dataSet, true);
}

void KxnStreamFile::StoreRecordTo(kx::DataSet *dataSet)
{
    convertRecord(dataSet, false);
}

// ---- columns ----------------------------------------------------------------------

QString KxnStreamFile::FieldNames(int index) const
{
    // An out-of-range index answers an empty name instead of failing.
    return index >= 0 && index < FieldCount() ? m_columns[size_t(index)].first : QString();
}

KxnStreamField *KxnStreamFile::Fields(int index) const
{
    // The -1 from IndexOfField lands here, so FindField answers nullptr for an absent name.
    return index >= 0 && index < FieldCount() ? m_columns[size_t(index)].second.get() : nullptr;
}

int KxnStreamFile::IndexOfField(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // When two columns share a name apart from letter case, the first one wins.
        if (m_columns[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

KxnStreamField *KxnStreamFile::FindField(const QString &name) const
{
    return Fields(IndexOfField(name));
}

KxnStreamField *KxnStreamFile::AddField(const QString &name)
{
    // Duplicate names are accepted; IndexOfField finds only the first.
    m_columns.emplace_back(name, std::make_unique<KxnStreamField>());
    return m_columns.back().second.get();
}

void KxnStreamFile::DeleteField(int index)
{
    // Erasing destroys the slot, so a pointer obtained from Fields for that column must not be
    // used afterwards; an out-of-range index is ignored.
    if (index >= 0 && index < FieldCount())
        m_columns.erase(m_columns.begin() + index);
}

void KxnStreamFile::ClearFields()
{
    m_columns.clear();
}

void KxnStreamFile::SetValues(const QStringList &values)
{
    const int n = FieldCount();
    for (int i = 0; i < n; ++i) {
        auto &slot = m_columns[size_t(i)].second;
        if (!slot)
            slot = std::make_unique<KxnStreamField>();
        if (i < values.size())
            slot->Text = values.at(i);
        else
            slot->Text.clear();
    }
    // Example: 3 columns with 5 values give ValueCount 3; 3 columns with 1 value give 1, and the
    // other two slots are emptied.
    m_valueCount = int(qMin<qsizetype>(n, values.size()));
}

void KxnStreamFile::SetBufferSize(int size)
{
    // A buffer below 2 bytes could never hold a byte of a line.
    m_bufferSize = qMax(size, 2);
}

// ---- conversions ------------------------------------------------------------------

QString KxnStreamFile::ConvertCode(const QString &text) const
{
    // Any value other than 0 or 1 returns the text unchanged.
    switch (m_codeConv) {
    case 0: return KxnTable::GBTextToBig5(text);
    case 1: return KxnTable::Big5TextToGB(text);
    default: return text;
    }
}

QString KxnStreamFile::ReadFromField(const kx::Field *field) const
{
    if (!field)
        return {};
    switch (field->dataType()) {
    case kx::FieldType::Date:
    case kx::FieldType::DateTime: {
        const QVariant v = field->value();
        if (!v.isValid() || v.isNull())
            return {};
        // A Date value becomes midnight, so the time check below leaves out the time part.
        const QDateTime dt = field->dataType() == kx::FieldType::Date ? QDateTime(v.toDate(), QTime(0, 0))
                                                                      : v.toDateTime();
        // A zero Delphi serial, the 1899/12/30 midnight, counts as no date and gives empty text;
        // WriteToField skips that same text when reading.
        if (!dt.isValid() || DateTimeToDelphi(dt) == 0.0)
            return {};
        // Empty formats fall back to the Delphi short date "ddddd" and short time "t".
        const QString dateFormat = m_dateFormat.isEmpty() ? QStringLiteral("ddddd") : m_dateFormat;
        // A value at midnight is written as a date alone; any other time adds a space and the time
        // format.
        if (dt.time() != QTime(0, 0)) {
            const QString timeFormat = m_timeFormat.isEmpty() ? QStringLiteral("t") : m_timeFormat;
            return FormatDateTime(dateFormat + u' ' + timeFormat, dt);
        }
        return FormatDateTime(dateFormat, dt);
    }
    case kx::FieldType::Time: {
        const QVariant v = field->value();
        const QTime t = v.toTime();
        // Midnight counts as no time and gives empty text, like the zero date above.
        if (!v.isValid() || v.isNull() || !t.isValid() || t == QTime(0, 0))
            return {};
        return FormatDateTime(m_timeFormat.isEmpty() ? QStringLiteral("t") : m_timeFormat,
                              QDateTime(kDateZero, t));
    }
    case kx::FieldType::Memo:
    // Memo and Bytes texts pass without CodeConv.
    case kx::FieldType::Bytes: return field->text();
    default: return ConvertCode(field->text());
    }
}

void KxnStreamFile::WriteToField(const QString &text, kx::Field *field) const
{
    // An empty text leaves the field's value as it was, so an empty column never clears a field.
    if (text.isEmpty() || !field)
        return;
    try {
        switch (field->dataType()) {
        case kx::FieldType::Smallint:
        case kx::FieldType::Integer:
        case kx::FieldType::Word:
        case kx::FieldType::AutoInc:
            // Any std::exception raised by a conversion or by setValue is caught below and raised
            // again as EDatabaseError naming the field and the text.
            field->setValue(StrToInt(text));
            break;
        case kx::FieldType::LargeInt:
            field->setValue(qlonglong(StrToInt64(text)));
            break;
        case kx::FieldType::Boolean:
            field->setValue(StrToInt(text) != 0);
            break;
        case kx::FieldType::Float:
        case kx::FieldType::Currency:
            field->setValue(StrToFloat(text));
            break;
        case kx::FieldType::Date:
        case kx::FieldType::DateTime: {
            // Texts shorter than 3 characters and the zero date leave the field unchanged.
            if (text.size() < 3 || text == QLatin1String("1899/12/30"))
                return;
            const QDateTime dt = StrToDateTime(text, readSettings());
            if (field->dataType() == kx::FieldType::Date)
                field->setValue(dt.date());
            else
                field->setValue(dt);
            break;
        }
        case kx::FieldType::Time:
            if (text.size() < 3)
                return;
            field->setValue(StrToTime(text, readSettings()));
            break;
        default: {
            // Converts a copy: the slot keeps the text as read, so storing the same
            // record again never converts twice.
            QString value = ConvertCode(text);
            if (field->dataType() == kx::FieldType::Memo) {
                field->setAsString(value);
            } else if (field->dataType() == kx::FieldType::Bytes) {
                field->setValue(value.toUtf8());
            } else {
                // Example: with CutToSize on, a field of size 10 and a value that encodes to 12
                // bytes, the first 10 bytes pass through TrimBrokenDBCS and are decoded back to
                // text.
                if (m_cutToSize && field->size() > 0) {
                    const QByteArray bytes = EncodeText(value);
                    if (bytes.size() > field->size())
                        value = DecodeText(TrimBrokenDBCS(bytes.left(field->size())));
                }
                field->setText(value);
            }
            break;
        }
        }
    } catch (const std::exception &) {
        throw kx::EDatabaseError(QStringLiteral(" FLD:%1 error! (%2)").arg(field->fieldName(), text));
    }
}

// ---- line input and output ----------------------------------------------------------

bool KxnStreamFile::ReadRawLine(QByteArray &line)
{
    // On a closed file the device reads nothing and sets its error flag.
    if (line.capacity() < m_bufferSize)
        line.reserve(m_bufferSize);
    // One byte more than allowed tells a line that is too long from one that fits.
    const int n = ReadLn(line, m_maxLineSize < INT_MAX - 1 ? m_maxLineSize + 2 : INT_MAX);
    if (n > m_maxLineSize)
        throw EKxnStreamError(QStringLiteral("File %1: a line is longer than %2 bytes").arg(FileName()).arg(m_maxLineSize));
    // Zero bytes read means the end of the file or a closed file.
    return n > 0;
}

QString KxnStreamFile::DecodeText(const QByteArray &bytes) const
{
    // Plain ASCII needs no code page.
    if (streamIsAsciiBytes(bytes) || !m_decoder.isValid())
        return QString::fromLatin1(bytes);
    // Without a 0x80 byte, the whole line decodes in one call.
    if (!bytes.contains(kStreamEuroByte))
        return m_decoder.decode(bytes);
    // A byte 0x80 that starts a character is the euro sign; as the second byte of a
    // two-byte code it is part of that code.
    QString text;
    const qsizetype n = bytes.size();
    qsizetype from = 0;
    qsizetype i = 0;
    const auto decodeUpTo = [&](qsizetype to) {
        if (to > from)
            text += QString(m_decoder.decode(QByteArrayView(bytes).sliced(from, to - from)));
    };
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b == 0x80) {
            decodeUpTo(i);
            text += QChar(kStreamEuro);
            from = ++i;
        } else if (IsGbkLeadByte(char(b))) {
            // A GB18030 four-byte code has an ASCII digit as its second byte, so the scan skips 4
            // bytes there and 2 otherwise. A 0x80 trail byte therefore stays inside its code and
            // is not taken as a euro sign.
            const bool fourBytes = i + 1 < n && bytes.at(i + 1) >= '0' && bytes.at(i + 1) <= '9';
            // qMin stops a code cut off at the end of the line from moving the index past n.
            i = qMin(n, i + (fourBytes ? 4 : 2));
        } else {
            ++i;
        }
    }
    // Decodes the bytes after the last euro sign, or the whole line when a 0x80 byte appeared only
    // inside codes.
    decodeUpTo(n);
    return text;
}

QByteArray KxnStreamFile::EncodeText(const QString &text) const
{
    // ASCII text maps byte for byte without the encoder.
    if (streamIsAsciiText(text) || !m_encoder.isValid())
        return text.toLatin1();
    if (m_cp936Only) {
        // The check comes before encoding, so the error names the first character GBK lacks and no
        // bytes are produced.
        const qsizetype at = kx::CarriedText::firstNotInEncoding(text, "GBK");
        if (at >= 0)
            throw EKxnStreamError(QStringLiteral("File %1: code page 936 has no character %2").arg(FileName(),
                                                                                                 kx::CarriedText::describe(text, at)));
        QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
        return gbk.encode(text);
    }
    // Half of a surrogate pair is asked for first: the encoder drops one that ends a piece
    // without a word.
    if (kx::CarriedText::firstHalfPair(text) >= 0)
        throw EKxnStreamError(QStringLiteral("File %1: a text holds half of a surrogate pair, which is no "
                                             "character and cannot be written")
                                  .arg(FileName()));
    QByteArray bytes;
    // m_encoder is mutable, so this const method can replace it after an error.
    const auto encode = [this, &bytes](QStringView piece) {
        bytes += QByteArray(m_encoder.encode(piece));
        if (m_encoder.hasError()) {
            // A fresh encoder for the next text: Qt's keeps its error flag after
            // resetState(), and would refuse every later text.
            m_encoder = QStringEncoder("GB18030", QStringEncoder::Flag::Stateless);
            throw EKxnStreamError(QStringLiteral("File %1: a text holds a character GB18030 cannot write")
                                      .arg(FileName()));
        }
    };
    // A euro sign never sits inside a surrogate pair: the pieces around it are whole.
    const QStringView view(text);
    qsizetype from = 0;
    // Example: "a€b" encodes "a", appends byte 0x80, moves from to 2, and the call after the loop
    // encodes "b".
    for (qsizetype at = view.indexOf(QChar(kStreamEuro)); at >= 0; at = view.indexOf(QChar(kStreamEuro), from)) {
        encode(view.sliced(from, at - from));
        bytes += kStreamEuroByte;
        from = at + 1;
    }
    encode(view.sliced(from));
    return bytes;
}

bool KxnStreamFile::WriteBytes(const QByteArray &bytes)
{
    if (!IsOpen() || m_writeFailed)
        return false;
    // The held-back bytes go out before this write, so the order on disk matches the order of
    // calls.
    if (AutoFlushBuffer())
        return Flush() && KxnFile::Write(bytes) == bytes.size();
    m_writeBehind += bytes;
    // Below 64 KB, the write only grows the buffer and answers true without touching the disk.
    if (m_writeBehind.size() >= kWriteBlock)
        return Flush();
    return true;
}

bool KxnStreamFile::Flush()
{
    // With nothing held, the answer reports an earlier failure or a closed file.
    if (m_writeBehind.isEmpty())
        return !m_writeFailed && IsOpen();
    // The buffer is emptied before the write, so a block that fails is dropped, not tried again.
    const QByteArray block = std::exchange(m_writeBehind, QByteArray());
    if (KxnFile::Write(block) != block.size())
        m_writeFailed = true;
    return !m_writeFailed;
}

void KxnStreamFile::Close()
{
    Flush();
    KxnFile::Close();
}

qint64 KxnStreamFile::Seek(qint64 distance, SeekOrigin origin)
{
    Flush();
    return KxnFile::Seek(distance, origin);
}

qint64 KxnStreamFile::Read(char *buffer, qint64 count)
{
    Flush();
    return KxnFile::Read(buffer, count);
}

int KxnStreamFile::ReadLn(QByteArray &line, int maxLength)
{
    Flush();
    return KxnFile::ReadLn(line, maxLength);
}

qint64 KxnStreamFile::Write(const char *buffer, qint64 count)
{
    Flush();
    return KxnFile::Write(buffer, count);
}

void KxnStreamFile::TakeHandle(int &handle)
{
    Flush();
    KxnFile::TakeHandle(handle);
    // The new handle starts without the failure flag of the previous one.
    m_writeFailed = false;
}

void KxnStreamFile::HandOver(KxnFile *target)
{
    Flush();
    KxnFile::HandOver(target);
}

void KxnStreamFile::DoOpen()
{
    // Opening discards the bytes held for the previous file and clears its failure.
    m_writeBehind.clear();
    m_writeFailed = false;
    KxnFile::DoOpen();
}
