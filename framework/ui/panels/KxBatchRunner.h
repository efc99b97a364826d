#pragma once

// KxBatchRunner: one batch command of the browse panel over the selected records. For
// record i of N it reports floor((i+1)/(N+1)*100) percent, positions on the record,
// logs "[ERI] command", lets the owner change or drop the command, and runs it. A
// record that fails (it is gone, a check refuses it, the command raises) is collected
// with its cause and the batch goes on with the next; the failures are reported once at
// the end. An owner that sets the abort flag stops the batch.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class KxBatchRunner
{
public:
    struct Failure
    {
        QString eri;
        QString cause;
    };

    std::function<bool(const QString &eri)> Locate;                       // positions on the record
    std::function<void(const QString &eri, const QString &command)> Log;  // the activity log
    // The owner's say: may change or empty the command; sets abort to stop the batch.
    std::function<void(QString &command, int percentage, bool &abort)> OnAction;
    // Per-record checks before the command; answers the refusal (empty: allowed).
    std::function<QString(const QString &eri)> Check;
    std::function<void(const QString &command)> Execute;                  // may raise

    // Runs the command over the records; answers whether it ran to the end (not aborted).
    bool Run(const QStringList &eris, const QString &command);

    const QList<Failure> &Failures() const { return m_failures; }
    int Done() const { return m_done; }
    // "n 笔资料未处理：" and one line per failure; empty when none failed.
    QString Report() const;

    static int Percentage(int index, int count) { return (index + 1) * 100 / (count + 1); }

private:
    QList<Failure> m_failures;
    int m_done = 0;
};
