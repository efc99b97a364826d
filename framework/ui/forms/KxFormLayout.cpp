#include "framework/ui/forms/KxFormLayout.h"

#include "platform/vcl/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <stdexcept>

namespace {

int formLayoutValue(const QWidget *w, int key)
{
    switch (key) {
    case 0: return w->x();
    case 1: return w->y();
    case 2: return w->width();
    default: return w->height();
    }
}

void applyFormLayoutGeometry(QWidget *w, const IniFile &ini, const QString &section)
{
    const QStringList &keys = KxnFormLayout::Keys();
    QRect r(ini.readInteger(section, keys.at(0), w->x()), ini.readInteger(section, keys.at(1), w->y()),
            qMax(0, ini.readInteger(section, keys.at(2), w->width())),
            qMax(0, ini.readInteger(section, keys.at(3), w->height())));
    if (w->isWindow()) {
        QList<QRect> areas;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *s : screens)
            areas.append(s->availableGeometry());
        r = KxnFormLayout::ClampToScreens(r, areas);
    }
    w->move(r.topLeft());
    w->resize(r.size());
}

} // namespace

namespace KxnFormLayout {

const QStringList &Keys()
{
    static const QStringList keys{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                                  QStringLiteral("Height")};
    return keys;
}

QWidget *FrameOf(QWidget *form)
{
    if (!form || form->isWindow())
        return form;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        return sub;
    return form;
}

QList<QWidget *> NamedComponents(QWidget *form)
{
    QList<QWidget *> list;
    if (!form)
        return list;
    const QList<QWidget *> all = form->findChildren<QWidget *>();
    for (QWidget *w : all)
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            list.append(w);
    return list;
}

void Save(QWidget *form, const QString &fileName)
{
    if (!form)
        return;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    IniFile ini(fileName);
    ini.setMarkedUtf8(true);
    auto write = [&ini](const QString &section, const QWidget *w) {
        for (int k = 0; k < Keys().size(); ++k) {
            const QString value = QString::number(formLayoutValue(w, k));
            if (ini.readString(section, Keys().at(k)) != value)
                ini.writeString(section, Keys().at(k), value);
        }
    };
    write(form->objectName(), FrameOf(form));
    for (QWidget *w : NamedComponents(form))
        write(w->objectName(), w);
}

bool Load(QWidget *form, const QString &fileName)
{
    if (!form || !QFileInfo::exists(fileName))
        return false;
    IniFile ini(fileName);
    if (ini.sectionExists(form->objectName()))
        applyFormLayoutGeometry(FrameOf(form), ini, form->objectName());
    for (QWidget *w : NamedComponents(form))
        if (ini.sectionExists(w->objectName()))
            applyFormLayoutGeometry(w, ini, w->objectName());
    return true;
}

QRect ClampToScreens(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame;
    QRect area = screens.first();
    qint64 best = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(frame);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > best) {
            best = size;
            area = s;
        }
    }
    QRect r = frame;
    r.setWidth(qMin(r.width(), area.width()));
    r.setHeight(qMin(r.height(), area.height()));
    r.moveLeft(qBound(area.left(), r.left(), area.right() + 1 - r.width()));
    r.moveTop(qBound(area.top(), r.top(), area.bottom() + 1 - r.height()));
    return r;
}

} // namespace KxnFormLayout
