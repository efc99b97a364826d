#pragma once

#include <QString>

// True when text is a record identifier: 16 characters of 0-9 and A-Z. Identifiers that
// come from callers are checked with it before they reach a statement.
bool IsValidERI(const QString &text);
