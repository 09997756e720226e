// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels/srgb_conversion.h"

#include <lcms2.h>

#include <vector>

namespace heifconvert {

namespace {

// Converts interleaved RGB or RGBA rows to sRGB in place through an lcms2 transform.
// SrgbConversion::from builds the transform once from the ICC bytes and fixes the depth and
// channel count, so the pictures given to apply must match both. The profiles are needed only
// while the transform is made and close on every return, while the transform lives as long as its
// object.
struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

} // namespace

std::unique_ptr<SrgbConversion> SrgbConversion::from(const std::vector<uint8_t>& icc, int bits,
                                                     bool alpha) {
    if (icc.empty())
        return nullptr;
    const Profile source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData)
        return nullptr;
    const Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // destroys the object, whose destructor accepts a missing transform.
    std::unique_ptr<SrgbConversion> c(new SrgbConversion);
    c->bits_ = bits;
    c->alpha_ = alpha;
    // A profile with its own perceptual table says how its colours are best squeezed; a
    // matrix profile has none, and relative colorimetric with black-point compensation keeps
    // in-gamut colours exact and shadows open.
    c->perceptual_ = cmsIsCLUT(source.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT) != 0;
    const cmsUInt32Number intent =
        c->perceptual_ ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
    // The same format serves input and output, which lets apply write each row over itself.
    const cmsUInt32Number type =
        bits > 8 ? (alpha ? TYPE_RGBA_16 : TYPE_RGB_16) : (alpha ? TYPE_RGBA_8 : TYPE_RGB_8);
    // lcms2 converts only the colour channels; this flag has it carry alpha across.
    cmsUInt32Number flags = cmsFLAGS_COPY_ALPHA;
    if (!c->perceptual_)
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    c->transform_ = cmsCreateTransform(source.get(), type, srgb.get(), type, intent, flags);
    if (!c->transform_)
        return nullptr;
    return c;
}

SrgbConversion::~SrgbConversion() {
    if (transform_)
        cmsDeleteTransform(transform_);
}

void SrgbConversion::apply(Picture& picture) const {
    if (picture.layout != Picture::Layout::interleaved)
        return;
    const int channels = alpha_ ? 4 : 3;
    const std::size_t samples = std::size_t(picture.width) * std::size_t(channels);
    const bool deep = bits_ > 8;
    // Deep samples of fewer than 16 bits are stretched to lcms2's 16-bit range and back.
    const uint32_t max = (1u << bits_) - 1;
    // One row of scratch, reused for the whole picture. It stays empty for 8-bit and 16-bit
    // samples, which lcms2 takes directly, and its being empty selects that path below.
    std::vector<uint16_t> wide(deep && bits_ < 16 ? samples : 0);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.plane[0] + std::size_t(y) * std::size_t(picture.stride[0]);
        if (!wide.empty()) {
            auto* s = reinterpret_cast<uint16_t*>(row);
            for (std::size_t i = 0; i < samples; ++i)
                wide[i] = uint16_t((uint32_t(s[i]) * 65535u + max / 2) / max);
            cmsDoTransform(transform_, wide.data(), wide.data(), cmsUInt32Number(picture.width));
            // Rounds back to the original depth. A 10-bit alpha of 512 is stretched to 32800 and
            // returns as 512, so alpha survives the round trip.
            for (std::size_t i = 0; i < samples; ++i)
                s[i] = uint16_t((uint32_t(wide[i]) * max + 32767u) / 65535u);
        } else {
            cmsDoTransform(transform_, row, row, cmsUInt32Number(picture.width));
        }
    }
}

std::vector<uint8_t> srgbProfile() {
    const Profile srgb(cmsCreate_sRGBProfile());
    cmsUInt32Number size = 0;
    // With no buffer, lcms2 only reports the size needed; the second call fills the bytes. Failure
    // of either gives an empty vector.
    if (!srgb || !cmsSaveProfileToMem(srgb.get(), nullptr, &size) || size == 0)
        return {};
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size))
        return {};
    return bytes;
}

} // namespace heifconvert
