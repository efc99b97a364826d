#pragma once

// TFormFavorite ("常用作业设定"): the user's favourites (SHORTCUT rows of TYPE 0 and the
// user's STAFF) in a grid, ordered by number, with a record navigator to search, edit,
// delete, save and cancel. The grid edits the group, the number and the text; the key
// (the process name) is shown read-only. The favourites manager shows it modally and
// owns it for that time.
// Leaving it while a row is edited asks whether to save it, however the window is left.

#include <QDialog>

class KxnDBController;
class KxnDBGrid;
class KxnDBNavigator;
class KxnQuery;

namespace kx {
class DataSource;
} // namespace kx

class TFormFavorite : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFavorite(QWidget *parent = nullptr);
    ~TFormFavorite() override;

    KxnDBNavigator *KxnDBNavigator1;
    KxnQuery *KxnQueryShortcut;
    kx::DataSource *KxnDataSrcShortcut;
    KxnDBController *KxnDBController1;
    KxnDBGrid *KxnDBGrid1;

    // Esc (and every other way out of the dialog) asks about an edit first, as closing does.
    void reject() override;
};
