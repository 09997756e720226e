// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata a user lets go with a photo: all of it (as read), all but where it was taken, or
// none beyond what the picture needs to look right (its colour profile).
#pragma once

#include "choices.h"
#include "picture.h"

namespace heifconvert {

// Applies `choice` to what travels with the pixels. Keep changes nothing; no location removes
// the EXIF GPS IFD (the rest of the block rewritten around it) and the XMP location properties
// (xmp_location.h); none removes EXIF and XMP and keeps the profile.
void applyMetadataChoice(Metadata& metadata, MetadataChoice choice);

// Whether EXIF or XMP say where the photo was taken.
bool hasLocation(const Metadata& metadata);

} // namespace heifconvert
