// A strict reader of the program's log lines, for the tests that compare them: besides the text
// to compare (the time and the logging statement's line number left out), it tells every way in
// which the lines break their form, so that a fault the expected text cannot show (a value that
// is not JSON, a path that does not name its entry, a line written in pieces) still fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct LogLines {
    // The lines, each "TIME LEVL thread [file:N] message[, key: value]...".
    std::string shown;
    // What breaks the form, one finding a line; empty when nothing does.
    std::string faults;
};

// Reads text, the bytes of one stream, as log lines "HH:MM:SS.mmm LEVL thread [file:line]
// message" followed by ", key: value" pairs. Every value must be one JSON scalar (a string of
// valid UTF-8 with JSON's escapes, a number, true, false or null); the value of a key named
// path or outside_through must be a string, and what it decodes to (with \udcXX as the byte XX,
// the form of bytes outside UTF-8) must name an entry of the file system. writes are the
// stream's writes in order where they were kept apart (StreamKind::packets; empty where they
// were not, as on a pipe): each must hold exactly one whole line, as standard output's do
// (standard error keeps nothing back and writes a line piece by piece).
LogLines read_log_lines(std::string_view text, const std::vector<std::string>& writes = {});

// The bytes a JSON string (quotes included) stands for, \udcXX decoding to the byte XX; nothing
// when it is not exactly one JSON string of valid UTF-8.
std::optional<std::string> decode_json_string(std::string_view json);

}  // namespace test_support
