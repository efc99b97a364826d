/*
 * Runs one command record by record through the owner's callbacks, recording each failing record
 * with its cause and going on to the next, then formats those failures for a single report.
 */
#include "framework/ui/panels/KxBatchRunner.h"

#include "framework/ui/edits/KxDbEditBinding.h"
#include "platform/vcl/DataSetTypes.h"

#include <exception>


bool KxBatchRunner::Run(const QStringList &eris, const QString &command)
{
    // Both are reset, so Failures and Done describe only this run.
    m_failures.clear();
    m_done = 0;
    const int n = int(eris.size());
    for (int i = 0; i < n; ++i) {
        const QString &eri = eris.at(i);
        // Without Locate, every record is treated as present.
        if (Locate && !Locate(eri)) {
            m_failures.append({eri, QStringLiteral("资料已不存在")});
            continue;
        }
        QString cmd = command;
        if (Log)
            Log(eri, cmd);
        bool abort = false;
        if (OnAction)
            OnAction(cmd, Percentage(i, n), abort);
        // An abort returns false immediately, before Check; the failures and count gathered so far
        // remain readable.
        if (abort)
            return false;
        // An emptied command skips the record without counting it as done or failed.
        if (cmd.isEmpty())
            continue;
        try {
            const QString refused = Check ? Check(eri) : QString();
            if (!refused.isEmpty()) {
                m_failures.append({eri, refused});
                continue;
            }
            if (Execute)
                Execute(cmd);
            ++m_done;
        } catch (const kx::EAbort &) {
            m_failures.append({eri, QStringLiteral("已取消")});
        } catch (const std::exception &e) {
            m_failures.append({eri, KxnDbEditBinding::errorText(e)});
        }
    }
    return true;
}

QString KxBatchRunner::Report() const
{
    if (m_failures.isEmpty())
        return {};
    QStringList lines{QStringLiteral("%1 笔资料未处理：").arg(m_failures.size())};
    for (const Failure &f : m_failures)
        lines << QStringLiteral("[%1] %2").arg(f.eri, f.cause);
    return lines.join(u'\n');
}
