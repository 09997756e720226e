// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace heifconvert {

// An HEVC decoder for libheif on FFmpeg's libavcodec that, unlike libheif's own FFmpeg plugin,
// decodes every layout a camera writes (8 to 12 bits; 4:2:0, 4:2:2, 4:4:4 and monochrome,
// which alpha planes are) and keeps its decoding contexts warm between tiles and files.
// Registered with libheif once (initialising it); returns its id for
// heif_decoding_options::decoder_id, or nullptr when libavcodec has no HEVC decoder. It is never
// libheif's default choice: only callers that name it get it, and they fall back to the default
// when it fails. `reduced`: the decoder for a picture written at about half its size or less, which
// skips HEVC's in-loop filters (deblocking, SAO).
const char* hevcDecoderId(bool reduced = false);

// While one lives, the decoder spreads the pictures that this thread decodes over all cores
// where their streams allow (wavefronts, slices); otherwise it decodes on the calling thread
// alone, since the workers already fill the cores with one file each.
class HevcDecoderOnAllCores {
public:
    HevcDecoderOnAllCores();
    ~HevcDecoderOnAllCores();
    HevcDecoderOnAllCores(const HevcDecoderOnAllCores&) = delete;
    HevcDecoderOnAllCores& operator=(const HevcDecoderOnAllCores&) = delete;

private:
    bool outer_;
};

} // namespace heifconvert
