// Exports a 10-column SQLite table to CSV through KxnStreamExporter and imports the
// file back through KxnCSVFile into a data set, beside a bare loop doing the same
// work by hand (QSqlQuery -> GBK lines -> QFile, and QFile -> GBK lines -> rows).
// Prints the median wall-clock and processor time of each of the four over the rounds
// and the ratios.
//   bench_export [rows] [rounds]

#include "framework/data/files/KxCSV.h"
#include "framework/data/files/KxStreamExp.h"
#include "platform/sql/ConnectionSettings.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlStatement.h"
#include "platform/vcl/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Processor time of this process in milliseconds: on a machine busy with other work the
// wall-clock figures also count the time spent waiting for a processor.
qint64 cpuMs()
{
    // The process processor-time clock covers all threads of this process; e.g. 2 s and
    // 345,678,901 ns give 2345 ms.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Both exports run this select, so both files carry these ten columns in this order; importStream
// and importBare assume that order.
const char *kSql = "SELECT ID, ERI, CODE, NAME, QTY, PRICE, STATE, PHONE, ACTTIME, REMARK FROM T";

// Creates T and inserts `rows` rows with one prepared statement inside one transaction, committed
// once at the end.
void fillTable(QSqlDatabase &db, int rows)
{
    QSqlQuery q(db);
    q.exec("CREATE TABLE T (ID INTEGER, ERI VARCHAR(16), CODE VARCHAR(10), NAME VARCHAR(40), QTY DOUBLE, "
           "PRICE DOUBLE, STATE INTEGER, PHONE VARCHAR(20), ACTTIME VARCHAR(20), REMARK VARCHAR(60))");
    db.transaction();
    q.prepare("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(i);
        // ERI is i in base 36, zero-padded to 16 characters and upper-cased; e.g. i = 35 gives
        // fifteen zeros then Z.
        q.addBindValue(QString("%1").arg(i, 16, 36, QChar('0')).toUpper());
        q.addBindValue(QString("C%1").arg(i % 1000));
        q.addBindValue(QString("商品名称 %1").arg(i));
        q.addBindValue(i * 0.25);
        q.addBindValue(i * 1.5);
        q.addBindValue(i % 4);
        // e.g. i = 12345 gives 13900002345.
        q.addBindValue(QString("1390000%1").arg(i % 10000, 4, 10, QChar('0')));
        q.addBindValue("240501093005");
        // REMARK is null when i is a multiple of 3; otherwise it holds a comma and double quotes,
        // which both exporters must escape.
        q.addBindValue(i % 3 ? QVariant(QString("备注, \"%1\"").arg(i)) : QVariant());
        q.exec();
    }
    db.commit();
}

// Written by each exportStream; main prints only the value from the last round.
qint64 g_openMs = 0;

// The time includes opening the framework query by database name; that part alone is kept in
// g_openMs.
qint64 exportStream(const QString &file)
{
    QElapsedTimer t;
    t.start();
    kx::Query q;
    q.setDatabaseName("BENCH");
    q.setSqlText(kSql);
    q.open();
    g_openMs = t.elapsed();
    KxnCSVFile csv;
    csv.SetFileName(file);
    KxnStreamExporter exp;
    exp.SetDataSet(&q);
    exp.SetStreamFile(&csv);
    exp.Execute();
    const qint64 ms = t.elapsed();
    // An export of nothing only prints a note; its time still enters the medians.
    if (exp.ExportedCount() <= 0)
        std::printf("stream export wrote nothing\n");
    return ms;
}

// Writes the same columns as exportStream: a quoted header, then every value quoted and
// comma-separated, each line ended by CR LF and encoded to GBK as it is written.
qint64 exportBare(QSqlDatabase &db, const QString &file)
{
    QElapsedTimer t;
    t.start();
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringEncoder enc("GBK");
    QSqlQuery q(db);
    // The loop only calls next, so forward-only mode is enough.
    q.setForwardOnly(true);
    KxSql::exec(db, q, kSql);
    out.write(enc.encode(QStringLiteral("\"ID\",\"ERI\",\"CODE\",\"NAME\",\"QTY\",\"PRICE\",\"STATE\",\"PHONE\","
                                        "\"ACTTIME\",\"REMARK\"\r\n")));
    QString line;
    while (q.next()) {
        line.clear();
        for (int i = 0; i < 10; ++i) {
            if (i)
                line += u',';
            line += u'"';
            QString v = q.value(i).toString();
            // A backslash goes before each quote and comma; e.g. REMARK for i = 4 is written as
            // 备注\, \"4\", and a null one as "".
            v.replace(u'"', QStringLiteral("\\\""));
            v.replace(u',', QStringLiteral("\\,"));
            line += v;
            line += u'"';
        }
        line += QStringLiteral("\r\n");
        out.write(enc.encode(line));
    }
    out.close();
    return t.elapsed();
}

// Field sizes follow the column widths in fillTable; each record read is appended and posted, and
// `rows` gets the set's record count.
qint64 importStream(const QString &file, int &rows)
{
    QElapsedTimer t;
    t.start();
    kx::DataSet ds;
    ds.addField("ID", kx::FieldType::Integer);
    ds.addField("ERI", kx::FieldType::String, 16);
    ds.addField("CODE", kx::FieldType::String, 10);
    ds.addField("NAME", kx::FieldType::String, 40);
    ds.addField("QTY", kx::FieldType::Float);
    ds.addField("PRICE", kx::FieldType::Float);
    ds.addField("STATE", kx::FieldType::Integer);
    ds.addField("PHONE", kx::FieldType::String, 20);
    ds.addField("ACTTIME", kx::FieldType::String, 20);
    ds.addField("REMARK", kx::FieldType::String, 60);
    ds.open();
    KxnCSVFile csv;
    csv.SetFileName(file);
    csv.ReadHeader();
    csv.BindDataSet(&ds);
    while (csv.ReadRecord()) {
        ds.append();
        csv.StoreRecordTo(&ds);
        ds.post();
    }
    rows = ds.recordCount();
    return t.elapsed();
}

// Decodes each line from GBK, trims off its CR LF and splits it on commas outside quotes; a
// backslash makes the next character literal, and quotes only toggle the quoted state.
qint64 importBare(const QString &file, int &rows)
{
    QElapsedTimer t;
    t.start();
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    std::vector<QVariantList> result;
    in.readLine(); // header
    while (!in.atEnd()) {
        const QString line = QString(dec.decode(in.readLine())).trimmed();
        QVariantList row;
        row.reserve(10);
        QString value;
        bool quoted = false, escaped = false;
        // Types the finished value by column: 0 and 6 become int, 4 and 5 become double, and the
        // rest stay strings.
        const auto push = [&] {
            const int c = int(row.size());
            if (c == 0 || c == 6)
                row.append(value.toInt());
            else if (c == 4 || c == 5)
                row.append(value.toDouble());
            else
                row.append(value);
            value.clear();
        };
        for (const QChar ch : line) {
            if (escaped) {
                value += ch;
                escaped = false;
            } else if (ch == u'\\') {
                escaped = true;
            } else if (ch == u'"') {
                quoted = !quoted;
            } else if (ch == u',' && !quoted) {
                push();
            } else {
                value += ch;
            }
        }
        // The last value has no comma after it; an empty line still yields a row of one value, 0.
        push();
        result.push_back(std::move(row));
    }
    rows = int(result.size());
    return t.elapsed();
}

// Takes the element at size/2 after sorting: the middle one for an odd count, the upper middle for
// an even one, e.g. the third of four.
qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    QTemporaryDir dir;
    ConnectionSettings s;
    s.dataFolder = dir.path();
    s.catalogue = "BENCH";
    QSqlDatabase db = SqlConnection::open("BENCH", s);
    fillTable(db, rows);
    const QString streamFile = dir.filePath("stream.csv");
    const QString bareFile = dir.filePath("bare.csv");

    std::vector<qint64> expStream, expBare, impStream, impBare;
    std::vector<qint64> cpuExpStream, cpuExpBare, cpuImpStream, cpuImpBare;
    // Stores the run's wall-clock milliseconds and the processor milliseconds spent between the
    // two cpuMs calls.
    const auto timed = [](std::vector<qint64> &wall, std::vector<qint64> &cpu, const auto &run) {
        const qint64 c0 = cpuMs();
        wall.push_back(run());
        cpu.push_back(cpuMs() - c0);
    };
    exportBare(db, bareFile); // warm the page cache
    // At least one round runs even when `rounds` is zero or less; each import reads the file its
    // export wrote in the same round.
    for (int r = 0; r < qMax(rounds, 1); ++r) {
        int n1 = 0, n2 = 0;
        timed(expBare, cpuExpBare, [&] { return exportBare(db, bareFile); });
        timed(expStream, cpuExpStream, [&] { return exportStream(streamFile); });
        timed(impBare, cpuImpBare, [&] { return importBare(bareFile, n1); });
        timed(impStream, cpuImpStream, [&] { return importStream(streamFile, n2); });
        if (n1 != rows || n2 != rows)
            std::printf("rows read back: bare %d, stream %d (expected %d)\n", n1, n2, rows);
    }
    // For the ratio, the bare median is floored at 1 ms; e.g. 120 ms against 80 ms prints 1.50.
    const auto line = [](const char *what, const std::vector<qint64> &stream, const std::vector<qint64> &bare) {
        const qint64 a = median(stream), b = median(bare);
        std::printf("%s: stream classes %lld ms, bare loop %lld ms, ratio %.2f\n", what, qlonglong(a), qlonglong(b),
                    double(a) / qMax<qint64>(b, 1));
    };
    std::printf("%d rows x 10 columns, median of %d rounds\n", rows, rounds);
    line("export, wall clock ", expStream, expBare);
    line("export, processor  ", cpuExpStream, cpuExpBare);
    std::printf("        (of which the data set's open %lld ms wall clock in the last round)\n", qlonglong(g_openMs));
    line("import, wall clock ", impStream, impBare);
    line("import, processor  ", cpuImpStream, cpuImpBare);
    std::printf("file sizes: stream %lld bytes, bare %lld bytes\n", QFile(streamFile).size(),
                QFile(bareFile).size());
    // Releases this handle to the connection before closing the connection by name.
    db = QSqlDatabase();
    SqlConnection::close("BENCH");
    return 0;
}
