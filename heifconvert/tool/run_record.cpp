// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_record.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace heifconvert {

namespace {

// The length of the UTF-8 sequence at `at` when it is a valid one, else 0.
std::size_t utf8Length(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    // The lead byte's top bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // stray continuation byte (0x80 to 0xbf) or a byte from 0xf8 up matches none and gives 0.
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xe  ? 3
                    : (c >> 3) == 0x1e ? 4
                                       : 0;
    if (n == 0 || at + n > s.size())
        return 0;
    // The length marks are masked off the lead byte, then each continuation byte adds six bits: C3
    // A9 gives 3, then 3 << 6 | 0x29 = 0xe9.
    unsigned long code = n == 1 ? c : n == 2 ? (c & 0x1fu) : n == 3 ? (c & 0x0fu) : (c & 0x07u);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3fu);
    }
    // Over-long forms, surrogates and values past Unicode are not UTF-8.
    static constexpr unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by length: C0 AF decodes to 0x2f in two bytes, below 0x80, so it is
    // refused.
    if (code < kLeast[n] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return 0;
    return n;
}

void appendJsonString(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8Length(s, i);
        char escaped[8];
        if (n == 0) {
            // Only bytes from 0x80 up get here, since an ASCII byte is always a valid sequence of
            // one. Stepping a single byte lets a valid sequence right after the bad byte still be
            // found.
            std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
            out += escaped;
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    out += '"';
}

const char* statusName(RunRecord::Status status) {
    switch (status) {
    case RunRecord::Status::converted:
        return "converted";
    case RunRecord::Status::skipped:
        return "skipped";
    case RunRecord::Status::failed:
        break;
    }
    // Failed leaves the switch by break, so that every path returns a name, even for a value
    // outside the enum.
    return "failed";
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed array is one byte longer than the size passed, so the name stays terminated even
    // if it is cut short. On failure the host is empty and the record still gets written.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

RunRecord::~RunRecord() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string> RunRecord::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return std::string(std::strerror(errno));
    host_ = hostName();
    return std::nullopt;
}

std::optional<std::string> RunRecord::add(const Entry& entry) {
    const std::string text = line(entry, host_);
    // O_APPEND puts each write at the end as one piece; a short write (a full disk) is an error.
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written == ssize_t(text.size()))
        return std::nullopt;
    // A short write sets no errno, so the reason is supplied here; only a result of -1 leaves one
    // to read.
    if (written >= 0)
        return std::string(std::strerror(ENOSPC));
    return std::string(std::strerror(errno));
}

std::string RunRecord::line(const Entry& entry, const std::string& host) {
    std::string out = "{\"input\":";
    appendJsonString(out, entry.input);
    out += ",\"outputs\":[";
    for (std::size_t i = 0; i < entry.outputs.size(); ++i) {
        if (i)
            out += ',';
        appendJsonString(out, entry.outputs[i]);
    }
    out += "],\"status\":\"";
    // The status goes in unescaped because statusName() returns only fixed plain words.
    out += statusName(entry.status);
    out += "\",\"reason\":";
    appendJsonString(out, entry.reason);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers,
                  ",\"bytes\":%llu,\"seconds\":%.3f,\"host\":", entry.bytes, entry.seconds);
    out += numbers;
    appendJsonString(out, host);
    // Line feeds inside strings were escaped, so this is the record's only line break.
    out += "}\n";
    return out;
}

} // namespace heifconvert
