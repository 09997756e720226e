<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FileEntry</name>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
</context>
<context>
    <name>JpegWriter</name>
    <message>
        <source>JPEG files</source>
        <translation>JPEG-Dateien</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add photo</source>
        <translation>Foto hinzufügen</translation>
    </message>
</context>
</TS>
