#pragma once

#include "platform/diagram/DiagramLine.h"

class DiagramRegistry;

// The framework's diagram lines: a Sequence number and the write-only InitStyle
// (pen width 2 in 4227327, selection pen clRed, arrow brushes in the pen colour,
// no source arrow, a solid target arrow).
class KxnDgmLineBase : public DiagramLine
{
    Q_OBJECT
    Q_CLASSINFO("InspectorActions", "InitStyle")
    Q_PROPERTY(bool InitStyle READ initStyle WRITE setInitStyle STORED false)
    Q_PROPERTY(int Sequence READ sequence WRITE setSequence)
public:
    explicit KxnDgmLineBase(QObject *parent = nullptr);
    bool initStyle() const { return false; }
    void setInitStyle(bool);
    virtual void applyInitStyle();
    int sequence() const { return m_sequence; }
    void setSequence(int v) { assign(m_sequence, v); }

private:
    int m_sequence = 0;
};

class KxnDgmLine : public KxnDgmLineBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmLine(QObject *parent = nullptr);
};

class KxnDgmSideLine : public KxnDgmLineBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmSideLine(QObject *parent = nullptr);
};

class KxnDgmPolyLine : public KxnDgmLineBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmPolyLine(QObject *parent = nullptr);
};

class KxnDgmArc : public KxnDgmLineBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmArc(QObject *parent = nullptr);
};

class KxnDgmBezier : public KxnDgmLineBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmBezier(QObject *parent = nullptr);
};

// Registers the five line classes, in this order, under the category "KxLine".
void RegisterKxDiagramLines(DiagramRegistry &registry);
