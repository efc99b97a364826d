#pragma once

#include "platform/diagram/DiagramBlock.h"

class DiagramRegistry;

// The framework's diagram blocks. Each adds the write-only InitStyle: writing any
// value stamps the framework's look for the class onto the block (reading gives
// false; it is never stored). Every object has a Layer (DiagramControl); the
// navigable blocks add Target, TargetType and TargetOption: what a click opens.

// Base of the framework's blocks: the InitStyle property and the shared looks.
class KxnDgmBlockBase : public DiagramBlock
{
    Q_OBJECT
    Q_CLASSINFO("InspectorActions", "InitStyle")
    Q_PROPERTY(bool InitStyle READ initStyle WRITE setInitStyle STORED false)
public:
    explicit KxnDgmBlockBase(QObject *parent = nullptr);
    bool initStyle() const { return false; }
    void setInitStyle(bool);
    // Applies the class's initial style (the one virtual operation each class adds).
    virtual void applyInitStyle() = 0;

    // No rotation; shadow visible, offset 3 and 3, clSilver; gradient visible;
    // selection colour = gradient start colour; pen width 2, clWhite.
    static void applyCommonBlockStyle(DiagramBlock &block);
    // Gradient from a TColor to clWhite.
    static void setGradientToWhite(DiagramBlock &block, int startColor);
};

// Base of the blocks a click navigates from.
class KxnDgmTargetBlockBase : public KxnDgmBlockBase
{
    Q_OBJECT
    Q_PROPERTY(QString Target READ target WRITE setTarget)
    Q_PROPERTY(QString TargetType READ targetType WRITE setTargetType)
    Q_PROPERTY(QString TargetOption READ targetOption WRITE setTargetOption)
public:
    explicit KxnDgmTargetBlockBase(QObject *parent = nullptr);
    QString target() const { return m_target; }
    void setTarget(const QString &v) { assign(m_target, v); }
    QString targetType() const { return m_targetType; }
    void setTargetType(const QString &v) { assign(m_targetType, v); }
    QString targetOption() const { return m_targetOption; }
    void setTargetOption(const QString &v) { assign(m_targetOption, v); }

private:
    QString m_target;
    QString m_targetType;
    QString m_targetOption;
};

class KxnDgmConnecterBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmConnecterBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmBlock : public KxnDgmBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmObjectBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmObjectBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmInputBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmInputBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmDocumentBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmDocumentBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmProcessBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmProcessBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmActionBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmActionBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmDecisionBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmDecisionBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmDatabaseBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmDatabaseBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmDataBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmDataBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmListBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmListBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmCommentBlock : public KxnDgmTargetBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmCommentBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

class KxnDgmTextBlock : public KxnDgmBlockBase
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit KxnDgmTextBlock(QObject *parent = nullptr);
    void applyInitStyle() override;
};

// Registers the thirteen block classes, in this order, under the category "KxBlock".
void RegisterKxDiagramBlocks(DiagramRegistry &registry);
