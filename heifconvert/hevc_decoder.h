#pragma once

namespace heifconvert {

// An HEVC decoder for libheif on FFmpeg's libavcodec that, unlike libheif's own FFmpeg plugin,
// decodes every layout a camera writes (8 to 12 bits; 4:2:0, 4:2:2, 4:4:4 and monochrome,
// which alpha planes are) and keeps its decoding contexts warm between tiles and files.
// Registered with libheif once (initialising it); returns its id for
// heif_decoding_options::decoder_id, or nullptr when libavcodec has no HEVC decoder. It is never
// libheif's default choice: only callers that name it get it, and they fall back to the default
// when it fails.
const char* hevcDecoderId();

} // namespace heifconvert
