#pragma once

class QObject;

// The published isUpdating and isFalseState of a dataset. They are asked on every field
// check and data event, so the framework's own queries answer from their members; any
// other object through its published property (false when it has none).
bool KxIsQueryUpdating(const QObject *dataSet);
bool KxIsQueryFalseState(const QObject *dataSet);
