/*
 * Sets the stub process's Name and the form's object name.
 */
#include "tests/support/StubProcessForm.h"

StubProcess::StubProcess(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

StubProcessForm::StubProcessForm(const QString &name)
{
    setObjectName(name);
}
