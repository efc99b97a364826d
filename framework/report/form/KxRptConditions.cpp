#include "framework/report/form/KxRptConditions.h"

#include "framework/core/env/KxUserFiles.h"
#include "framework/core/runtime/KxnRuntimeError.h"
#include "framework/data/repository/KxXMLDefinition.h"
#include "platform/vcl/XmlText.h"
#include "framework/ui/controls/KxGrpBox.h"
#include "framework/ui/edits/KXBtnEdt.h"
#include "framework/ui/edits/KXChkbx.h"
#include "framework/ui/edits/KXDateEdt.h"
#include "framework/ui/edits/KXEdt.h"
#include "framework/ui/edits/KXPickEdt.h"
#include "framework/ui/edits/KxImgEdt.h"

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// A name that can be an element name as it is written.
bool isConditionElementName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return re.match(name).hasMatch();
}

// The attribute that marks a value written escaped (kx::XmlText, blanks escaped too).
const QString kEscapedAttribute = QStringLiteral("Escaped");

// Whether a value goes into the file escaped: a text XML cannot carry (half of a
// surrogate pair, U+FFFF, a control character), a text of blanks only (the reader drops
// a text node of blanks) and a text with a line end (XML folds CR LF, the reader takes
// the line ends around a value away).
bool conditionNeedsEscape(const QString &value)
{
    if (!kx::XmlText::carries(value) || value.contains(u'\r') || value.contains(u'\n'))
        return true;
    return !value.isEmpty() && QStringView(value).trimmed().isEmpty();
}

// The value a control saves; false when the control saves none (or not in this mode).
bool conditionValueOf(const QObject *c, bool selectionOnly, QString &value)
{
    if (auto *date = qobject_cast<const KxnDateEdit *>(c)) {
        if (selectionOnly)
            return false;
        value = date->date().isValid() ? date->date().toString(QStringLiteral("yyyy/MM/dd")) : QString();
        return true;
    }
    if (auto *btn = qobject_cast<const KxnBtnEdit *>(c)) {
        if (selectionOnly)
            return false;
        value = btn->text();
        return true;
    }
    if (auto *edit = qobject_cast<const KxnEdit *>(c)) {
        if (selectionOnly)
            return false;
        value = edit->text();
        return true;
    }
    if (auto *pick = qobject_cast<const KxnPickEdit *>(c)) {
        value = pick->currentText();
        return true;
    }
    if (auto *img = qobject_cast<const KxnImgEdit *>(c)) {
        value = img->value();
        return true;
    }
    if (auto *group = qobject_cast<const KxnRadioGroup *>(c)) {
        value = QString::number(group->itemIndex());
        return true;
    }
    if (auto *radio = qobject_cast<const KxnRadioButton *>(c)) {
        value = radio->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    if (auto *box = qobject_cast<const KxnChkbox *>(c)) {
        value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    return false;
}

// A saved "1"/"0" switch; false for any other text.
bool conditionSwitch(const QString &value, bool &on)
{
    if (value != QLatin1String("1") && value != QLatin1String("0"))
        return false;
    on = value == QLatin1String("1");
    return true;
}

// Applies a saved value to its control; a value the control cannot take (a date that
// is no date, an item that is not in the list, a switch that is neither "1" nor "0")
// leaves the control as it was and answers false.
bool applyConditionValue(QObject *c, const QString &value)
{
    if (auto *date = qobject_cast<KxnDateEdit *>(c)) {
        QString text = value;
        text.replace(u'-', u'/');
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
        if (!d.isValid() && !text.isEmpty())
            return false;
        date->setDate(d); // an empty value is the empty date that was saved
    } else if (auto *btn = qobject_cast<KxnBtnEdit *>(c)) {
        btn->setText(value);
    } else if (auto *edit = qobject_cast<KxnEdit *>(c)) {
        edit->setText(value);
    } else if (auto *pick = qobject_cast<KxnPickEdit *>(c)) {
        if (pick->isEditable()) {
            pick->setEditText(value);
        } else {
            const int index = pick->findText(value);
            if (index < 0 && !value.isEmpty())
                return false;
            pick->setCurrentIndex(index);
        }
    } else if (auto *img = qobject_cast<KxnImgEdit *>(c)) {
        if (img->indexOfValue(value) < 0 && !value.isEmpty())
            return false;
        img->setValue(value);
    } else if (auto *group = qobject_cast<KxnRadioGroup *>(c)) {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (value.isEmpty())
            return true; // nothing to read: the group keeps its selection
        if (!ok || index < -1 || index >= group->items().size())
            return false;
        group->setItemIndex(index);
    } else if (auto *radio = qobject_cast<KxnRadioButton *>(c)) {
        bool on = false;
        if (!conditionSwitch(value, on))
            return false;
        radio->setChecked(on);
    } else if (auto *box = qobject_cast<KxnChkbox *>(c)) {
        bool on = false;
        if (!conditionSwitch(value, on))
            return false;
        box->setChecked(on);
    }
    return true;
}

QString conditionTextWithoutBreaks(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u'\r' || text[from] == u'\n'))
        ++from;
    while (to > from && (text[to - 1] == u'\r' || text[to - 1] == u'\n'))
        --to;
    return text.mid(from, to - from);
}

// The value an element of the file holds; false for an escape this program does not write.
bool conditionElementValue(const QDomElement &e, QString *value)
{
    const QString text = conditionTextWithoutBreaks(e.text());
    if (e.attribute(kEscapedAttribute) != QLatin1String("1")) {
        *value = text;
        return true;
    }
    return kx::XmlText::unescape(text, value);
}

// The values of a conditions file's text by element name (upper-cased, first one
// counts); false with the cause when the text is no conditions file.
bool readConditionValues(const QString &text, QHash<QString, QString> *values, QString *why)
{
    QDomDocument doc;
    if (!KxParseXMLDefinition(text, doc, why))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        *why = QStringLiteral("no root element");
        return false;
    }
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QString value;
        if (values->contains(e.tagName()))
            continue;
        if (!conditionElementValue(e, &value)) {
            *why = QStringLiteral("bad escape in %1").arg(e.tagName());
            return false;
        }
        values->insert(e.tagName(), value);
    }
    return true;
}

} // namespace

QString KxnRptConditions::FileName(const QWidget *form)
{
    return KxUserProfileFile(form->objectName() + QStringLiteral(".cnd"));
}

void KxnRptConditions::Save(const QWidget *form, const QString &fileName, bool selectionOnly)
{
    const QString formName = form->objectName().toUpper();
    if (!isConditionElementName(formName))
        throw KxnRuntimeError(QStringLiteral("%1: 表单名称 %2 无法储存查询条件").arg(fileName, form->objectName()));
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw KxnRuntimeError(QStringLiteral("%1: 无法建立目录 %2").arg(fileName, folder));
    // The values as the controls hold them, in component order; a control met twice
    // under one name is written twice and read once (the first), as before.
    QList<QPair<QString, QString>> values;
    for (const QObject *c : form->findChildren<QObject *>()) {
        QString value;
        const QString name = c->objectName().toUpper();
        if (name.isEmpty() || !isConditionElementName(name) || !conditionValueOf(c, selectionOnly, value))
            continue;
        values.append({name, value});
    }
    const auto refuse = [&fileName](const QString &why) {
        return KxnRuntimeError(QStringLiteral("%1: 查询条件无法储存 (%2)，原档案未变更").arg(fileName, why));
    };
    QByteArray xml;
    {
        QXmlStreamWriter w(&xml);
        const QString crlf = QStringLiteral("\r\n");
        w.writeStartElement(formName);
        for (const auto &[name, value] : values) {
            w.writeCharacters(crlf);
            w.writeStartElement(name);
            if (conditionNeedsEscape(value)) {
                w.writeAttribute(kEscapedAttribute, QStringLiteral("1"));
                w.writeCharacters(crlf + kx::XmlText::escape(value, kx::XmlText::EscapeBlanks) + crlf);
            } else {
                w.writeCharacters(crlf + value + crlf);
            }
            w.writeEndElement();
        }
        w.writeCharacters(crlf);
        w.writeEndElement();
        if (w.hasError())
            throw refuse(QStringLiteral("XML writer error"));
    }
    xml += "\r\n";
    // The reader's rules before the old file goes: no larger than the reader reads, and
    // the text must read back with every value as the controls hold it.
    if (xml.size() > kMaxFileBytes)
        throw refuse(QStringLiteral("%1 bytes, more than the %2 a conditions file may hold")
                         .arg(xml.size())
                         .arg(kMaxFileBytes));
    QHash<QString, QString> readBack;
    QString why;
    if (!readConditionValues(QString::fromUtf8(xml), &readBack, &why))
        throw refuse(why);
    QHash<QString, QString> written;   // the first of a name counts, as on reading
    for (const auto &[name, value] : values)
        if (!written.contains(name))
            written.insert(name, value);
    for (auto it = written.constBegin(); it != written.constEnd(); ++it)
        if (!readBack.contains(it.key()) || readBack.value(it.key()) != it.value())
            throw refuse(QStringLiteral("%1 would not read back as it is").arg(it.key()));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        throw refuse(file.errorString());
}

bool KxnRptConditions::Load(QWidget *form, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Conditions take a few kilobytes: a larger file is not read into memory at all.
    if (file.size() > kMaxFileBytes) {
        qWarning().noquote() << "query conditions not read:" << fileName << "holds" << file.size()
                             << "bytes, more than" << kMaxFileBytes;
        return false;
    }
    // The framework's one XML reader: streaming, nesting bounded (KxXMLMaxDepth), no
    // external entities.
    QDomDocument doc;
    QString why;
    if (!KxParseXMLDefinition(QString::fromUtf8(file.readAll()), doc, &why)) {
        qWarning().noquote() << "query conditions not read:" << fileName << why;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    for (QObject *c : form->findChildren<QObject *>()) {
        const QString name = c->objectName().toUpper();
        if (name.isEmpty() || !isConditionElementName(name))
            continue;
        const QDomElement e = root.firstChildElement(name);
        if (e.isNull())
            continue;
        QString value;
        if (!conditionElementValue(e, &value) || !applyConditionValue(c, value))
            qWarning().noquote() << "query condition not read:" << fileName << name << e.text().left(80);
    }
    return true;
}
