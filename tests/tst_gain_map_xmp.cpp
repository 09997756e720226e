// SPDX-License-Identifier: GPL-3.0-or-later
// The XMP of a JPEG with a gain map: the primary's packet, the source's own merged with the
// version and the directory of the two images (and a source's directory taken out where no map
// is written), and the gain map's hdrgm values, one a property. The library's functions,
// compiled in: they are pure.
#include "metadata/container_xmp.h"
#include "metadata/gain_map_metadata.h"

#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

using namespace heifconvert;

// Declared before the packets below, which moc's tokenizer does not read as raw strings.
class TestGainMapXmp : public QObject {
    Q_OBJECT

private slots:
    void primaryListsBothImages_data();
    void primaryListsBothImages();
    void withoutAMapTheDirectoryGoes_data();
    void withoutAMapTheDirectoryGoes();
    void packetWithoutEitherStaysAsItWas();
    void mapXmpHasOneValueAProperty();
};

namespace {

constexpr auto kHdrgm = "http://ns.adobe.com/hdr-gain-map/1.0/";
constexpr auto kContainer = "http://ns.google.com/photos/1.0/container/";
constexpr auto kItem = "http://ns.google.com/photos/1.0/container/item/";

// A Samsung HEIC's own packet: version and a directory of its HEIC items.
const char kSamsung[] = R"(<x:xmpmeta
  xmlns:x="adobe:ns:meta/"
  x:xmptk="Adobe XMP Core 5.1.2">
  <rdf:RDF
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
    <rdf:Description
      xmlns:Container="http://ns.google.com/photos/1.0/container/"
      xmlns:Item="http://ns.google.com/photos/1.0/container/item/"
      xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/"
      hdrgm:Version="1.0">
      <Container:Directory>
        <rdf:Seq>
          <rdf:li
            rdf:parseType="Resource">
            <Container:Item
              Item:Semantic="Primary"
              Item:Mime="image/heic"/>
          </rdf:li>
          <rdf:li
            rdf:parseType="Resource">
            <Container:Item
              Item:Semantic="GainMap"
              Item:Mime="image/heic"
              Item:Length="0"/>
          </rdf:li>
        </rdf:Seq>
      </Container:Directory>
    </rdf:Description>
  </rdf:RDF>
</x:xmpmeta>)";

// A motion photo's: its directory lists a video the output does not carry.
const char kMotionPhoto[] =
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core Test.SNAPSHOT">
  <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
    <rdf:Description rdf:about=""
        xmlns:GCamera="http://ns.google.com/photos/1.0/camera/"
        xmlns:Container="http://ns.google.com/photos/1.0/container/"
        xmlns:Item="http://ns.google.com/photos/1.0/container/item/"
      GCamera:MotionPhoto="1"
      GCamera:MotionPhotoPresentationTimestampUs="3000000">
      <Container:Directory>
        <rdf:Seq>
          <rdf:li rdf:parseType="Resource">
            <Container:Item Item:Mime="image/heic" Item:Semantic="Primary" Item:Length="452276"/>
          </rdf:li>
          <rdf:li rdf:parseType="Resource">
            <Container:Item Item:Mime="video/mp4" Item:Semantic="MotionPhoto" Item:Length="3226668"/>
          </rdf:li>
        </rdf:Seq>
      </Container:Directory>
    </rdf:Description>
  </rdf:RDF>
</x:xmpmeta>)";

// An iPhone's: a description with no children, in a padded packet.
const char kEmptyDescription[] =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?> <x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 6.0.0"> <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"> <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmp:CreateDate="2023-02-21T14:33:08" xmp:CreatorTool="16.2" photoshop:DateCreated="2023-02-21T14:33:08"/> </rdf:RDF> </x:xmpmeta>                    <?xpacket end="w"?>)";

// Properties as elements, one of them holding a '>' in an attribute value.
const char kElements[] = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
   <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
      <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
            xmlns:m="http://ns.apple.com/semanticSegmentationMatte/1.0/" dc:format="a>b">
         <m:SemanticSegmentationMatteVersion>65536</m:SemanticSegmentationMatteVersion>
      </rdf:Description>
   </rdf:RDF>
</x:xmpmeta>)";

const char kNoDescription[] = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
 </rdf:RDF>
</x:xmpmeta>)";

struct Found {
    QString error;
    int versions = 0; // hdrgm:Version, attribute or element
    QString version;
    int directories = 0;
    QList<QXmlStreamAttributes> items; // Container:Item
};

// The packet read as namespace-aware XML (the xpacket instructions are processing
// instructions): a packet that declares a prefix twice on one element, uses one it never
// declared or is not well formed fails.
Found readPacket(const std::string& xmp) {
    Found f;
    QXmlStreamReader r(QByteArray::fromStdString(xmp));
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute& a : r.attributes())
            if (a.namespaceUri() == QLatin1String(kHdrgm) && a.name() == QLatin1String("Version")) {
                ++f.versions;
                f.version = a.value().toString();
            }
        if (r.namespaceUri() == QLatin1String(kHdrgm) && r.name() == QLatin1String("Version"))
            ++f.versions;
        if (r.namespaceUri() == QLatin1String(kContainer) && r.name() == QLatin1String("Directory"))
            ++f.directories;
        if (r.namespaceUri() == QLatin1String(kContainer) && r.name() == QLatin1String("Item"))
            f.items.append(r.attributes());
    }
    if (r.hasError())
        f.error = r.errorString();
    return f;
}

QString item(const QXmlStreamAttributes& a, const char* name) {
    return a.value(QLatin1String(kItem), QLatin1String(name)).toString();
}

} // namespace

void TestGainMapXmp::primaryListsBothImages_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("kept"); // the source's own properties, as written there
    QTest::newRow("no packet") << QByteArray() << QStringList();
    QTest::newRow("Samsung's directory and version")
        << QByteArray(kSamsung) << QStringList{R"(x:xmptk="Adobe XMP Core 5.1.2")"};
    QTest::newRow("motion photo") << QByteArray(kMotionPhoto)
                                  << QStringList{
                                         R"(GCamera:MotionPhoto="1")",
                                         R"(GCamera:MotionPhotoPresentationTimestampUs="3000000")"};
    QTest::newRow("empty description")
        << QByteArray(kEmptyDescription)
        << QStringList{R"(xmp:CreateDate="2023-02-21T14:33:08")",
                       R"(photoshop:DateCreated="2023-02-21T14:33:08")", R"(<?xpacket end="w"?>)"};
    QTest::newRow("elements") << QByteArray(kElements)
                              << QStringList{R"(dc:format="a>b")",
                                             "<m:SemanticSegmentationMatteVersion>65536<"};
    QTest::newRow("no description") << QByteArray(kNoDescription) << QStringList();
}

void TestGainMapXmp::primaryListsBothImages() {
    QFETCH(QByteArray, source);
    QFETCH(QStringList, kept);
    const std::string out =
        withGainMapDirectory(withoutSourceContainer(source.toStdString()), 48213);
    const Found f = readPacket(out);
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error + "\n" + QString::fromStdString(out)));
    QCOMPARE(f.versions, 1);
    QCOMPARE(f.version, QStringLiteral("1.0"));
    QCOMPARE(f.directories, 1);
    QCOMPARE(f.items.size(), 2);
    QCOMPARE(item(f.items[0], "Semantic"), QStringLiteral("Primary"));
    QCOMPARE(item(f.items[0], "Mime"), QStringLiteral("image/jpeg"));
    QVERIFY(item(f.items[0], "Length").isEmpty());
    QCOMPARE(item(f.items[1], "Semantic"), QStringLiteral("GainMap"));
    QCOMPARE(item(f.items[1], "Mime"), QStringLiteral("image/jpeg"));
    QCOMPARE(item(f.items[1], "Length"), QStringLiteral("48213"));
    for (const QString& property : kept)
        QVERIFY2(QString::fromStdString(out).contains(property), qPrintable(property));
}

void TestGainMapXmp::withoutAMapTheDirectoryGoes_data() {
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("Samsung's directory and version")
        << QByteArray(kSamsung) << QStringList{R"(x:xmptk="Adobe XMP Core 5.1.2")"};
    QTest::newRow("motion photo") << QByteArray(kMotionPhoto)
                                  << QStringList{
                                         R"(GCamera:MotionPhoto="1")",
                                         R"(GCamera:MotionPhotoPresentationTimestampUs="3000000")"};
    QTest::newRow("version as an element")
        << QByteArray(
               R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:hdrgm="http://ns.adobe.com/hdr-gain-map/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/heic"><hdrgm:Version>1.0</hdrgm:Version></rdf:Description></rdf:RDF></x:xmpmeta>)")
        << QStringList{R"(dc:format="image/heic")"};
}

void TestGainMapXmp::withoutAMapTheDirectoryGoes() {
    QFETCH(QByteArray, source);
    QFETCH(QStringList, kept);
    const std::string out = withoutSourceContainer(source.toStdString());
    const Found f = readPacket(out);
    QVERIFY2(f.error.isEmpty(), qPrintable(f.error + "\n" + QString::fromStdString(out)));
    QCOMPARE(f.versions, 0);
    QCOMPARE(f.directories, 0);
    QCOMPARE(f.items.size(), 0);
    for (const QString& property : kept)
        QVERIFY2(QString::fromStdString(out).contains(property), qPrintable(property));
}

void TestGainMapXmp::packetWithoutEitherStaysAsItWas() {
    for (const char* packet : {kEmptyDescription, kElements, kNoDescription, ""})
        QCOMPARE(withoutSourceContainer(packet), std::string(packet));
}

// libultrahdr's reader takes hdrgm values as attributes only: a three-channel map's packet has no
// sequence, and where its channels differ the first one's values stand for them.
void TestGainMapXmp::mapXmpHasOneValueAProperty() {
    GainMapMetadata m;
    m.multichannel = true;
    const double gamma[3] = {0.953784, 0.941095, 0.919422}; // the Seine photo's
    for (int c = 0; c < 3; ++c) {
        m.gainMapMin[c] = -0.25;
        m.gainMapMax[c] = 2.5;
        m.gamma[c] = gamma[c];
        m.offsetSdr[c] = 0.015625 * (c + 1);
    }
    m.alternateHeadroom = 2.5;
    const std::string xmp = hdrgmXmp(m);
    QVERIFY(xmp.find("rdf:Seq") == std::string::npos);
    QVERIFY(readPacket(xmp).error.isEmpty());
    const std::optional<GainMapMetadata> back = parseHdrgmXmp(xmp);
    QVERIFY(back);
    QCOMPARE(back->gainMapMin[2], -0.25);
    QCOMPARE(back->gainMapMax[1], 2.5);
    QCOMPARE(back->alternateHeadroom, 2.5);
    QCOMPARE(back->offsetSdr[2], 0.015625); // the first channel's, for all three
    QCOMPARE(back->gamma[1], 0.953784);
    QVERIFY(!back->multichannel); // one value a property
}

QTEST_GUILESS_MAIN(TestGainMapXmp)
#include "tst_gain_map_xmp.moc"
