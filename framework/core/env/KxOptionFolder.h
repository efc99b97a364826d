#pragma once

// The folder of a user's print and grid options ("option" in the profile folder; a
// folder of that name in another case, written on Windows, keeps its spelling). The
// print styles and the grid's option files are kept there: the folder beside the
// executable is read-only on an installed Linux system.

#include <QString>

// The option folder with a trailing '/', created when missing. Raises KxnRuntimeError
// with "创建ini配置文件保存目录失败：" and the folder when it cannot be created, or when
// there is no profile folder.
QString OptionFolderPath();
