#include "framework/core/env/KxnConfigInfo.h"

#include <QFile>
#include <QSaveFile>

void KxnConfigInfo::Clear()
{
    m_active = false;
    m_doc = QDomDocument();
    m_root = QDomElement();
}

bool KxnConfigInfo::SetActive(bool active)
{
    if (!active) {
        Clear();
        return true;
    }
    Clear();
    m_lastError.clear();
    if (m_fileName.isEmpty()) {
        m_lastError = QStringLiteral("未指定系统定义档路径！");
        return false;
    }
    QFile f(m_fileName);
    if (!f.exists()) {
        m_lastError = QStringLiteral("%1[%2]").arg(QStringLiteral("指定系统定义档路径不存在！"), m_fileName);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, f.errorString());
        return false;
    }
    QString err;
    int line = 0, col = 0;
    QDomDocument doc;
    if (!doc.setContent(&f, &err, &line, &col)) {
        m_lastError = QStringLiteral("%1(%2,%3): %4").arg(m_fileName).arg(line).arg(col).arg(err);
        return false;
    }
    m_doc = doc;
    m_root = m_doc.documentElement();
    m_active = !m_root.isNull();
    if (!m_active)
        m_lastError = QStringLiteral("%1: no document element").arg(m_fileName);
    return m_active;
}

QString KxnConfigInfo::GetValue(const QString &name, const QString &def) const
{
    if (!m_active)
        return def;
    const QDomElement e = m_root.firstChildElement(name);
    if (e.isNull())
        return def;
    const QString text = e.text();
    return text.isEmpty() ? def : text;
}

bool KxnConfigInfo::SetValue(const QString &name, const QString &value, bool createIfMissing)
{
    if (!m_active) {
        m_lastError = QStringLiteral("KxnConfigInfo don't Active");
        return false;
    }
    QDomElement e = m_root.firstChildElement(name);
    if (e.isNull()) {
        if (!createIfMissing)
            return false;
        e = m_doc.createElement(name);
        m_root.appendChild(e);
    }
    while (!e.firstChild().isNull())
        e.removeChild(e.firstChild());
    e.appendChild(m_doc.createTextNode(value));

    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, out.errorString());
        return false;
    }
    const QByteArray bytes = m_doc.toByteArray(2);
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, out.errorString());
        return false;
    }
    return true;
}
