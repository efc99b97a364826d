/*
 * Test process and form objects that keep the name they are given.
 */
#include "tests/support/TestProcessForm.h"

TestProcess::TestProcess(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

TestProcessForm::TestProcessForm(const QString &name)
{
    setObjectName(name);
}
