#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// A process as the framework's controls look at one: an object with a Name.
class StubProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ name)
public:
    explicit StubProcess(const QString &name, QObject *parent = nullptr);
    QString name() const { return m_name; }

private:
    QString m_name;
};

// A form that publishes the process it runs for (property Process), as a control
// finds it on its window.
class StubProcessForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject *Process READ process)
public:
    explicit StubProcessForm(const QString &name);
    QObject *process() const { return m_process; }
    void setProcess(QObject *process) { m_process = process; }

private:
    QPointer<QObject> m_process;
};
