// Headers that nearly every test program reads, compiled once for all of them.
#pragma once

#include <QtTest>
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtSql>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
