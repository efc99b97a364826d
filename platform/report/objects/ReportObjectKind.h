#pragma once
// kx::ReportObjectKind: an add-in object kind of the report engine (check box,
// shape, bar code, rich text, cross table, and kinds that other libraries add, such
// as a picture object). A kind is registered by name once; from then on templates
// that name it load (its view class publishes its properties as Q_PROPERTYs, which
// the template file and a designer read by name), the filler prepares it and every
// renderer draws it. A template naming a kind that is not registered does not load.
//
// Preparing gives the view's prepared object with its geometry, frame and fill set
// (top relative to the band); a kind fills in its text and data, may change its
// height (the band grows with it) and may add objects of its own (a cross table
// adds its cells as memos).

#include "platform/report/fill/PreparedObject.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QPainter;

namespace kx {

class ObjectFillContext;
class ReportView;

class ReportObjectKind
{
public:
    virtual ~ReportObjectKind() = default;

    virtual QString kind() const = 0;
    // The designer's hint for the kind's tool ("Insert a bar code").
    virtual QString hint() const = 0;
    virtual ReportView *create() const = 0;
    // Prepares one print of the view; out holds the object to fill in (out[0]) and
    // takes any further objects. Throws ReportError.
    virtual void prepare(ReportView &view, ObjectFillContext &context, QList<PreparedObject> &out) const = 0;
    // Draws a prepared object of the kind; the painter works in report units.
    virtual void draw(QPainter &painter, const PreparedObject &object) const = 0;
    // Breaks a prepared object taller than a page's room at most room units below
    // its top: part keeps what lies above the break, rest (its top at 0) the
    // remainder, each with the text it shows. False when the kind does not break
    // (the object moves whole, and is cut at the page's end when no page holds it).
    virtual bool split(const PreparedObject &object, int room, PreparedObject &part, PreparedObject &rest) const
    {
        Q_UNUSED(object);
        Q_UNUSED(room);
        Q_UNUSED(part);
        Q_UNUSED(rest);
        return false;
    }
    // The picture of the kind's tool in a designer's palette; a null image leaves the
    // designer to draw one from the kind's name.
    virtual QImage toolPicture() const { return QImage(); }
    // Draws a view of the kind on a designer's page (the painter in report units, the
    // view's rectangle at its left and top); false leaves the designer to draw a
    // framed box with the kind's name.
    virtual bool drawDesign(QPainter &painter, const ReportView &view) const
    {
        Q_UNUSED(painter);
        Q_UNUSED(view);
        return false;
    }

    // Registers a kind (replacing one of the same name) and its view factory.
    static void add(std::shared_ptr<ReportObjectKind> kind);
    static std::shared_ptr<ReportObjectKind> find(const QString &kind);
    static QList<std::shared_ptr<ReportObjectKind>> all();
};

} // namespace kx
