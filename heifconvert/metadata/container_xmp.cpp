// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata/container_xmp.h"

#include <cctype>
#include <initializer_list>
#include <string_view>

namespace heifconvert {

namespace {

// The closing '>' is left out because the opening tag may carry attributes. A match on such a text
// can therefore also be the start of a longer name, so the code that searches for it checks the
// character that follows.
constexpr std::string_view kDirectoryOpen = "<Container:Directory";
constexpr std::string_view kDirectoryClose = "</Container:Directory>";
constexpr std::string_view kDescription = "<rdf:Description";

struct Namespace {
    std::string_view prefix, uri;
};
// Prefixes are matched as literal text and not resolved through their URIs, so these spellings
// have to agree with those in directory() and attributes().
constexpr Namespace kNamespaces[] = {
    {"hdrgm", "http://ns.adobe.com/hdr-gain-map/1.0/"},
    {"Container", "http://ns.google.com/photos/1.0/container/"},
    {"Item", "http://ns.google.com/photos/1.0/container/item/"},
};

bool isSpace(char c) {
    // The cast matters for UTF-8 text: std::isspace is undefined for a negative char value.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where the tag that starts at `at` ends (its '>'), quoted attribute values skipped; npos when
// it does not.
std::size_t tagEnd(const std::string& xmp, std::size_t at) {
    // Holds the quote character that opened the current value, or 0 outside one. In <a b="x>y">
    // the '>' at index 7 is passed over and 10 is returned.
    char quote = 0;
    for (std::size_t i = at; i < xmp.size(); ++i) {
        const char c = xmp[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

// Erases [from, to) and the blank space just before it, so that no empty line stays.
void eraseWithSpace(std::string& xmp, std::size_t from, std::size_t to) {
    while (from > 0 && isSpace(xmp[from - 1]))
        --from;
    xmp.erase(from, to - from);
}

// The element that starts with `open` (a whole element or an empty one), each one.
void eraseElements(std::string& xmp, std::string_view open, std::string_view close) {
    std::size_t at = 0;
    while ((at = xmp.find(open, at)) != std::string::npos) {
        const std::size_t next = at + open.size();
        // Accepts the match if the name ends here: blank space, '>' or '/' must follow. At the
        // very end of the text the test is skipped and tagEnd then finds no end.
        if (next < xmp.size() && !isSpace(xmp[next]) && xmp[next] != '>' && xmp[next] != '/') {
            at = next; // a longer name
            continue;
        }
        const std::size_t end = tagEnd(xmp, at);
        // An unterminated tag or a missing closing tag ends the work and leaves the rest of the
        // packet as it is, rather than cutting by guess.
        if (end == std::string::npos)
            return;
        std::size_t to = end + 1;
        // A '/' just before the '>' marks an empty element, which ends with its own tag. Otherwise
        // the cut runs through the first closing tag after it.
        if (xmp[end - 1] != '/') {
            const std::size_t closing = xmp.find(close, end);
            if (closing == std::string::npos)
                return;
            to = closing + close.size();
        }
        eraseWithSpace(xmp, at, to);
    }
}

// Each attribute `name="..."` (or in single quotes) that stands after blank space.
void eraseAttributes(std::string& xmp, std::string_view name) {
    std::size_t at = 0;
    while ((at = xmp.find(name, at)) != std::string::npos) {
        std::size_t i = at + name.size();
        while (i < xmp.size() && isSpace(xmp[i]))
            ++i;
        // Blank space before and '=' after tell an attribute from an element of the same name,
        // where '<' or '</' stands before it, and from a longer attribute name.
        if (at == 0 || !isSpace(xmp[at - 1]) || i >= xmp.size() || xmp[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < xmp.size() && isSpace(xmp[i]))
            ++i;
        if (i >= xmp.size() || (xmp[i] != '"' && xmp[i] != '\''))
            return;
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside.
        const std::size_t close = xmp.find(xmp[i], i + 1);
        if (close == std::string::npos)
            return;
        eraseWithSpace(xmp, at, close + 1);
    }
}

// The primary item comes first and the gain map second, and the map's item alone carries a length:
// 51234 gives Item:Length="51234". The text uses the Container and Item prefixes without declaring
// them, so the enclosing description must get them from attributes().
std::string directory(std::size_t mapLength) {
    return "<Container:Directory><rdf:Seq>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" "
           "Item:Mime=\"image/jpeg\"/></rdf:li>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" "
           "Item:Mime=\"image/jpeg\" Item:Length=\"" +
           std::to_string(mapLength) + "\"/></rdf:li></rdf:Seq></Container:Directory>";
}

// The namespaces and the version, as attributes of the rdf:Description tag `tag`.
std::string attributes(std::string_view tag) {
    std::string out;
    for (const Namespace& ns : kNamespaces) {
        const std::string declaration = "xmlns:" + std::string(ns.prefix) + "=";
        // A declaration the tag already has is not added again, since XML forbids the same
        // attribute twice in one tag. An empty `tag` gets all three.
        if (tag.find(declaration) == std::string_view::npos)
            out += "\n    " + declaration + "\"" + std::string(ns.uri) + "\"";
    }
    // The version is added without a look at the tag, which is why withoutSourceContainer has to
    // run on the source's packet first.
    return out + "\n    hdrgm:Version=\"1.0\"";
}

} // namespace

std::string withoutSourceContainer(const std::string& xmp) {
    std::string out = xmp;
    // The version can stand in RDF as a child element or as an attribute, so both forms are taken
    // out. The xmlns declarations stay, and attributes() finds them there.
    eraseElements(out, kDirectoryOpen, kDirectoryClose);
    eraseElements(out, "<hdrgm:Version", "</hdrgm:Version>");
    eraseAttributes(out, "hdrgm:Version");
    return out;
}

std::string withGainMapDirectory(const std::string& xmp, std::size_t mapLength) {
    std::size_t at = xmp.find(kDescription);
    while (at != std::string::npos && at + kDescription.size() < xmp.size() &&
           !isSpace(xmp[at + kDescription.size()]) && xmp[at + kDescription.size()] != '>' &&
           xmp[at + kDescription.size()] != '/')
        at = xmp.find(kDescription, at + 1);
    // Stays npos when there is no description or its tag does not end; both cases get a new
    // description below.
    const std::size_t end = at == std::string::npos ? at : tagEnd(xmp, at);
    if (end == std::string::npos) {
        const std::string description = "<rdf:Description rdf:about=\"\"" + attributes({}) + ">" +
                                        directory(mapLength) + "</rdf:Description>";
        // A packet with properties elsewhere than a description of its own keeps them.
        const std::size_t rdfEnd = xmp.find("</rdf:RDF>");
        // The new description becomes the last child of the existing rdf:RDF, which must have the
        // rdf prefix in scope.
        if (rdfEnd != std::string::npos)
            return xmp.substr(0, rdfEnd) + description + xmp.substr(rdfEnd);
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n  " +
               description + "\n </rdf:RDF>\n</x:xmpmeta>";
    }
    // An empty tag has to be opened to hold the directory: its '/' is dropped here and a closing
    // tag is written after the directory.
    const bool empty = xmp[end - 1] == '/';
    const std::size_t attributesEnd = empty ? end - 1 : end;
    std::string out = xmp.substr(0, attributesEnd);
    out += attributes(std::string_view(xmp).substr(at, attributesEnd - at));
    out += ">" + directory(mapLength);
    if (empty)
        out += "</rdf:Description>";
    // Skips the source's own '>', already written above, and goes on with the description's former
    // content, so the directory becomes its first child.
    out += xmp.substr(end + 1);
    return out;
}

} // namespace heifconvert
