#pragma once

// TFormSelFlds: the column picker ("挑选栏位"). A grid fills it with the fields of its
// data set, shows it modally and reads back the names of the ticked fields in the
// order the user arranged them.
//
// Each line reads "<display label padded> : <field name>"; the field name is also kept
// with the line (Qt::UserRole), and that is what the picker hands back, so a label
// that itself holds " : " gives the right name.
//
// The window can be resized and opens wide enough for its longest line (as far as the
// screen allows); a line still too long is cut in the middle, its tooltip showing it
// whole. Lines move one step, to the top or the bottom, or are dragged to their place.

#include <QDialog>
#include <QStringList>

class QListWidget;
class KxnCapsuleBtn;
class KxnPanel;
class KxnTriangleBtn;

namespace kx {
class DataSet;
}

class TFormSelFlds : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSelFlds(QWidget *owner = nullptr);

    // Lists the fields of the data set in field order, ticked when visible; a field is
    // left out when its upper-cased name is in hiddenByRights, when its name is in
    // designHidden, or, with a non-empty designOrder, when its name is not in it (names
    // compared without case). True when a line was listed.
    bool FillFields(kx::DataSet *dataSet, const QStringList &hiddenByRights, const QStringList &designOrder,
                    const QStringList &designHidden);
    // The field names of the ticked lines, in list order (list is cleared first).
    void GetTickedFields(QStringList &list) const;
    QStringList TickedFields() const;

    // The text of a line: the label padded with blanks to width characters, " : ", the name.
    static QString LineText(const QString &label, const QString &fieldName, int width);

    void SelectAll(bool ticked);
    // Swaps the selected line with its neighbour (-1 up, +1 down), text and tick; the
    // selection moves with it. Nothing at either end.
    void MoveSelected(int step);
    // Moves the selected line to the top (-1) or the bottom (+1), text and tick.
    void MoveSelectedToEnd(int direction);

    QListWidget *CheckListBoxFlds;
    KxnCapsuleBtn *KxnCapsuleBtnSelAll;
    KxnCapsuleBtn *KxnCapsuleBtnSelNone;
    KxnCapsuleBtn *KxnCapsuleBtnOk;
    KxnCapsuleBtn *KxnCapsuleBtnCancel;
    KxnTriangleBtn *KxnTriangleBtnMoveUp;
    KxnTriangleBtn *KxnTriangleBtnMoveDn;
    KxnTriangleBtn *KxnTriangleBtnMoveTop;
    KxnTriangleBtn *KxnTriangleBtnMoveBottom;

private:
    void fitWidthToLines();

    KxnPanel *TilePanel1;
    KxnPanel *TilePanel2;
    KxnPanel *TilePanel3;
};
