# SPDX-License-Identifier: GPL-3.0-or-later
# Lumaport in the Nautilus menu of HEIF, HEIC and AVIF files and folders (python3-nautilus):
# "Convert to JPEG" and "Convert to PNG" beside the files, and the saved settings through
# /AUTOMATE, as the Dolphin and Nemo menus have them.
from gi.repository import GLib, GObject, Nautilus

PHOTO_TYPES = {"image/heic", "image/heif", "image/avif",
               "image/heic-sequence", "image/heif-sequence", "image/avif-sequence"}
COMMANDS = (
    ("jpg", "Convert to JPEG", ["lumaport-convert", "-r", "-f", "jpg", "--"]),
    ("png", "Convert to PNG", ["lumaport-convert", "-r", "-f", "png", "--"]),
    ("settings", "Convert with Lumaport's settings", ["lumaport", "/AUTOMATE"]),
)


class LumaportMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *args):
        # Nautilus 43 passes the files alone, older versions the window first.
        files = args[-1]
        if not files or not all(f.is_directory() or f.get_mime_type() in PHOTO_TYPES
                                 for f in files):
            return []
        paths = [f.get_location().get_path() for f in files]
        if None in paths:
            return []  # not a local file: the programs take paths
        items = []
        for key, label, command in COMMANDS:
            item = Nautilus.MenuItem(name="Lumaport::" + key, label=label)
            item.connect("activate", self.run, command + paths)
            items.append(item)
        return items

    def run(self, _item, argv):
        # Started without a shell and reaped by GLib.
        GLib.spawn_async(argv, flags=GLib.SpawnFlags.SEARCH_PATH)
