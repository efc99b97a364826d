#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// One node of a relation drawing as the layout sees it: the node it was drawn from
// (-1 for the current document), its level (0 the current document, 1 a source drawn
// left of its node, 2 a target drawn right of it) and its size.
struct KxnVchrRelPlace
{
    int parent = -1;
    int level = 0;
    QSize size{140, 100};
};

// Where the nodes of a relation drawing go. A source sits 40 pixels left of the node
// it was drawn from, a target 40 pixels right of it; nodes in one column stack from the
// top, 20 pixels apart, in the order they are drawn; and when a node ends up left of 0
// the whole drawing moves right by that much.
class KxnVchrRelLayout
{
public:
    static constexpr int ColumnGap = 40;
    static constexpr int RowGap = 20;
    static constexpr int TopMargin = 10;

    // The x a node of the level is anchored at beside the node it was drawn from.
    static int AnchorOf(int level, const QRect &from);
    // The left of a node of the level and width anchored at anchorX.
    static int LeftOf(int level, int anchorX, int width);
    // The top of the k-th node (from 0) of a column.
    static int TopOf(int k, int height);
    // How far the drawing moves right so that no left is negative.
    static int ShiftOf(const QList<int> &lefts);
    // The places of nodes given in the order they are drawn (each after the node it was
    // drawn from); the current document's node (index 0) sits at rootPos. The shift is
    // applied.
    static QList<QRect> Place(const QList<KxnVchrRelPlace> &nodes, const QPoint &rootPos);

    // The corners of a line from s to e (end points on the sides of two nodes in
    // different columns) that crosses none of the obstacles (the other nodes): empty
    // while the plain elbow (across, down or up half way, across) crosses none; else a
    // route along a free lane: across into the column gap beside s, up or down to a
    // horizontal lane between rows, along it to the column gap beside e, and to e. Of the
    // free lanes the one with the shortest detour; when none is free, the one below
    // every obstacle on the way.
    static QList<QPoint> Route(const QPoint &s, const QPoint &e, const QList<QRect> &obstacles);
};
