<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AvifOptionsDialog</name>
    <message>
        <source>AVIF Encoder Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVIF Quality (higher is better)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed (higher is faster)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AvifWriter</name>
    <message>
        <source>AVIF files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVIF - AVIF Encoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConversionListModel</name>
    <message>
        <source>The photo&apos;s picture cannot be decoded: the file is damaged or incomplete. File Properties tells more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConversionRun</name>
    <message>
        <source>Operation in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion already started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output folder does not exists! Please select another folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion list is empty. Please add files before start conversion.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select at least one file from conversion list.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion failed for: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion skipped for: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion canceled for: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be made: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 saved as %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConversionWorker</name>
    <message>
        <source>An unexpected error stopped the conversion of </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileAdder</name>
    <message>
        <source>Add Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileEntry</name>
    <message>
        <source>Processing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileSize</name>
    <message>
        <source>bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderScanThread</name>
    <message>
        <source>The folder scan stopped after an unexpected error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not add file: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FolderScanner</name>
    <message>
        <source>an unexpected error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpCommands</name>
    <message>
        <source>No web browser opened it. Install a web browser (for example Firefox) and the xdg-utils package, which hands pages to it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The folder %1 could not be opened: no file manager took it.

Install a file manager (for example Nautilus, Dolphin, Thunar or PCManFM) and the xdg-utils package, which hands folders to it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpTools</name>
    <message>
        <source>Unable to open help file </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Component not found<byte value="xd"/>
Please download and install it from our site.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageProperties</name>
    <message>
        <source>Image %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Has Alpha Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Has Depth Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Luma Bit Depth</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HDR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Common Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Date Taken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lens</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain map (Apple)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain map (ISO 21496-1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gain map (Samsung)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program reads no files of this kind.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is damaged or holds no picture that can be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot Be Read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reason</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Present</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ImageReader</name>
    <message>
        <source>AVIF Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HEIF Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Supported Formats</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JpegOptionsDialog</name>
    <message>
        <source>JPEG Encoder Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG Quality (higher is better)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep HDR (gain map)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progressive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher keeps more detail and makes larger files. 85 to 95 suits most photos; 100 makes files several times larger for little visible gain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Puts an HDR photo&apos;s gain map into the JPEG, so that HDR screens show it as it was taken; other programs show the ordinary picture.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>JpegWriter</name>
    <message>
        <source>JPG - JPEG Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JPEG files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Files...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add images  to the conversion list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add files from folder to the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove selected files from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear conversion list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert marked files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Help file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Thumbnails</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoder options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Settings window for selected encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the original directory structure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert files to the same folder as original file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation in progress. Please wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to convert: no file or folder was named.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to convert: no HEIF, HEIC or AVIF file was found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing to convert: none of the files could be added.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped before the conversion started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photos to share...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size, metadata and colours of the converted photos</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The choices of &quot;Photos to share...&quot; that differ from the defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photos to share: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Encoder options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OutputPlanner</name>
    <message>
        <source>Output file already exists</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output file already exists. Would you like to overwrite it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can change the default action in program settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply action to the all files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter new name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output file: %1
Source file: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PngOptionsDialog</name>
    <message>
        <source>PNG Encoder Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smaller files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compress harder: the same pixels in smaller files, written more slowly.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PngWriter</name>
    <message>
        <source>PNG - PNG Encoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProgressWindow</name>
    <message>
        <source>%1 of %2 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overall Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overall Progress 0%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion started at: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overall Progress (</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion finished at: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processed </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> file(s).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipped existing </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to convert </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overall Progress (100%)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 files converted, %3 skipped, %4 failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Conversion stopped at: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PropertiesModel</name>
    <message>
        <source>Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Values</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PropertiesWindow</name>
    <message>
        <source>File Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;&lt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&gt;&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture cannot be decoded: the file is damaged or incomplete.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RefusedFile</name>
    <message>
        <source>no such file or folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a HEIF, HEIC or AVIF file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder&apos;s name is not valid UTF-8, so its files cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the name is not valid UTF-8, so the file cannot be opened by name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The settings store %1 cannot be used (%2): the defaults are used, and it is not written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The stored value %1 of &quot;%2&quot; is out of range (%3 to %4): the default %5 is used.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Performance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the output folder when finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recursively traverse directories when adding files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for updates at startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thread Priority:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Idle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Higher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time Critical </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of worker threads:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If output files already exists:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overwrite it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip conversion for this file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask the user what to do</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rename it by adding a number to the file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version 1.00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web-site:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E-mail:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free software under the GNU GPL, version 3 or later.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShareOptionsDialog</name>
    <message>
        <source>Photos to Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The pictures keep their own size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Longest side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The longer side of each picture, as it is shown, is made at most this many pixels; the other side follows.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Percentage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Both sides of each picture are made this share of their size.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>At most megapixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each picture is made at most this many million pixels, its sides in proportion.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A picture smaller than this is left at its size: pictures are never made larger.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Metadata:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep everything</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every EXIF and XMP field goes with the photo, where it was taken included.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPS position and place names are removed; everything else is kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove everything except the colour profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No EXIF and no XMP (date, camera, location); the colour profile stays, as the picture needs it to look right.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colours:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the photo&apos;s colours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The photo&apos;s own colour space and profile (Display P3 on most phones) are kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Convert to sRGB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The colours are converted to sRGB, so that they look right in viewers and on sites that ignore colour profiles; an HDR photo is tone-mapped first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These choices apply to every output format.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> px</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> MP</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>This build of Lumaport has no update server, so it cannot check for a newer version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates come from where you got the program, for example your distribution&apos;s package manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is a new version </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> of this program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>available at </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to download it now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You already have the latest version </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not download file version information from: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WaitWindow</name>
    <message>
        <source>Scanning the folder...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebpOptionsDialog</name>
    <message>
        <source>WebP Encoder Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WebP Quality (higher is better)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lossless (larger files, every pixel kept)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebpWriter</name>
    <message>
        <source>WebP files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WEBP - WebP Encoder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
