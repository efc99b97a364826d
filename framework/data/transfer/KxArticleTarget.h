#pragma once

// KxnArticleTarget: what the transfer reader needs of a clause grid of the destination
// form (clause rows of VCHRART copied in mode 0): the clause type the grid shows (0 or
// 1) and the data set behind it. Each clause grid has one among its children, where the
// transfer looks for them on the destination form; tests use plain data sets.

namespace kx {
class DataSet;
}

class KxnArticleTarget
{
public:
    virtual ~KxnArticleTarget() = default;
    virtual int ArticleType() const = 0;
    virtual kx::DataSet *ArtQuery() const = 0;
};
