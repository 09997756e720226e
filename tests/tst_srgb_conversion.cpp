// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures turned into sRGB: Display P3 patches land within a CIEDE2000 of 1 of lcms2's own
// transform in floating point (8 and 10 bits, alpha untouched), the perceptual mapping is taken
// only where a profile has a table for it, and what cannot be converted is left alone.
#include "pixels/srgb_conversion.h"

#include <lcms2.h>

#include <QtTest>

#include <array>

using namespace heifconvert;

namespace {

using Colour = std::array<double, 3>; // 0..1

// Takes over the profile: it is closed here, so a caller must not use or close the handle
// afterwards. The first save, without a buffer, only reports the size; the second fills a vector
// of exactly that size.
std::vector<uint8_t> saved(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Display P3: the P3 primaries, D65 white and the sRGB curve, as phones tag their photos.
std::vector<uint8_t> displayP3() {
    // Order of lcms2's parametric type 4: g, a, b, c, d. From d upwards the curve is (a*x + b)^g,
    // below it c*x. At x = 0.04045 both give about 0.00313, so the two parts meet.
    const cmsFloat64Number curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* t = cmsBuildParametricToneCurve(nullptr, 4, curve);
    // One curve stands for all three channels, so it is freed once. The profile keeps copies,
    // which is why the curve may go before the profile is saved.
    cmsToneCurve* curves[3] = {t, t, t};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(t);
    return saved(p);
}

// Full primaries, a grey and white, a near-black and some mixed colours. The values are samples in
// the source profile's own encoding, not in sRGB.
const Colour kPatches[] = {{1, 0, 0},       {0, 1, 0},       {0, 0, 1},          {0.8, 0.6, 0.5},
                           {0.2, 0.5, 0.3}, {0.5, 0.5, 0.5}, {0.02, 0.02, 0.03}, {1, 1, 1},
                           {0.9, 0.8, 0.1}, {0.3, 0.1, 0.6}};

// The patches through lcms2 in doubles from `profile` to sRGB, relative colorimetric with
// black-point compensation, then to Lab.
cmsCIELab referenceLab(const std::vector<uint8_t>& profile, const Colour& c) {
    cmsHPROFILE src = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toSrgb =
        cmsCreateTransform(src, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    double rgb[3];
    cmsDoTransform(toSrgb, c.data(), rgb, 1);
    // A transform in doubles is not bounded to 0..1: P3's pure red comes out in sRGB with red
    // above 1 and green and blue below 0. A picture of integer samples cannot hold that, so the
    // reference is clipped too before it is compared.
    for (double& v : rgb)
        v = std::clamp(v, 0.0, 1.0);
    cmsCIELab out{};
    cmsDoTransform(toLab, rgb, &out, 1);
    cmsDeleteTransform(toSrgb);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(src);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return out;
}

// The same sRGB to Lab step as the second half of referenceLab, so a difference between the two
// results comes from the conversion to sRGB and from rounding, not from the way Lab was reached.
cmsCIELab srgbLab(const double rgb[3]) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCIELab out{};
    cmsDoTransform(toLab, rgb, &out, 1);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return out;
}

// One row of the patches as an interleaved picture owning its samples.
struct PatchRow {
    // Points into `bytes`, which must therefore neither be resized after construction nor be
    // replaced. A copied row would still point at the first row's samples; build a second row
    // instead.
    Picture picture;
    std::vector<uint8_t> bytes;
    PatchRow(int bits, bool alpha) {
        const int channels = alpha ? 4 : 3, n = int(std::size(kPatches));
        // Above 8 bits each sample takes a whole uint16_t: ten patches of three channels at 10
        // bits make 10 * 3 * 2 = 60 bytes.
        const std::size_t sample = bits > 8 ? 2 : 1;
        bytes.resize(std::size_t(n * channels) * sample);
        // The largest sample value: 255 at 8 bits, 1023 at 10, 65535 at 16. Samples sit in the low
        // bits of their word, not shifted up to fill it.
        const double max = (1u << bits) - 1;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                // Alpha differs from patch to patch, from 0.25 for the first to 0.70 for the
                // tenth, so values moved to another pixel or overwritten with a constant would
                // show.
                const double v = c < 3 ? kPatches[i][std::size_t(c)] : 0.25 + 0.05 * i;
                // Rounded, not cut off: 0.6 at 10 bits is 613.8 and is stored as 614.
                const auto s = unsigned(std::lround(v * max));
                if (bits > 8)
                    reinterpret_cast<uint16_t*>(bytes.data())[i * channels + c] = uint16_t(s);
                else
                    bytes[std::size_t(i * channels + c)] = uint8_t(s);
            }
        picture.layout = Picture::Layout::interleaved;
        picture.width = n;
        picture.height = 1;
        picture.bits = bits;
        picture.alpha = alpha;
        picture.plane[0] = bytes.data();
        // The stride counts bytes, not samples. With a single row it is the whole buffer, for
        // example 40 for ten 8-bit patches with alpha.
        picture.stride[0] = int(bytes.size());
    }
    // Sample `c` of patch `i`, brought back to 0..1 so that all depths compare alike. Channel 3
    // may only be asked for in a row with alpha; without it the index would land on the next
    // pixel.
    double at(int i, int c) const {
        const int channels = picture.alpha ? 4 : 3;
        const double max = (1u << picture.bits) - 1;
        return (picture.bits > 8 ? reinterpret_cast<const uint16_t*>(bytes.data())[i * channels + c]
                                 : bytes[std::size_t(i * channels + c)]) /
               max;
    }
};

} // namespace

class TestSrgbConversion : public QObject {
    Q_OBJECT

private slots:
    void displayP3WithinOneDeltaE_data();
    void displayP3WithinOneDeltaE();
    void nothingToConvert_data();
    void nothingToConvert();
    void compactProfile();
};

// One-byte and two-byte samples are each tried with and without alpha, as both change where a
// sample lies.
void TestSrgbConversion::displayP3WithinOneDeltaE_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("8 bits") << 8 << false;
    QTest::newRow("8 bits, alpha") << 8 << true;
    QTest::newRow("10 bits") << 10 << false;
    QTest::newRow("16 bits, alpha") << 16 << true;
}

void TestSrgbConversion::displayP3WithinOneDeltaE() {
    QFETCH(int, bits);
    QFETCH(bool, alpha);
    const std::vector<uint8_t> p3 = displayP3();
    // The conversion is made for one depth and one alpha setting, so both must match the row it is
    // applied to.
    const std::unique_ptr<SrgbConversion> conversion = SrgbConversion::from(p3, bits, alpha);
    QVERIFY(conversion);
    QVERIFY(!conversion->perceptual()); // a matrix profile has no perceptual table
    PatchRow row(bits, alpha);
    // Built from the same patches and never converted: it holds the rounded samples as they were,
    // against which change and alpha are judged.
    const PatchRow before(bits, alpha);
    conversion->apply(row.picture);
    bool changed = false;
    for (int i = 0; i < row.picture.width; ++i) {
        const double rgb[3] = {row.at(i, 0), row.at(i, 1), row.at(i, 2)};
        changed = changed || rgb[0] != before.at(i, 0);
        // The reference starts from the exact patch values, ours from the rounded samples, so the
        // limit of 1 also has to cover the rounding to the row's depth.
        const cmsCIELab ours = srgbLab(rgb), theirs = referenceLab(p3, kPatches[i]);
        const double de = cmsCIE2000DeltaE(&ours, &theirs, 1, 1, 1);
        QVERIFY2(de <= 1.0, qPrintable(QStringLiteral("patch %1: dE2000 %2").arg(i).arg(de)));
        // QCOMPARE lets doubles differ by a tiny relative amount, far less than one step of
        // 1/65535, so alpha has to come back as the same sample.
        if (alpha)
            QCOMPARE(row.at(i, 3), before.at(i, 3));
    }
    // P3's pure red lies outside sRGB: it must have moved (the conversion did something)
    QVERIFY(changed);
}

void TestSrgbConversion::nothingToConvert_data() {
    QTest::addColumn<QByteArray>("profile");
    QTest::newRow("no profile") << QByteArray();
    // These 41 bytes are fewer than the 128 of an ICC header.
    QTest::newRow("not a profile") << QByteArray("this is no ICC profile at all, just words");
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // A valid profile, but of one channel: it shows that being readable is not enough for a
    // conversion of RGB pictures.
    const std::vector<uint8_t> grey = saved(cmsCreateGrayProfile(&white, gamma));
    cmsFreeToneCurve(gamma);
    // The size is given because a profile contains zero bytes. The byte array copies the data, so
    // the row outlives `grey`.
    QTest::newRow("a grey profile")
        << QByteArray(reinterpret_cast<const char*>(grey.data()), qsizetype(grey.size()));
}

void TestSrgbConversion::nothingToConvert() {
    QFETCH(QByteArray, profile);
    const std::vector<uint8_t> bytes(profile.begin(), profile.end());
    // `from` answers with a null pointer in each of these cases, and a caller has to test for it
    // before applying anything.
    QVERIFY(!SrgbConversion::from(bytes, 8, false));
}

void TestSrgbConversion::compactProfile() {
    const std::vector<uint8_t> profile = srgbProfile();
    // 128 bytes is the ICC header alone, so a longer profile has at least something after it.
    QVERIFY(profile.size() > 128);
    QVERIFY(profile.size() < 4096); // no table: a few hundred bytes of matrix and curve
    cmsHPROFILE p = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    // A failed QVERIFY leaves the slot, so the calls below never see a null handle.
    QVERIFY(p);
    QCOMPARE(cmsGetColorSpace(p), cmsSigRgbData);
    cmsCloseProfile(p);
}

QTEST_GUILESS_MAIN(TestSrgbConversion)
#include "tst_srgb_conversion.moc"
