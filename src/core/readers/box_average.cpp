// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/readers/box_average.h"

#include <QtMath>
#include <algorithm>

// Shrinks a picture by adding each source sample to the sum of the target sample it falls in, then
// dividing by how many fall there. The constructor fixes the column and row maps, add() then takes
// the parts in any order, and averages() divides as though each source sample had arrived exactly
// once.
QSize fittedSize(int width, int height, int maxEdge) {
    const double factor = qMin(1.0, double(maxEdge) / qMax(width, height));
    return {qMax(1, qRound(width * factor)), qMax(1, qRound(height * factor))};
}

namespace {

// Which target index each source index falls in, and how many fall in each target index.
void mapSide(int source, int target, std::vector<int>& of, std::vector<quint32>& count) {
    of.resize(size_t(source));
    count.assign(size_t(target), 0);
    for (int s = 0; s < source; ++s) {
        // Multiplied in 64 bits so that large sides cannot overflow. Source 5 and target 2 map
        // indexes 0 to 4 to 0, 0, 0, 1, 1, with counts 3 and 2.
        of[size_t(s)] = int(qint64(s) * target / source);
        ++count[size_t(of[size_t(s)])];
    }
}

} // namespace

BoxAverage::BoxAverage(QSize source, QSize target, int channels)
    : source_(source), target_(target), channels_(channels),
      sums_(size_t(target.width()) * size_t(target.height()) * size_t(channels), 0) {
    mapSide(source.width(), target.width(), columnOf_, columnCount_);
    mapSide(source.height(), target.height(), rowOf_, rowCount_);
}

void BoxAverage::add(const uchar* data, qsizetype stride, int left, int top, int width,
                     int height) {
    const int right = std::min(left + width, source_.width());
    const int bottom = std::min(top + height, source_.height());
    for (int y = std::max(top, 0); y < bottom; ++y) {
        // Relative to the part, not the source: with top -2, y starts at 0 and reads the part's
        // row 2.
        const uchar* p = data + qsizetype(y - top) * stride;
        quint64* row =
            sums_.data() + size_t(rowOf_[size_t(y)]) * size_t(target_.width()) * size_t(channels_);
        for (int x = std::max(left, 0); x < right; ++x) {
            quint64* sum = row + size_t(columnOf_[size_t(x)]) * size_t(channels_);
            const uchar* sample = p + qsizetype(x - left) * channels_;
            for (int c = 0; c < channels_; ++c)
                sum[c] += sample[c];
        }
    }
}

QByteArray BoxAverage::averages() const {
    QByteArray out(qsizetype(sums_.size()), Qt::Uninitialized);
    auto* o = reinterpret_cast<uchar*>(out.data());
    const quint64* sum = sums_.data();
    for (int y = 0; y < target_.height(); ++y)
        for (int x = 0; x < target_.width(); ++x) {
            // Adding half of n rounds to nearest: a sum of 10 over 4 samples gives 3, not 2.
            const quint64 n = quint64(rowCount_[size_t(y)]) * columnCount_[size_t(x)];
            for (int c = 0; c < channels_; ++c)
                *o++ = uchar((*sum++ + n / 2) / n);
        }
    return out;
}
