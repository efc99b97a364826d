/*
 * Keeps one process-wide pointer to a host's image list, with no ownership or locking.
 * GetSharedImage looks up a glyph and caption by name in a given list.
 */
#include "framework/ui/controls/KxSharedImages.h"

namespace {
KxnSharedImageList *g_list = nullptr;
}

KxnSharedImageList *SharedImageList() { return g_list; }
void SetSharedImageList(KxnSharedImageList *list) { g_list = list; }

bool GetSharedImage(const KxnSharedImageList *list, const QString &name, QPixmap &bitmap, QString &caption)
{
    caption.clear();
    if (!list)
        return false;
    // Only the query is upper-cased, because the stored names are expected upper-case already. For
    // duplicate names, indexOf returns the first.
    const int i = list->names.indexOf(name.toUpper());
    if (i < 0)
        return false;
    if (i < list->captions.size())
        caption = list->captions.at(i);
    if (i < list->images.size())
        bitmap = list->images.at(i);
    return true;
}
