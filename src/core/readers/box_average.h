// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made small by averaging, fed in parts: the source samples each target sample covers
// are summed as the parts arrive (tiles of a grid, planes of a picture), so the source never has
// to be in memory whole.
//
// Threads: a BoxAverage belongs to one thread.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>
#include <vector>

// The size a picture of `width` by `height` takes to fit in `maxEdge`, never larger.
QSize fittedSize(int width, int height, int maxEdge);

class BoxAverage {
public:
    // A source of `source` samples made `target` (each side no larger than the source's), with
    // `channels` interleaved 8-bit samples per pixel.
    BoxAverage(QSize source, QSize target, int channels);

    // Adds the part `width` by `height` whose top-left sample lies at (left, top) of the source;
    // rows `stride` bytes apart. Parts reaching beyond the source are cut at its edges.
    void add(const uchar* data, qsizetype stride, int left, int top, int width, int height);

    // The averages, rows of target width times channels bytes without padding.
    QByteArray averages() const;
    QSize target() const { return target_; }

private:
    QSize source_, target_;
    int channels_;
    std::vector<int> columnOf_, rowOf_;           // the target column (row) of each source one
    std::vector<quint32> columnCount_, rowCount_; // source columns (rows) per target one
    std::vector<quint64> sums_;
};
