// The strict reader of log lines. Its own UTF-8 and JSON checks, written apart from the
// program's, so that a fault there cannot hide one in the program.
#include "test_support/log_lines.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <string>

namespace test_support {
namespace {

// True only when all count bytes starting at from lie inside text and are ASCII digits, so a call
// with count 1 also answers "is there a digit here" safely past the end.
bool digits(std::string_view text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

// Length of the UTF-8 sequence at the start of bytes, 0 when it is not a valid one: no overlong
// form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view bytes) {
    // bytes must not be empty, since byte(0) is read at once; read_string only calls this at an
    // index inside its text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // low and high bound only the second byte: after E0 it must be at least A0 (no overlong form),
    // after ED at most 9F (no surrogate), after F0 at least 90, after F4 at most 8F (nothing above
    // U+10FFFF). For example, ED A0 80 would be U+D800 and fails because A0 > 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // C0 and C1 could start only overlong two-byte forms, F5 to FF would go above U+10FFFF,
        // and 80 to BF are continuation bytes, so none of them can lead.
        return 0;
    }
    // The size test comes first so that byte(1) and the loop below never read past the end.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Encodes c in one to four bytes, by range; for example, U+00E9 becomes C3 A9. Callers pass no
// surrogate and nothing above U+10FFFF.
void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Exactly four hex digits in either case, so "00E9" gives 0xE9; fewer than four left, or any other
// character, gives nothing.
std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        const std::size_t digit = std::string_view("0123456789abcdef").find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// Decodes the JSON string that starts at text[at] into out; returns where it ends, or npos.
std::size_t read_string(std::string_view text, std::size_t at, std::string& out) {
    if (at >= text.size() || text[at] != '"') {
        return std::string_view::npos;
    }
    // i moves past one UTF-8 sequence or one escape each turn; running out of text before the
    // closing quote ends at the npos below.
    for (std::size_t i = at + 1; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            return i + 1;
        }
        // JSON allows control characters only in escaped form.
        if (c < 0x20) {
            return std::string_view::npos;
        }
        if (c != '\\') {
            const std::size_t length = utf8_length(text.substr(i));
            if (length == 0) {
                return std::string_view::npos;
            }
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (i + 1 >= text.size()) {
            return std::string_view::npos;
        }
        const char escaped = text[i + 1];
        const std::size_t simple = std::string_view("\"\\/bfnrt").find(escaped);
        if (simple != std::string_view::npos) {
            // The two strings run in parallel, so 'n' at index 5 of the first picks the newline at
            // index 5 of the second.
            out += "\"\\/\b\f\n\r\t"[simple];
            i += 2;
            continue;
        }
        const std::optional<char32_t> unit = escaped == 'u' ? hex4(text, i + 2) : std::nullopt;
        if (!unit) {
            return std::string_view::npos;
        }
        i += 6;
        if (*unit >= 0xDC80 && *unit <= 0xDCFF) {
            out += static_cast<char>(*unit - 0xDC00);  // a byte outside UTF-8
        } else if (*unit >= 0xD800 && *unit <= 0xDBFF && text.substr(i, 2) == "\\u") {
            const std::optional<char32_t> low = hex4(text, i + 2);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                return std::string_view::npos;
            }
            append_code_point(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
            i += 6;
        } else if (*unit >= 0xD800 && *unit <= 0xDFFF) {
            return std::string_view::npos;
        } else {
            append_code_point(out, *unit);
        }
    }
    return std::string_view::npos;
}

// Where the JSON number, true, false or null at text[at] ends, or npos.
std::size_t read_scalar(std::string_view text, std::size_t at) {
    // The words match by prefix only; the caller checks that ", " or the line end follows.
    for (const std::string_view word : {"true", "false", "null"}) {
        if (text.substr(at, word.size()) == word) {
            return at + word.size();
        }
    }
    std::size_t i = at + (text.substr(at, 1) == "-" ? 1 : 0);
    const std::size_t integer = i;
    while (digits(text, i, 1)) {
        ++i;
    }
    // i == integer is tested first, so text[integer] is read only when a digit is there. This
    // rejects "-" with no digits and leading zeros such as "01", while "0" and "-0" pass.
    if (i == integer || (text[integer] == '0' && i > integer + 1)) {
        return std::string_view::npos;
    }
    // A fraction and an exponent each need at least one digit, so "1." and "1e+" fail.
    if (text.substr(i, 1) == ".") {
        const std::size_t fraction = ++i;
        while (digits(text, i, 1)) {
            ++i;
        }
        if (i == fraction) {
            return std::string_view::npos;
        }
    }
    if (text.substr(i, 1) == "e" || text.substr(i, 1) == "E") {
        i += text.substr(i + 1, 1) == "+" || text.substr(i + 1, 1) == "-" ? 2 : 1;
        const std::size_t exponent = i;
        while (digits(text, i, 1)) {
            ++i;
        }
        if (i == exponent) {
            return std::string_view::npos;
        }
    }
    return i;
}

// What breaks the form of one line (without its line end), or nothing; shown gets the line as
// tests compare it.
std::string check_line(std::string_view line, std::string& shown) {
    // The fixed columns are the time "HH:MM:SS.mmm" in 0 to 11, a space at 12, a level word at 13
    // to 16 and a space at 17.
    static constexpr std::string_view kLevels[] = {"CRIT", "ERRO", "WARN", "INFO", "DEBG", "TRCE"};
    if (!(digits(line, 0, 2) && line.substr(2, 1) == ":" && digits(line, 3, 2) &&
          line.substr(5, 1) == ":" && digits(line, 6, 2) && line.substr(8, 1) == "." &&
          digits(line, 9, 3) && line.substr(12, 1) == " ")) {
        return "no time of day";
    }
    bool level_known = false;
    for (const std::string_view level : kLevels) {
        level_known = level_known || line.substr(13, 5) == std::string(level) + " ";
    }
    // The search for " [" starts at 18, and a result at 31 or later leaves at least 13 characters
    // of thread column.
    const std::size_t location = line.find(" [", 18);
    if (!level_known || location == std::string_view::npos || location < 18 + 13) {
        return "no level word, or no thread column of 13 characters";
    }
    // The first colon and the first "] " after the bracket must hold a nonempty run of digits
    // between them: "[a.cpp:7] " passes, "[a.cpp:] " fails.
    const std::size_t colon = line.find(':', location);
    const std::size_t close = line.find("] ", location);
    if (colon == std::string_view::npos || close == std::string_view::npos || colon > close ||
        colon + 1 == close || !digits(line, colon + 1, close - colon - 1)) {
        return "no [file:line]";
    }
    // Time and line number are masked so that lines compare across runs: "12:00:00.000 INFO ...
    // [a.cpp:7] hi" is shown as "TIME INFO ... [a.cpp:N] hi".
    shown = "TIME";
    shown.append(line.substr(12, colon + 1 - 12)).append("N");
    shown.append(line.substr(close));
    // Pairs start at the first ", " after the "] ", so a message holding ", " is read as the start
    // of a pair.
    std::size_t at = line.find(", ", close);
    while (at != std::string_view::npos) {
        at += 2;
        const std::size_t key_end = line.find(": ", at);
        if (key_end == std::string_view::npos || key_end == at) {
            return "a pair without a key";
        }
        const std::string_view key = line.substr(at, key_end - at);
        for (const char c : key) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') {
                return "a key that is not a name: " + std::string(key);
            }
        }
        const std::size_t value = key_end + 2;
        std::string decoded;
        const bool is_string = line.substr(value, 1) == "\"";
        const std::size_t end =
            is_string ? read_string(line, value, decoded) : read_scalar(line, value);
        // A value must be one JSON text, followed either by the line end or by the ", " that opens
        // the next pair.
        if (end == std::string_view::npos || (end != line.size() && line.substr(end, 2) != ", ")) {
            return "the value of " + std::string(key) + " is not one JSON text";
        }
        // These keys hold null or a string naming an entry; lstat looks at a link itself, not its
        // target, and a name too long to look up is let through.
        if (key == "path" || key == "outside_through") {
            struct stat status {};
            if (!is_string && line.substr(value, end - value) != "null") {
                return "the value of " + std::string(key) + " is no path";
            }
            if (is_string && ::lstat(decoded.c_str(), &status) != 0 && errno != ENAMETOOLONG) {
                return "the value of " + std::string(key) + " names no entry: " + decoded;
            }
        }
        // Otherwise end points at ", ", which the loop's += 2 skips.
        at = end == line.size() ? std::string_view::npos : end;
    }
    return {};
}

}  // namespace

// The input must be exactly one JSON string: "\"a\" " fails because of the byte after the quote.
std::optional<std::string> decode_json_string(std::string_view json) {
    std::string decoded;
    if (read_string(json, 0, decoded) != json.size()) {
        return std::nullopt;
    }
    return decoded;
}

// Lines are numbered from 1. A line with a fault is shown as it stands, and a last piece with no
// '\n' is reported but not shown.
LogLines read_log_lines(std::string_view text, const std::vector<std::string>& writes) {
    LogLines lines;
    std::size_t start = 0;
    for (std::size_t number = 1; start < text.size(); ++number) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.faults += "line " + std::to_string(number) + ": no line end\n";
            break;
        }
        std::string shown;
        const std::string fault = check_line(text.substr(start, end - start), shown);
        if (!fault.empty()) {
            lines.faults += "line " + std::to_string(number) + ": " + fault + "\n";
            shown = text.substr(start, end - start);
        }
        lines.shown += shown + "\n";
        start = end + 1;
    }
    // A write passes when its first '\n' is its last byte: "a\n" passes, while "a\nb\n" and "a"
    // fail. Together, the writes must also make up the text exactly.
    if (!writes.empty()) {
        std::string written;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const std::string& write = writes[i];
            written += write;
            if (write.find('\n') != write.size() - 1) {
                lines.faults += "write " + std::to_string(i + 1) + " is not one whole line\n";
            }
        }
        if (written != text) {
            lines.faults += "the writes are not the text\n";
        }
    }
    return lines;
}

}  // namespace test_support
