#pragma once

#include "platform/diagram/DiagramArrowBlock.h"

class DiagramRegistry;

// The framework's arrow blocks: Target, TargetType, TargetOption, a Sequence number
// and the write-only InitStyle (the class's gradient direction, gradient clSilver to
// clWhite, font clTeal, the common block style, and rotation allowed again).
class KxnDgmArrowBlockBase : public DiagramArrowBlock
{
    Q_OBJECT
    Q_PROPERTY(bool InitStyle READ initStyle WRITE setInitStyle STORED false)
    Q_PROPERTY(QString Target READ target WRITE setTarget)
    Q_PROPERTY(QString TargetType READ targetType WRITE setTargetType)
    Q_PROPERTY(QString TargetOption READ targetOption WRITE setTargetOption)
    Q_PROPERTY(int Sequence READ sequence WRITE setSequence)
public:
    explicit KxnDgmArrowBlockBase(QObject *parent = nullptr);
    bool initStyle() const { return false; }
    void setInitStyle(bool);
    virtual void applyInitStyle();
    // The gradient direction InitStyle gives the class.
    virtual GradientDirection initGradientDirection() const { return gdRightLeft; }

    QString target() const { return m_target; }
    void setTarget(const QString &v) { assign(m_target, v); }
    QString targetType() const { return m_targetType; }
    void setTargetType(const QString &v) { assign(m_targetType, v); }
    QString targetOption() const { return m_targetOption; }
    void setTargetOption(const QString &v) { assign(m_targetOption, v); }
    int sequence() const { return m_sequence; }
    void setSequence(int v) { assign(m_sequence, v); }

private:
    QString m_target;
    QString m_targetType;
    QString m_targetOption;
    int m_sequence = 0;
};

class KxnDgmStandardArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmStandardArrowBlock(QObject *parent = nullptr);
};

class KxnDgmDoubleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmDoubleArrowBlock(QObject *parent = nullptr);
    GradientDirection initGradientDirection() const override { return gdOutIn; }
};

class KxnDgmQuadArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmQuadArrowBlock(QObject *parent = nullptr);
    GradientDirection initGradientDirection() const override { return gdOutIn; }
};

class KxnDgmTripleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmTripleArrowBlock(QObject *parent = nullptr);
    GradientDirection initGradientDirection() const override { return gdOutIn; }
};

class KxnDgmChevronArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmChevronArrowBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmBlockSingleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmBlockSingleArrowBlock(QObject *parent = nullptr);
};

class KxnDgmBlockDoubleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmBlockDoubleArrowBlock(QObject *parent = nullptr);
    GradientDirection initGradientDirection() const override { return gdVertOutIn; }
};

class KxnDgmCornerSingleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmCornerSingleArrowBlock(QObject *parent = nullptr);
};

class KxnDgmCornerDoubleArrowBlock : public KxnDgmArrowBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmCornerDoubleArrowBlock(QObject *parent = nullptr);
};

// Registers the nine arrow classes, in this order, under the category "KxArrow". The
// double corner arrow carries the single corner arrow's caption, as the designer
// has always shown it; the registry tells them apart by class name.
void RegisterKxDiagramArrows(DiagramRegistry &registry);
