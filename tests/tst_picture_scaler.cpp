// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures made smaller: the sizes each choice gives, and the scaler's pixels. Its outputs are
// judged by properties a faulty filter breaks (a zone plate that must not fold back, straight
// lines that must stay straight, transparent colour that must not bleed), against a plain
// double-precision Lanczos-3 resampling written here, and, where vips is installed, against
// `vips resize --kernel lanczos3`.
#include "metadata/gain_map.h"
#include "pixels/fixed_resampler.h"
#include "pixels/picture_bands.h"
#include "pixels/picture_scaler.h"
#include "pixels/resampler.h"
#include "pixels/scaled_bands.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <numbers>

using namespace heifconvert;

namespace {

// A picture that owns its planes, made with libheif as decoded ones are.
Picture makePicture(Picture::Layout layout, int width, int height, int bits, bool alpha,
                    int subsampling = 444) {
    // The description is copied from the arguments, while the planes, strides and plane sizes are
    // filled in at the end from what libheif allocated.
    Picture p;
    p.layout = layout;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.alpha = alpha;
    p.subsampling = subsampling;
    // Above 8 bits a sample takes two bytes. The little-endian chroma formats are picked to match
    // sampleAt() and setSample(), which access such samples as native uint16_t on a little-endian
    // host.
    const bool deep = bits > 8;
    heif_image* img = nullptr;
    struct Plane {
        // The index into Picture::plane: 0 for luma, grey or interleaved samples, 1 and 2 for
        // chroma, 3 for a separate alpha plane.
        int slot;
        heif_channel channel;
        int w, h;
    };
    std::vector<Plane> planes;
    switch (layout) {
    case Picture::Layout::ycbcr: {
        // Chroma sizes round up, so that an odd last column or row still has its chroma: 517 rows
        // of 4:2:0 have 259 chroma rows. 4:2:2 halves the width alone.
        const int cw = subsampling == 444 ? width : (width + 1) / 2;
        const int ch = subsampling == 420 ? (height + 1) / 2 : height;
        heif_image_create(width, height, heif_colorspace_YCbCr,
                          subsampling == 420   ? heif_chroma_420
                          : subsampling == 422 ? heif_chroma_422
                                               : heif_chroma_444,
                          &img);
        planes = {{0, heif_channel_Y, width, height},
                  {1, heif_channel_Cb, cw, ch},
                  {2, heif_channel_Cr, cw, ch}};
        break;
    }
    case Picture::Layout::interleaved:
        heif_image_create(
            width, height, heif_colorspace_RGB,
            alpha ? (deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)
                  : (deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB),
            &img);
        // Alpha is a fourth channel inside this plane, so slot 3 stays empty. Just the grey layout
        // has alpha in a plane of its own.
        planes = {{0, heif_channel_interleaved, width, height}};
        break;
    case Picture::Layout::grey:
        heif_image_create(width, height, heif_colorspace_monochrome, heif_chroma_monochrome, &img);
        planes = {{0, heif_channel_Y, width, height}};
        if (alpha)
            planes.push_back({3, heif_channel_Alpha, width, height});
        break;
    }
    // The picture owns the image from here on. The raw pointer stays good for the loop below,
    // since p holds the image until the function returns.
    p.image.reset(img);
    for (const Plane& pl : planes) {
        heif_image_add_plane(img, pl.channel, pl.w, pl.h, bits);
        // libheif chooses the stride, which may be longer than a row of samples, so rows must
        // always be found through it and not through the width.
        p.plane[pl.slot] = heif_image_get_plane(img, pl.channel, &p.stride[pl.slot]);
        p.planeWidth[pl.slot] = pl.w;
        p.planeHeight[pl.slot] = pl.h;
    }
    return p;
}

// The number of samples that lie side by side for one pixel: 3 or 4 in an interleaved plane,
// otherwise 1.
int channelsOf(const Picture& p, int slot) {
    return p.layout == Picture::Layout::interleaved && slot == 0 ? (p.alpha ? 4 : 3) : 1;
}

// The stride counts bytes, so the row is found on the byte pointer before the cast, while i counts
// samples of either width.
unsigned sampleAt(const Picture& p, int slot, int x, int y, int c = 0) {
    const uint8_t* row = p.plane[slot] + std::size_t(y) * std::size_t(p.stride[slot]);
    const int i = x * channelsOf(p, slot) + c;
    return p.bits > 8 ? reinterpret_cast<const uint16_t*>(row)[i] : row[i];
}

// The counterpart of sampleAt(), with the same addressing. The value is cut to the sample type and
// not clamped, so callers must keep it within the picture's depth.
void setSample(Picture& p, int slot, int x, int y, int c, unsigned v) {
    uint8_t* row = p.plane[slot] + std::size_t(y) * std::size_t(p.stride[slot]);
    const int i = x * channelsOf(p, slot) + c;
    if (p.bits > 8)
        reinterpret_cast<uint16_t*>(row)[i] = uint16_t(v);
    else
        row[i] = uint8_t(v);
}

// Every sample of plane `slot` from f(x, y, channel).
void fill(Picture& p, int slot, const std::function<unsigned(int, int, int)>& f) {
    for (int y = 0; y < p.planeHeight[slot]; ++y)
        for (int x = 0; x < p.planeWidth[slot]; ++x)
            for (int c = 0; c < channelsOf(p, slot); ++c)
                setSample(p, slot, x, y, c, f(x, y, c));
}

// A zone plate: rings whose frequency grows from the centre to the Nyquist limit at the
// edges; scaled down, its outer rings are finer than the new grid can show and must fade to
// grey instead of coming back as coarse false rings.
unsigned zonePlate(int x, int y, int size) {
    const double dx = x - size / 2.0, dy = y - size / 2.0;
    // The phase pi * r^2 / size grows by 2 * pi * r / size per sample, a local frequency of r /
    // size cycles. At the edge, r = size / 2, that is half a cycle per sample, the Nyquist limit;
    // the corners lie beyond it.
    const double phase = std::numbers::pi * (dx * dx + dy * dy) / size;
    // Spans the full 8-bit range, 0 to 255, around a mean of 127.5. The centre, with phase 0, is
    // 255.
    return unsigned(std::lround(127.5 + 127.5 * std::cos(phase)));
}

double lanczos3(double x) {
    x = std::abs(x);
    // At the centre the formula below would be 0 / 0; its limit there is 1.
    if (x < 1e-12)
        return 1;
    // The window ends at three lobes; without this cut the sines would go on giving weights
    // outside it.
    if (x >= 3)
        return 0;
    const double px = std::numbers::pi * x;
    // This is sinc(x) * sinc(x / 3) with both divisions gathered: sin(px) / px times sin(px / 3) /
    // (px / 3).
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// A plain separable Lanczos-3 resampling in doubles, the kernel stretched over the whole factor
// (no boxes), edges repeated: the textbook filter the scaler's faster form is held to.
std::vector<double> referenceScale(const std::vector<double>& in, int w, int h, int tw, int th) {
    // Resamples one direction: n samples become tn, for each of the given number of lines. With
    // across set, a line is a row; otherwise it is a column, and the two index forms below differ
    // accordingly.
    auto axis = [](const std::vector<double>& src, int n, int lines, int tn, bool across) {
        std::vector<double> out(std::size_t(tn) * std::size_t(lines));
        const double factor = double(n) / tn;
        for (int i = 0; i < tn; ++i) {
            // Lines up the pixel centres of both grids. At factor 2, output 0 sits at 0.5, midway
            // between sources 0 and 1; without the half-sample terms the result would be shifted.
            const double centre = (i + 0.5) * factor - 0.5;
            // The stretched kernel reaches 3 * factor to either side. At factor 2 and centre 0.5
            // that is -5.5 to 6.5, widened to -6 and 7, where the kernel is already zero.
            const int lo = int(std::floor(centre - 3 * factor)),
                      hi = int(std::ceil(centre + 3 * factor));
            for (int l = 0; l < lines; ++l) {
                double sum = 0, total = 0;
                for (int j = lo; j <= hi; ++j) {
                    const double wt = lanczos3((j - centre) / factor);
                    // Positions outside the picture take the nearest edge sample, so sources -6 to
                    // -1 all read sample 0.
                    const int k = std::clamp(j, 0, n - 1);
                    sum += wt * src[across ? std::size_t(l) * std::size_t(n) + std::size_t(k)
                                           : std::size_t(k) * std::size_t(lines) + std::size_t(l)];
                    total += wt;
                }
                // Sampled weights do not add up to exactly a constant, so the sum is divided by
                // their total. A flat area then keeps its value.
                out[across ? std::size_t(l) * std::size_t(tn) + std::size_t(i)
                           : std::size_t(i) * std::size_t(lines) + std::size_t(l)] = sum / total;
            }
        }
        return out;
    };
    // The rows go first and give tw x h samples, so the second pass has columns of length h and tw
    // lines.
    return axis(axis(in, w, h, tw, true), h, tw, th, false);
}

// Peak signal-to-noise ratio in dB, higher being closer. The vectors must have the same length and
// not be empty. Equal input has no error to divide by and gives a fixed 99.
double psnr(const std::vector<double>& a, const std::vector<double>& b, double peak) {
    double se = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        se += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = se / double(a.size());
    return mse <= 0 ? 99.0 : 10 * std::log10(peak * peak / mse);
}

// A photo-like test picture: smooth shading, sharp edges and fine texture.
unsigned photoLike(int x, int y, int) {
    // The blocks of 37 x 53 samples give the sharp edges, at positions that fall differently on
    // the target grid, and the last term is the fine texture. The sum runs from -25 to 225, so the
    // clamp below acts on dark spots.
    const double v = 100 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) +
                     ((x / 37 + y / 53) % 2 ? 40 : -40) + 25 * std::sin(x * 0.9 + y * 0.7);
    return unsigned(std::clamp(std::lround(v), 0L, 255L));
}

// Bands of a whole picture handed out `rows` at a time, as a grid hands them.
class SlicedBands : public BandSource {
public:
    // Keeps a reference to the picture, and the bands point into its planes without copying, so
    // the picture must outlive both this source and the bands. shape_ takes the description alone,
    // without planes.
    SlicedBands(const Picture& whole, int rows) : whole_(whole), rows_(rows) {
        shape_.layout = whole.layout;
        shape_.width = whole.width;
        shape_.height = whole.height;
        shape_.bits = whole.bits;
        shape_.alpha = whole.alpha;
        shape_.subsampling = whole.subsampling;
    }
    const Picture& shape() const override { return shape_; }
    bool next(Picture& band) override {
        if (top_ >= whole_.height)
            return false;
        // The last band holds what is left: 517 rows at 128 a band give four full bands and one of
        // 5 rows.
        const int n = std::min(rows_, whole_.height - top_);
        // Starts from an empty picture so that nothing of the caller's previous band remains;
        // planes that the source lacks stay unset.
        band = Picture();
        band.layout = whole_.layout;
        band.width = whole_.width;
        band.height = n;
        band.bits = whole_.bits;
        band.alpha = whole_.alpha;
        band.subsampling = whole_.subsampling;
        for (int s = 0; s < 4; ++s) {
            if (!whole_.plane[s])
                continue;
            // Of the layouts here, just 4:2:0 has fewer chroma rows than luma rows. 4:2:2 halves
            // the columns, which planeWidth already carries.
            const bool half =
                whole_.layout == Picture::Layout::ycbcr && s > 0 && whole_.subsampling == 420;
            // Halving is exact only for an even top_, so a 4:2:0 picture needs an even number of
            // rows per band, as the tests' 128 and 16 are.
            const int first = half ? top_ / 2 : top_;
            // The end rounds up to take in the chroma row of an odd last luma row: with top_ 512
            // and 5 rows left, chroma runs from 256 to 259, the full plane height.
            const int end = half ? (top_ + n + 1) / 2 : top_ + n;
            band.plane[s] = whole_.plane[s] + std::size_t(first) * std::size_t(whole_.stride[s]);
            band.stride[s] = whole_.stride[s];
            band.planeWidth[s] = whole_.planeWidth[s];
            band.planeHeight[s] = end - first;
        }
        top_ += n;
        ++handedOut;
        return true;
    }
    int handedOut = 0;

private:
    const Picture& whole_;
    Picture shape_;
    int rows_;
    int top_ = 0;
};

} // namespace

// Test pictures are computed from formulas and a fixed noise seed, so a failure repeats exactly.
// Where rounding may fall either way, the tests allow a small error instead of asking for equal
// samples.
class TestPictureScaler : public QObject {
    Q_OBJECT

private slots:
    void sizeOfEachChoice_data();
    void sizeOfEachChoice();
    void zonePlateDoesNotFoldBack();
    void closeToTextbookLanczos_data();
    void closeToTextbookLanczos();
    void closeToVipsLanczos3();
    void fixedPointMatchesFloat_data();
    void fixedPointMatchesFloat();
    void bandsGiveTheWholePicture_data();
    void bandsGiveTheWholePicture();
    void pictureBandsCoverEveryRow_data();
    void pictureBandsCoverEveryRow();
    void transparentColourDoesNotBleed_data();
    void transparentColourDoesNotBleed();
    void deepSamplesKeepTheirDepth();
    void gainMapFollowsThePicture();
};

void TestPictureScaler::sizeOfEachChoice_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expectedWidth");
    QTest::addColumn<int>("expectedHeight");
    // The modes travel through the data table as plain ints and are cast back in the test.
    const int none = int(ResizeMode::none), side = int(ResizeMode::longestSide),
              percent = int(ResizeMode::percent), mp = int(ResizeMode::megapixels);
    // The value is filled in although this mode must ignore it.
    QTest::newRow("full size") << 4032 << 3024 << none << 2048 << 4032 << 3024;
    QTest::newRow("longest side, landscape") << 4032 << 3024 << side << 2048 << 2048 << 1536;
    // Here the height is the longest side: 3024 * 2048 / 4032 = 1536.
    QTest::newRow("longest side, portrait") << 3024 << 4032 << side << 2048 << 1536 << 2048;
    // 3000 * 1000 / 4001 = 749.81: rounded to nearest, not cut
    QTest::newRow("longest side rounds") << 4001 << 3000 << side << 1000 << 1000 << 750;
    QTest::newRow("longest side never enlarges") << 1200 << 800 << side << 2048 << 1200 << 800;
    QTest::newRow("longest side equal") << 2048 << 1000 << side << 2048 << 2048 << 1000;
    // 3 * 100 / 5000 = 0.06 would round to a height of 0; a side never drops below 1.
    QTest::newRow("thin picture keeps a pixel") << 5000 << 3 << side << 100 << 100 << 1;
    QTest::newRow("percent") << 4032 << 3024 << percent << 50 << 2016 << 1512;
    // 333 * 0.5 = 166.5: halves round up
    QTest::newRow("percent rounds halves up") << 333 << 101 << percent << 50 << 167 << 51;
    // 150 percent would be 960 x 720; the picture keeps its size instead.
    QTest::newRow("percent never enlarges") << 640 << 480 << percent << 150 << 640 << 480;
    QTest::newRow("megapixels") << 8064 << 6048 << mp << 12 << 4000 << 3000;
    // 4032 x 3024 is 12 192 768 pixels, slightly more than 12 million, so even this picture is
    // made smaller.
    QTest::newRow("megapixels fit") << 4032 << 3024 << mp << 12 << 4000 << 3000;
    // Exactly 12 million pixels: the limit itself still counts as fitting.
    QTest::newRow("megapixels already small") << 4000 << 3000 << mp << 12 << 4000 << 3000;
    // rounded, 1161 x 870 at a megapixel would be 1155 x 866 = 1 000 230 pixels: one less on
    // the long side, 1154 x 865, fits
    QTest::newRow("megapixels never over") << 1161 << 870 << mp << 1 << 1154 << 865;
    // A value of 0 must not be taken as a target of zero pixels.
    QTest::newRow("zero value changes nothing") << 4032 << 3024 << side << 0 << 4032 << 3024;
}

void TestPictureScaler::sizeOfEachChoice() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mode);
    QFETCH(int, value);
    QFETCH(int, expectedWidth);
    QFETCH(int, expectedHeight);
    const PictureSize size = scaledSize(width, height, {ResizeMode(mode), value});
    QCOMPARE(size.width, expectedWidth);
    QCOMPARE(size.height, expectedHeight);
    // The product is formed in double, so large sizes cannot overflow an int.
    if (ResizeMode(mode) == ResizeMode::megapixels)
        QVERIFY(double(size.width) * size.height <= std::max(value * 1e6, double(width) * height));
}

void TestPictureScaler::zonePlateDoesNotFoldBack() {
    const int n = 1024;
    Picture plate = makePicture(Picture::Layout::grey, n, n, 8, false);
    fill(plate, 0, [&](int x, int y, int) { return zonePlate(x, y, n); });
    // An eighth: tents every two samples, then the kernel.
    const int m = n / 8;
    const Picture small = scalePicture(plate, {m, m});
    QCOMPARE(small.width, m);
    QCOMPARE(small.height, m);
    // Rings finer than the small picture's grid start at an eighth of the way from the centre
    // to the edge (the frequency grows linearly); from a quarter of the way on (and inside the
    // circle: the source's own corners are finer than its grid) everything must be close to
    // grey. Taking every eighth sample instead leaves rings there as strong as the source's
    // (amplitude 127); plain boxes of two in place of the tents let rings back at a sixth of it.
    double worst = 0;
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < m; ++x) {
            // Distance from the middle as a fraction of the way to the edge, measured at pixel
            // centres. At 0.25 the source radius is 128 samples, where the rings run at 128 / 1024
            // = 1/8 cycle per source sample: a whole cycle per small pixel, twice what the small
            // grid can hold.
            const double r = std::hypot(x + 0.5 - m / 2.0, y + 0.5 - m / 2.0) / (m / 2.0);
            if (r < 0.25 || r > 0.98)
                continue;
            // 127.5 is the plate's mean, so this is the strength of whatever ring is left at this
            // pixel.
            worst = std::max(worst, std::abs(double(sampleAt(small, 0, x, y)) - 127.5));
        }
    QVERIFY2(worst < 8, qPrintable(QStringLiteral("ring amplitude %1").arg(worst)));
    // while the coarse rings near the centre are kept
    QVERIFY(sampleAt(small, 0, m / 2, m / 2) > 230);
}

// The factors run from just over 1 to 8, which covers a kernel close to its natural width as well
// as one that spans many samples.
void TestPictureScaler::closeToTextbookLanczos_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::newRow("phone to 2048 (1.97x)") << 1008 << 756 << 512 << 384;
    QTest::newRow("3x, odd sizes") << 901 << 601 << 300 << 200;
    QTest::newRow("8x (tents every 2)") << 1600 << 1200 << 200 << 150;
    QTest::newRow("slight") << 640 << 480 << 600 << 450;
}

void TestPictureScaler::closeToTextbookLanczos() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    Picture p = makePicture(Picture::Layout::grey, width, height, 8, false);
    fill(p, 0, photoLike);
    const Picture small = scalePicture(p, {targetWidth, targetHeight});
    // Row after row without padding, the order in which referenceScale() indexes its input.
    std::vector<double> in(std::size_t(width) * std::size_t(height)), ours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            in[std::size_t(y) * std::size_t(width) + std::size_t(x)] = sampleAt(p, 0, x, y);
    std::vector<double> ref = referenceScale(in, width, height, targetWidth, targetHeight);
    // Brought to whole 8-bit levels like the scaler's output. Lanczos overshoots at sharp edges,
    // and without the clamp that overshoot would count as an error of the scaler.
    for (double& v : ref)
        v = std::clamp(std::round(v), 0.0, 255.0);
    for (int y = 0; y < targetHeight; ++y)
        for (int x = 0; x < targetWidth; ++x)
            ours.push_back(sampleAt(small, 0, x, y));
    // 38 dB at a peak of 255 is a mean square error of about 10.3, or some 3.2 levels root mean
    // square.
    const double db = psnr(ours, ref, 255);
    QVERIFY2(db >= 38, qPrintable(QStringLiteral("%1 dB").arg(db)));
}

void TestPictureScaler::closeToVipsLanczos3() {
    // This test depends on an outside program, so a machine without it skips the test instead of
    // failing.
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        QSKIP("vips is not installed (bash bench/install-bench-deps.sh installs it)");
    const int width = 1203, height = 907, target = 512;
    Picture p = makePicture(Picture::Layout::grey, width, height, 8, false);
    fill(p, 0, photoLike);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A binary PGM: size and largest value as text, then one byte per sample with no row padding.
    // That is why the samples are appended one by one and not copied by stride.
    QByteArray pgm = QByteArray("P5\n") + QByteArray::number(width) + ' ' +
                     QByteArray::number(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pgm.append(char(sampleAt(p, 0, x, y)));
    QFile source(dir.filePath(QStringLiteral("in.pgm")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(pgm);
    // Closing flushes the data to disk; vips opens the file by name and would otherwise see it
    // incomplete.
    source.close();
    // vips is given a factor, here 512 / 1203, not a size. The 17 digits below are enough to hand
    // over the double unchanged.
    const double scale = double(target) / width;
    QProcess run;
    run.start(vips, {QStringLiteral("resize"), source.fileName(), dir.filePath("out.pgm"),
                     QString::number(scale, 'g', 17), QStringLiteral("--kernel"),
                     QStringLiteral("lanczos3")});
    // Waits up to two minutes; a program that does not start fails here too, before the exit code
    // is looked at.
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitCode(), 0);
    QImage theirs(dir.filePath("out.pgm"));
    QVERIFY(!theirs.isNull());
    // The size comes from vips' own output, so that its rounding of the height (about 386.02 here)
    // cannot leave the two pictures on different grids.
    const Picture ours = scalePicture(p, {theirs.width(), theirs.height()});
    std::vector<double> a, b;
    for (int y = 0; y < theirs.height(); ++y)
        for (int x = 0; x < theirs.width(); ++x) {
            a.push_back(sampleAt(ours, 0, x, y));
            // The three colour parts of a grey pixel are equal, so qGray() returns the sample
            // itself.
            b.push_back(qGray(theirs.pixel(x, y)));
        }
    const double db = psnr(a, b, 255);
    QVERIFY2(db >= 38, qPrintable(QStringLiteral("%1 dB against vips").arg(db)));
}

void TestPictureScaler::fixedPointMatchesFloat_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("targetWidth");
    QTest::addColumn<int>("targetHeight");
    QTest::addColumn<int>("channels");
    // widths that leave the wide loops a remainder
    QTest::newRow("phone to 2048 (1.97x)") << 1009 << 757 << 512 << 384 << 1;
    QTest::newRow("3x, odd sizes") << 901 << 601 << 300 << 200 << 1;
    QTest::newRow("8x (tents every 2)") << 1600 << 1203 << 200 << 150 << 1;
    // 2613 / 201 is exactly 13, while 1306 / 100 is 13.06, so the two directions do not share one
    // factor.
    QTest::newRow("13x (tents every 4)") << 2613 << 1306 << 201 << 100 << 1;
    QTest::newRow("slight") << 640 << 480 << 600 << 450 << 1;
    // The width stays as it is, so just the vertical direction has work to do.
    QTest::newRow("height only") << 333 << 480 << 333 << 101 << 1;
    // A single output sample draws on the full width and height, with the kernel reaching far past
    // every edge.
    QTest::newRow("to one pixel") << 97 << 61 << 1 << 1 << 1;
    QTest::newRow("RGB 2.5x") << 517 << 389 << 207 << 156 << 3;
    QTest::newRow("grey and alpha 4x") << 403 << 297 << 101 << 74 << 2;
    QTest::newRow("gain map RGB 4x") << 1008 << 756 << 252 << 189 << 3;
}

void TestPictureScaler::fixedPointMatchesFloat() {
    // The fixed-point form that 8-bit samples take is held to the float form within one level,
    // on photo-like content with noise added (the hardest case for rounding: every weight
    // counts), sharp edges included.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, targetWidth);
    QFETCH(int, targetHeight);
    QFETCH(int, channels);
    const std::size_t rowSamples = std::size_t(width) * std::size_t(channels);
    std::vector<uint8_t> source(rowSamples * std::size_t(height));
    // A fixed seed, so each run sees the same noise.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // A linear congruential step; the unsigned arithmetic wraps at 2^32 by definition.
                noise = noise * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, hence noise from -8 to 7. Each channel is
                // shifted by 13 samples, so that mixed-up channels would show.
                const int v = int(photoLike(x + 13 * c, y, 0)) + int(noise >> 28) - 8;
                source[std::size_t(y) * rowSamples + std::size_t(x * channels + c)] =
                    uint8_t(std::clamp(v, 0, 255));
            }
    // Both forms keep state between rows: they must be fed from the top down, one row at a time,
    // and hand out finished rows through the callback, not necessarily one for each row pushed.
    Resampler viaFloat(width, height, targetWidth, targetHeight, channels);
    FixedResampler viaFixed(width, height, targetWidth, targetHeight, channels);
    const std::size_t outSamples = std::size_t(targetWidth) * std::size_t(channels);
    std::vector<int> expected, got;
    std::vector<float> row(rowSamples);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source.data() + std::size_t(y) * rowSamples;
        // The copy converts bytes to floats and leaves the scale at 0 to 255, so both forms see
        // the same values.
        std::copy(in, in + rowSamples, row.begin());
        viaFloat.push(row.data(), [&](const float* out) {
            // The row is read inside the callback, as the pointer is used no longer than that.
            // Rounding and clamping bring the float overshoot at edges to the range that bytes
            // have anyway.
            for (std::size_t i = 0; i < outSamples; ++i)
                expected.push_back(int(std::clamp(std::lround(out[i]), 0L, 255L)));
        });
        viaFixed.push(in,
                      [&](const uint8_t* out) { got.insert(got.end(), out, out + outSamples); });
    }
    // There is no closing call, so the last output row must have come out by the time the last
    // source row is pushed. Equal sizes also keep the comparison loop within both vectors.
    QCOMPARE(got.size(), outSamples * std::size_t(targetHeight));
    QCOMPARE(expected.size(), got.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - expected[i]));
    QVERIFY2(worst <= 1,
             qPrintable(QStringLiteral("differs from the float form by %1").arg(worst)));
}

void TestPictureScaler::bandsGiveTheWholePicture_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("subsampling");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("bandRows");
    const int ycbcr = int(Picture::Layout::ycbcr), rgb = int(Picture::Layout::interleaved),
              grey = int(Picture::Layout::grey);
    // The band heights range from 16 to 128 rows and mostly do not divide the 517 source rows, so
    // the last band is a short one.
    QTest::newRow("YCbCr 4:2:0, grid bands") << ycbcr << 420 << 8 << false << 128;
    QTest::newRow("YCbCr 4:2:0, small bands") << ycbcr << 420 << 8 << false << 16;
    QTest::newRow("YCbCr 4:2:2, 10 bits") << ycbcr << 422 << 10 << false << 64;
    QTest::newRow("YCbCr 4:4:4") << ycbcr << 444 << 8 << false << 96;
    QTest::newRow("RGB, 16 bits") << rgb << 444 << 16 << false << 64;
    QTest::newRow("RGBA") << rgb << 444 << 8 << true << 50;
    QTest::newRow("grey and alpha") << grey << 444 << 8 << true << 64;
}

void TestPictureScaler::bandsGiveTheWholePicture() {
    QFETCH(int, layout);
    QFETCH(int, subsampling);
    QFETCH(int, bits);
    QFETCH(bool, alpha);
    QFETCH(int, bandRows);
    const int width = 700, height = 517;
    // The largest sample at this depth: 255, 1023 or 65535.
    const unsigned max = (1u << bits) - 1;
    Picture p = makePicture(Picture::Layout(layout), width, height, bits, alpha, subsampling);
    for (int s = 0; s < 4; ++s)
        if (p.plane[s])
            fill(p, s, [&](int x, int y, int c) {
                // Stretches 0 to 255 over the full depth. The offsets give each plane and channel
                // its own content, so a swapped plane or channel would not compare equal.
                return unsigned(photoLike(x + 31 * s, y + 17 * c, 0) * max / 255);
            });
    // 517 * 301 / 700 = 222.3, so the target is 301 x 222. The odd width makes the halved chroma
    // planes round up to 151 columns.
    const PictureSize target = scaledSize(width, height, {ResizeMode::longestSide, 301});
    const Picture whole = scalePicture(p, target);
    // The source refers to p and takes its rows from there, so p has to live until the last band
    // is read.
    ScaledBands bands(std::make_unique<SlicedBands>(p, bandRows), target);
    QCOMPARE(bands.shape().width, target.width);
    QCOMPARE(bands.shape().height, target.height);
    // top counts the scaled luma rows received so far and is the place of the current band in the
    // whole picture.
    int top = 0, worst = 0, count = 0;
    Picture band;
    while (bands.next(band)) {
        ++count;
        QVERIFY(band.height <= ScaledBands::kBandRows);
        const bool half = layout == int(Picture::Layout::ycbcr) && subsampling == 420;
        for (int s = 0; s < 4; ++s) {
            if (!whole.plane[s])
                continue;
            // The band's chroma begins at half its luma row, which is exact as long as the bands
            // before it add up to an even number of rows.
            const int first = half && s > 0 ? top / 2 : top;
            QCOMPARE(band.planeWidth[s], whole.planeWidth[s]);
            for (int y = 0; y < band.planeHeight[s]; ++y)
                for (int x = 0; x < band.planeWidth[s]; ++x)
                    for (int c = 0; c < channelsOf(band, s); ++c)
                        worst = std::max(worst, std::abs(int(sampleAt(band, s, x, y, c)) -
                                                         int(sampleAt(whole, s, x, first + y, c))));
        }
        top += band.height;
    }
    // The bands must add up to the full height; the loop above would not notice rows missing at
    // the end.
    QCOMPARE(top, target.height);
    // A division rounded up: every band is full except perhaps the last. More, shorter bands would
    // also reach the right height but fail here.
    QCOMPARE(count, (target.height + ScaledBands::kBandRows - 1) / ScaledBands::kBandRows);
    QVERIFY2(worst <= 1, qPrintable(QStringLiteral("bands differ by %1").arg(worst)));
}

void TestPictureScaler::pictureBandsCoverEveryRow_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("subsampling");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("height");
    const int ycbcr = int(Picture::Layout::ycbcr), rgb = int(Picture::Layout::interleaved),
              grey = int(Picture::Layout::grey);
    // The heights are written in terms of kRows, so they stay edge cases if the band size changes:
    // here 7 rows are left after two full bands.
    QTest::newRow("4:2:0, odd height") << ycbcr << 420 << false << 2 * PictureBands::kRows + 7;
    QTest::newRow("4:2:0, whole bands") << ycbcr << 420 << false << 3 * PictureBands::kRows;
    QTest::newRow("4:2:2") << ycbcr << 422 << false << PictureBands::kRows + 1;
    QTest::newRow("RGB, one short band") << rgb << 444 << false << 5;
    // One row short of two full bands.
    QTest::newRow("grey and alpha") << grey << 444 << true << PictureBands::kRows * 2 - 1;
}

void TestPictureScaler::pictureBandsCoverEveryRow() {
    // The bands of a whole picture, laid end to end, are the picture: each plane's rows once,
    // in order, chroma of 4:2:0 under its luma rows.
    QFETCH(int, layout);
    QFETCH(int, subsampling);
    QFETCH(bool, alpha);
    QFETCH(int, height);
    // The pattern below changes by 1 per column and plane, 3 per row and 7 per channel. It wraps
    // at 251, a prime, so it does not repeat in step with band heights that are powers of two.
    Picture p = makePicture(Picture::Layout(layout), 37, height, 8, alpha, subsampling);
    for (int s = 0; s < 4; ++s)
        if (p.plane[s])
            fill(p, s,
                 [&](int x, int y, int c) { return unsigned((x + 3 * y + 7 * c + s) % 251); });
    PictureBands bands(p);
    QCOMPARE(bands.shape().height, height);
    // The shape describes the picture without giving access to pixels; those come through next().
    QVERIFY(!bands.shape().plane[0]);
    // rows counts, per plane, the rows seen so far; top does the same for the picture as a whole.
    int rows[4] = {}, top = 0;
    Picture band;
    while (bands.next(band)) {
        QVERIFY(band.height >= 1 && band.height <= PictureBands::kRows);
        for (int s = 0; s < 4; ++s) {
            // A plane the picture does not have must be unset in the bands too, as readers tell by
            // the pointer whether it exists.
            if (!p.plane[s]) {
                QVERIFY(!band.plane[s]);
                continue;
            }
            const bool half = layout == int(Picture::Layout::ycbcr) && s > 0 && subsampling == 420;
            // Checked before the rows are compared: each plane has to stand where this band
            // starts, so a gap or a repeat in chroma is found at the band that causes it.
            QCOMPARE(rows[s], half ? top / 2 : top);
            for (int y = 0; y < band.planeHeight[s]; ++y)
                for (int x = 0; x < band.planeWidth[s]; ++x)
                    for (int c = 0; c < channelsOf(band, s); ++c)
                        QCOMPARE(sampleAt(band, s, x, y, c), sampleAt(p, s, x, rows[s] + y, c));
            rows[s] += band.planeHeight[s];
        }
        top += band.height;
    }
    // Reaching the full height is not enough for 4:2:0 of odd height, so the loop below also
    // counts each plane's rows, the rounded-up last chroma row included.
    QCOMPARE(top, height);
    for (int s = 0; s < 4; ++s)
        QCOMPARE(rows[s], p.planeHeight[s]);
}

void TestPictureScaler::transparentColourDoesNotBleed_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("bits");
    QTest::newRow("RGBA 8 bits") << int(Picture::Layout::interleaved) << 8;
    QTest::newRow("RGBA 16 bits") << int(Picture::Layout::interleaved) << 16;
    QTest::newRow("grey and alpha") << int(Picture::Layout::grey) << 8;
}

void TestPictureScaler::transparentColourDoesNotBleed() {
    QFETCH(int, layout);
    QFETCH(int, bits);
    const unsigned max = (1u << bits) - 1;
    const bool rgb = layout == int(Picture::Layout::interleaved);
    // Left half opaque dark, right half fully transparent and bright (colour that must never
    // show): straight-alpha scaling would mix the bright colour into the edge pixels.
    Picture p = makePicture(Picture::Layout(layout), 200, 100, bits, true);
    auto opaque = [](int x) { return x < 100; };
    // The same picture in both forms: alpha as the fourth interleaved channel, or in its own plane
    // in slot 3.
    if (rgb)
        fill(p, 0, [&](int x, int, int c) {
            return c == 3 ? (opaque(x) ? max : 0u) : (opaque(x) ? max / 10 : max);
        });
    else {
        fill(p, 0, [&](int x, int, int) { return opaque(x) ? max / 10 : max; });
        fill(p, 3, [&](int x, int, int) { return opaque(x) ? max : 0u; });
    }
    // At factor 4 the edge at source column 100 falls at column 25 of the small picture, and the
    // kernel blends both sides into the pixels around it.
    const Picture small = scalePicture(p, {50, 25});
    bool sawEdge = false;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x) {
            const unsigned a = rgb ? sampleAt(small, 0, x, y, 3) : sampleAt(small, 3, x, y);
            // Pixels with alpha 0 show no colour, and fully opaque ones are not partly
            // transparent, so neither can tell whether colour has bled.
            if (a == 0 || a == max)
                continue;
            sawEdge = true;
            // The limit is the dark colour plus one percent of the range for rounding and
            // overshoot: 25 + 2 = 27 at 8 bits, where the hidden colour is 255.
            for (int c = 0; c < (rgb ? 3 : 1); ++c)
                QVERIFY2(sampleAt(small, 0, x, y, c) <= max / 10 + max / 100,
                         qPrintable(QStringLiteral("x %1: colour %2 at alpha %3")
                                        .arg(x)
                                        .arg(sampleAt(small, 0, x, y, c))
                                        .arg(a)));
        }
    QVERIFY(sawEdge); // the edge is soft, so the check above saw partly transparent pixels
}

void TestPictureScaler::deepSamplesKeepTheirDepth() {
    // A 10-bit ramp across 1024 samples: halved, each output is the mean of its two sources
    // (a straight line stays straight under a symmetric kernel), away from the edges.
    Picture p = makePicture(Picture::Layout::interleaved, 1024, 8, 10, false);
    // The ramp uses the full 10-bit range, 0 to 1023. The middle channel runs the other way, so
    // both directions are tested and a channel mix-up shows.
    fill(p, 0, [](int x, int, int c) { return unsigned(c == 1 ? 1023 - x : x); });
    const Picture small = scalePicture(p, {512, 4});
    QCOMPARE(small.bits, 10);
    // Eight columns are left out at either end, where repeated edge samples bend the line.
    // Doubling avoids halves: twice a whole sample is even and 4x + 1 is odd, so a difference of
    // exactly 1 allows the two nearest values, 16 or 17 for x = 8.
    for (int x = 8; x < 504; ++x) {
        // 2x + 0.5 and 1022.5 - 2x, rounded either way
        QVERIFY(std::abs(2 * int(sampleAt(small, 0, x, 2, 0)) - (4 * x + 1)) == 1);
        // For x = 8 the exact value is 1006.5 and the doubled one 2013, so 1006 and 1007 both
        // pass.
        QVERIFY(std::abs(2 * int(sampleAt(small, 0, x, 2, 1)) - (2045 - 4 * x)) == 1);
    }
}

void TestPictureScaler::gainMapFollowsThePicture() {
    // A map at a quarter of the picture's size stays at a quarter of the new size, its values
    // where they were.
    GainMap map;
    // 1008 x 756 is a quarter of 4032 x 3024 on each side. The left and right halves are flat,
    // with a different value in each channel.
    map.width = 1008;
    map.height = 756;
    map.channels = 3;
    map.samples.resize(std::size_t(map.width) * std::size_t(map.height) * 3);
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            for (int c = 0; c < 3; ++c)
                map.samples[std::size_t((y * map.width + x) * 3 + c)] =
                    uint8_t(x < map.width / 2 ? 40 + c : 200 - c);
    // Given the picture's size before and after, the map shrinks by the same factor: 1008 * 2048 /
    // 4032 = 512 and 756 * 1536 / 3024 = 384.
    scaleGainMap(map, {4032, 3024}, {2048, 1536});
    QCOMPARE(map.width, 512);
    QCOMPARE(map.height, 384);
    QCOMPARE(map.samples.size(), std::size_t(512 * 384 * 3));
    // Row 100, column 10, channel 2 lies in the left half, so 40 + 2. Column 500 in the next check
    // lies in the right half: 200 - 1 for channel 1. Both are far from the step at column 256, so
    // the filter must return the flat value exactly.
    QCOMPARE(int(map.samples[(100 * 512 + 10) * 3 + 2]), 42);
    QCOMPARE(int(map.samples[(100 * 512 + 500) * 3 + 1]), 199);
    // a picture that is not made smaller leaves the map as it is
    const std::vector<uint8_t> before = map.samples;
    // Equal sizes before and after mean no scaling, so the samples must come back byte for byte
    // rather than filtered once more.
    scaleGainMap(map, {2048, 1536}, {2048, 1536});
    QCOMPARE(map.width, 512);
    QVERIFY(map.samples == before);
}

// No GUI application is needed, as QImage reads files and pixels without one.
QTEST_GUILESS_MAIN(TestPictureScaler)
#include "tst_picture_scaler.moc"
