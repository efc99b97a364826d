#include "framework/ui/forms/KxFormLayout.h"

#include "framework/core/runtime/KxnRuntimeError.h"
#include "platform/vcl/IniFile.h"

#include <QDebug>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>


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

// The smallest frame a layout file may give a form: room for its title and a few lines.
constexpr QSize kFormLayoutMinimum(240, 160);

// Where the form's frame may lie: the screens for a window, the MDI area's visible part
// for a sub-window; none for a component.
QList<QRect> formLayoutAreas(const QWidget *w)
{
    QList<QRect> areas;
    if (w->isWindow()) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (QScreen *s : screens)
            areas.append(s->availableGeometry());
    } else if (auto *sub = qobject_cast<const QMdiSubWindow *>(w); sub && sub->mdiArea()) {
        areas.append(sub->mdiArea()->viewport()->rect());
    }
    return areas;
}

void applyFormLayoutGeometry(QWidget *w, const IniFile &ini, const QString &section, bool isFrame)
{
    const QStringList &keys = KxnFormLayout::Keys();
    QRect r(ini.readInteger(section, keys.at(0), w->x()), ini.readInteger(section, keys.at(1), w->y()),
            qMax(0, ini.readInteger(section, keys.at(2), w->width())),
            qMax(0, ini.readInteger(section, keys.at(3), w->height())));
    if (isFrame) {
        // The title bar and borders (known once a window has been shown) lie outside the
        // stored size: they are kept on the screen too.
        const QSize decoration = w->isWindow() ? w->frameGeometry().size() - w->size() : QSize(0, 0);
        // The smallest size its layout allows, worked out now (it is otherwise only on show).
        if (QLayout *layout = w->layout())
            layout->activate();
        const QSize minimum = w->minimumSizeHint().expandedTo(kFormLayoutMinimum).expandedTo(w->minimumSize());
        const QRect outer = KxnFormLayout::ClampToScreens(QRect(r.topLeft(), r.size() + decoration),
                                                          formLayoutAreas(w), minimum + decoration);
        r = QRect(outer.topLeft(), outer.size() - decoration);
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
    // The user is told in Chinese and shown the file's name only; the full path and the
    // system's words go to the log.
    const QString shownName = QFileInfo(fileName).fileName();
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "window layout: cannot create the folder" << folder;
        throw KxnRuntimeError(QStringLiteral("无法建立档案 %1 所在的资料夹").arg(shownName));
    }
    try {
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
    } catch (const std::exception &e) {
        qWarning().noquote() << "window layout:" << QString::fromUtf8(e.what());
        throw KxnRuntimeError(QStringLiteral("档案 %1 无法写入").arg(shownName));
    }
}

bool Load(QWidget *form, const QString &fileName)
{
    if (!form || !QFileInfo::exists(fileName))
        return false;
    IniFile ini(fileName);
    if (ini.sectionExists(form->objectName()))
        applyFormLayoutGeometry(FrameOf(form), ini, form->objectName(), true);
    for (QWidget *w : NamedComponents(form))
        if (ini.sectionExists(w->objectName()))
            applyFormLayoutGeometry(w, ini, w->objectName(), false);
    return true;
}

QRect ClampToScreens(const QRect &frame, const QList<QRect> &screens, const QSize &minimum)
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
    r.setWidth(qMin(qMax(r.width(), minimum.width()), area.width()));
    r.setHeight(qMin(qMax(r.height(), minimum.height()), area.height()));
    r.moveLeft(qBound(area.left(), r.left(), area.right() + 1 - r.width()));
    r.moveTop(qBound(area.top(), r.top(), area.bottom() + 1 - r.height()));
    return r;
}

} // namespace KxnFormLayout
