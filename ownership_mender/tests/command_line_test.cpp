// The command-line parser's decisions, the program name, the styling rules and the exact
// texts of help and refusals.
#include "ownership_mender/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace {

using namespace std::string_view_literals;
using ownership_mender::HelpRequest;
using ownership_mender::Matches;
using ownership_mender::ParseResult;
using ownership_mender::Refusal;
using ownership_mender::RefusalKind;

// Wraps parse_arguments so each case can pass a braced list. The list holds only the arguments
// after the program name, so every case starts with the path, an option or "--".
ParseResult parse(std::vector<std::string_view> arguments) {
    return ownership_mender::parse_arguments(arguments);
}

// One accepted command line, with the path and uid that the resulting Matches must hold.
struct AcceptCase {
    std::vector<std::string_view> arguments;
    std::string_view path;
    std::uint32_t uid;
};

// A single leading plus sign and any leading zeros are accepted. For example, "+0004294967294"
// gives 4294967294, the largest uid accepted. An empty path and a lone "-" are plain values. A
// "--" before the path makes "-x" the path. A "--" after the path, or after both values, is
// consumed and leaves the result unchanged. Path bytes that are valid UTF-8 pass through
// unchanged.
TEST(ParseArguments, Accepts) {
    const AcceptCase cases[] = {
        {{"/data", "501"}, "/data", 501},
        {{"/data", "+501"}, "/data", 501},
        {{"/data", "0"}, "/data", 0},
        {{"/data", "4294967294"}, "/data", 4294967294u},
        {{"/data", "+0004294967294"}, "/data", 4294967294u},
        {{"", "7"}, "", 7},
        {{"-", "7"}, "-", 7},
        {{"--", "-x", "7"}, "-x", 7},
        {{"a", "--", "7"}, "a", 7},
        {{"a", "7", "--"}, "a", 7},
        {{"caf\xC3\xA9", "7"}, "caf\xC3\xA9", 7},
    };
    for (const auto& c : cases) {
        const ParseResult result = parse(c.arguments);
        // The ASSERT stops the case before std::get, which would throw if the result were not
        // Matches. The first argument is streamed to name the failing case, but it is empty for
        // the case whose path is empty.
        ASSERT_TRUE(std::holds_alternative<Matches>(result)) << c.arguments[0];
        const auto& matches = std::get<Matches>(result);
        // The expected view is turned into a std::string so both sides compare by content.
        EXPECT_EQ(matches.path, std::string(c.path));
        EXPECT_EQ(matches.uid, c.uid);
    }
}

// Help wins only if it is reached before any fault. In "-hx" the short flags are read left to
// right, so h comes before x. Arguments after help, even the invalid 0xFF byte, are never judged.
// Compare the refusals of "-xh" and of {"a", "5", "c", "--help"}, where the fault is reached
// first.
TEST(ParseArguments, HelpWinsOnlyWhereItIsReached) {
    for (const auto& arguments :
         std::vector<std::vector<std::string_view>>{{"-h"},
                                                    {"--help"},
                                                    {"a", "--help"},
                                                    {"a", "5", "-h"},
                                                    {"-hx"},
                                                    {"--help", "x", "y", "z"},
                                                    {"-h", "\xFF"}}) {
        EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse(arguments))) << arguments[0];
    }
}

// kind says which refusal is expected. subject is the argument, or the part of it, that the
// refusal names. reason is the detail text, which is empty for kinds that carry none.
struct RefuseCase {
    std::vector<std::string_view> arguments;
    RefusalKind kind;
    std::string_view subject;
    std::string_view reason;
};

// A uid is parsed into a signed 64-bit value first and only then checked against 0..=4294967295.
// So 9223372036854775807, the signed 64-bit maximum, gets the range message, while one more gets
// "too large". The same split shows at the negative end. Negative uids can only be reached after
// "--", because otherwise "-1" and "-0" read as options. For an unknown option in a short cluster,
// only the dash and the first unknown letter are named ("-data" gives "-d"). "--force=yes" is
// named up to the "=", while "--help=yes" and "--=x" are named whole. "--hel" is not taken as a
// prefix of --help. A third positional argument, even a second "--", is an unexpected value.
// Invalid UTF-8 in either value gives invalid_utf8 with an empty subject.
TEST(ParseArguments, Refuses) {
    const RefuseCase cases[] = {
        {{"/data", "abc"}, RefusalKind::invalid_uid, "abc", "invalid digit found in string"},
        {{"/data", ""}, RefusalKind::invalid_uid, "", "cannot parse integer from empty string"},
        {{"/data", "+"}, RefusalKind::invalid_uid, "+", "invalid digit found in string"},
        {{"/data", "+-5"}, RefusalKind::invalid_uid, "+-5", "invalid digit found in string"},
        {{"/data", " 5"}, RefusalKind::invalid_uid, " 5", "invalid digit found in string"},
        {{"/data", "0x10"}, RefusalKind::invalid_uid, "0x10", "invalid digit found in string"},
        // The system reads (uid_t)-1 as "leave the owner unchanged".
        {{"/data", "4294967295"},
         RefusalKind::invalid_uid,
         "4294967295",
         "4294967295 is reserved: the system reads it as \"leave the owner unchanged\""},
        {{"/data", "+0004294967295"},
         RefusalKind::invalid_uid,
         "+0004294967295",
         "4294967295 is reserved: the system reads it as \"leave the owner unchanged\""},
        {{"/data", "4294967296"},
         RefusalKind::invalid_uid,
         "4294967296",
         "4294967296 is not in 0..=4294967295"},
        {{"/data", "+004294967296"},
         RefusalKind::invalid_uid,
         "+004294967296",
         "4294967296 is not in 0..=4294967295"},
        {{"/data", "9223372036854775807"},
         RefusalKind::invalid_uid,
         "9223372036854775807",
         "9223372036854775807 is not in 0..=4294967295"},
        {{"/data", "9223372036854775808"},
         RefusalKind::invalid_uid,
         "9223372036854775808",
         "number too large to fit in target type"},
        // Overflow is found at the digit where it happens, before a later bad digit.
        {{"/data", "99999999999999999999x"},
         RefusalKind::invalid_uid,
         "99999999999999999999x",
         "number too large to fit in target type"},
        {{"/data", "9x9999999999999999999"},
         RefusalKind::invalid_uid,
         "9x9999999999999999999",
         "invalid digit found in string"},
        {{"--", "/data", "-1"}, RefusalKind::invalid_uid, "-1", "-1 is not in 0..=4294967295"},
        {{"--", "/data", "-9223372036854775808"},
         RefusalKind::invalid_uid,
         "-9223372036854775808",
         "-9223372036854775808 is not in 0..=4294967295"},
        {{"--", "/data", "-9223372036854775809"},
         RefusalKind::invalid_uid,
         "-9223372036854775809",
         "number too small to fit in target type"},
        {{"--", "/data", "-"}, RefusalKind::invalid_uid, "-", "invalid digit found in string"},
        {{"/data", "-1"}, RefusalKind::unexpected_option, "-1", ""},
        {{"/data", "-0"}, RefusalKind::unexpected_option, "-0", ""},
        {{"--version"}, RefusalKind::unexpected_option, "--version", ""},
        {{"-V"}, RefusalKind::unexpected_option, "-V", ""},
        {{"-xh"}, RefusalKind::unexpected_option, "-x", ""},
        {{"-\xC3\xA9x"}, RefusalKind::unexpected_option, "-\xC3\xA9", ""},
        {{"-\xFF"
          "a"},
         RefusalKind::unexpected_option,
         "-\xEF\xBF\xBD"
         "a",
         ""},
        {{"--force=yes"}, RefusalKind::unexpected_option, "--force", ""},
        {{"--\xFF"}, RefusalKind::unexpected_option, "--\xEF\xBF\xBD", ""},
        {{"--help=yes"}, RefusalKind::unexpected_option, "--help=yes", ""},
        {{"--=x"}, RefusalKind::unexpected_option, "--=x", ""},
        {{"--hel"}, RefusalKind::unexpected_option, "--hel", ""},
        {{"-data", "5"}, RefusalKind::unexpected_option, "-d", ""},
        {{"a", "5", "c"}, RefusalKind::unexpected_value, "c", ""},
        {{"a", "5", "--", "--"}, RefusalKind::unexpected_value, "--", ""},
        {{"a", "5", "\xFF"}, RefusalKind::unexpected_value, "\xEF\xBF\xBD", ""},
        {{"a", "5", "c", "--help"}, RefusalKind::unexpected_value, "c", ""},
        {{"\xFF", "5"}, RefusalKind::invalid_utf8, "", ""},
        {{"a", "5\xFF"}, RefusalKind::invalid_utf8, "", ""},
        // The first fault decides, from left to right.
        {{"a", "abc", "--force"}, RefusalKind::invalid_uid, "abc", "invalid digit found in string"},
        {{"--force", "a", "abc"}, RefusalKind::unexpected_option, "--force", ""},
        {{"\xFF", "--force"}, RefusalKind::invalid_utf8, "", ""},
    };
    for (const auto& c : cases) {
        const ParseResult result = parse(c.arguments);
        // The ASSERT guards std::get as above. The last argument is streamed because it is usually
        // the one at fault.
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.arguments[0];
        const auto& refusal = std::get<Refusal>(result);
        EXPECT_EQ(refusal.kind, c.kind) << c.arguments.back();
        EXPECT_EQ(refusal.subject, c.subject) << c.arguments.back();
        EXPECT_EQ(refusal.reason, c.reason) << c.arguments.back();
    }
}

// std::get throws if any of these is not a Refusal. A lone "--" is consumed and leaves both values
// missing, so it is not refused as a value.
TEST(ParseArguments, MissingArgumentsOnlyWhenNothingElseIsWrong) {
    const auto none = std::get<Refusal>(parse({}));
    EXPECT_EQ(none.kind, RefusalKind::missing_arguments);
    EXPECT_TRUE(none.path_missing && none.uid_missing);
    const auto only_path = std::get<Refusal>(parse({"/data"}));
    EXPECT_FALSE(only_path.path_missing);
    EXPECT_TRUE(only_path.uid_missing);
    const auto after_dashes = std::get<Refusal>(parse({"--"}));
    EXPECT_TRUE(after_dashes.path_missing && after_dashes.uid_missing);
}

// take_args turns Matches, whose fields may be absent, into the arguments or a Refusal, checking
// the path before the uid. An absent path renders with the fixed name "ownership_mender" rather
// than the "om" passed in, with a capital "The" and no tip. For an absent uid, the field name goes
// into reason.
TEST(TakeArgs, RefusesAbsentValuesInOrder) {
    auto args = ownership_mender::take_args(Matches{"/data", 501});
    ASSERT_TRUE(args.ok());
    EXPECT_EQ(args.value().path, "/data");
    EXPECT_EQ(args.value().uid, 501u);

    const Refusal no_path = ownership_mender::take_args(Matches{}).error();
    EXPECT_EQ(ownership_mender::render_refusal(no_path, "om", false),
              "error: The following required argument was not provided: path\n\n"
              "Usage: ownership_mender <PATH> <UID>\n\n"
              "For more information, try '--help'.\n");
    const Refusal no_uid = ownership_mender::take_args(Matches{"/data", std::nullopt}).error();
    EXPECT_EQ(no_uid.reason, "uid");
}

// The name comes from the last component of argument zero. A trailing slash or a trailing "." is
// skipped, so "./bin/om/" and "bin/om/." both give "om". An empty or null argument, "/", ".",
// "..", or a last component that is not valid UTF-8 falls back to "ownership_mender".
TEST(ProgramName, LastValidComponentOfArgumentZero) {
    const std::pair<const char*, std::string_view> cases[] = {
        {"ownership_mender", "ownership_mender"},
        {"/usr/local/bin/om", "om"},
        {"./bin/om/", "om"},
        {"bin/om/.", "om"},
        {"om", "om"},
        {"", "ownership_mender"},
        {"/", "ownership_mender"},
        {".", "ownership_mender"},
        {"bin/..", "ownership_mender"},
        {"/bin/\xFF", "ownership_mender"},
        {"/bin/caf\xC3\xA9", "caf\xC3\xA9"},
        {nullptr, "ownership_mender"},
    };
    for (const auto& [argument0, name] : cases) {
        // A null pointer is shown as "(null)", because streaming a null char pointer is undefined.
        EXPECT_EQ(ownership_mender::program_name(argument0), name)
            << (argument0 == nullptr ? "(null)" : argument0);
    }
}

// The five ColourEnvironment fields are judged by position, as the cases show. A non-empty first
// field turns styling off over everything, while an empty one is ignored. A non-empty second field
// turns styling on even without a terminal and beats a third field of "0". Without a terminal,
// nothing else turns styling on. On a terminal, a third field of "0" turns it off, even with a
// fourth field of "xterm" and a fifth field set. A third field set to any other value, even empty,
// turns it on. So does a fifth field set even to empty, or a fourth field other than "dumb". With
// nothing set, a terminal alone gives no styling.
TEST(Styling, DecidedInOrder) {
    using ownership_mender::ColourEnvironment;
    struct Case {
        ColourEnvironment environment;
        bool terminal;
        bool styled;
    };
    // Named so each case reads field by field.
    const std::optional<std::string_view> unset;
    const Case cases[] = {
        {{}, false, false},
        {{}, true, false},
        {{unset, unset, unset, "xterm", unset}, true, true},
        {{unset, unset, unset, "xterm", unset}, false, false},
        {{unset, unset, unset, "dumb", unset}, true, false},
        {{unset, unset, "1", unset, unset}, true, true},
        {{unset, unset, "", unset, unset}, true, true},
        {{unset, unset, unset, unset, ""}, true, true},
        {{unset, unset, "0", "xterm", ""}, true, false},
        {{unset, "1", unset, unset, unset}, false, true},
        {{unset, "1", "0", unset, unset}, false, true},
        {{unset, "", unset, unset, unset}, false, false},
        {{"1", "1", unset, "xterm", unset}, true, false},
        {{"", "1", unset, unset, unset}, false, true},
        {{"", unset, unset, "xterm", unset}, true, true},
    };
    // The loop runs by index so a failure reports its case number.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ownership_mender::styling_allowed(cases[i].environment, cases[i].terminal),
                  cases[i].styled)
            << "case " << i;
    }
}

// Strips every escape of the form ESC [ digits-and-semicolons m. The unstyled text must equal the
// styled text with these removed.
std::string without_escapes(const std::string& text) {
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// Each styled text, byte for byte: the error word bold red, what was refused yellow, what to
// type instead green, literals bold, headers bold and underlined, every style closed again; and
// without styling, the same text with the escapes left out.
TEST(Texts, EachStyledFormExactly) {
    // The trailing space follows the closing escape, so it is never styled.
    const std::string error = "\x1b[1m\x1b[31merror:\x1b[0m ";
    const auto invalid = [](const std::string& text) { return "\x1b[33m" + text + "\x1b[0m"; };
    const auto valid = [](const std::string& text) { return "\x1b[32m" + text + "\x1b[0m"; };
    const auto literal = [](const std::string& text) { return "\x1b[1m" + text + "\x1b[0m"; };
    const auto header = [](const std::string& text) { return "\x1b[1m\x1b[4m" + text + "\x1b[0m"; };
    // The leading newline supplies the blank line between the message and the usage line.
    const std::string usage = "\n" + header("Usage:") + " " + literal("om") + " <PATH> <UID>\n";
    // This also begins with a newline, giving a blank line before the hint.
    const std::string more = "\nFor more information, try '" + literal("--help") + "'.\n";
    // Built by hand, in the shape take_args returns for an absent path, with the missing field's
    // name in reason.
    Refusal missing_match;
    missing_match.kind = RefusalKind::missing_match;
    missing_match.reason = "path";
    // Each refusal is paired with its exact styled text. An invalid uid gets no usage line. An
    // unexpected option gets a tip to put "--" before it, but an unexpected value gets none.
    // missing_match ignores the name passed in and always shows "ownership_mender".
    const std::pair<Refusal, std::string> refusals[] = {
        {std::get<Refusal>(parse({})),
         error + "the following required arguments were not provided:\n  " + valid("<PATH>") +
             "\n  " + valid("<UID>") + "\n" + usage + more},
        {std::get<Refusal>(parse({"a"})),
         error + "the following required arguments were not provided:\n  " + valid("<UID>") + "\n" +
             usage + more},
        {std::get<Refusal>(parse({"a", "x"})), error + "invalid value '" + invalid("x") +
                                                   "' for '" + literal("<UID>") +
                                                   "': invalid digit found in string\n" + more},
        {std::get<Refusal>(parse({"-1"})), error + "unexpected argument '" + invalid("-1") +
                                               "' found\n\n  " + valid("tip:") + " to pass '" +
                                               valid("-1") + "' as a value, use '" +
                                               valid("-- -1") + "'\n" + usage + more},
        {std::get<Refusal>(parse({"a", "5", "c"})),
         error + "unexpected argument '" + invalid("c") + "' found\n" + usage + more},
        {std::get<Refusal>(parse({"\xFF"})),
         error + "invalid UTF-8 was detected in one or more arguments\n" + usage + more},
        {missing_match, error + "The following required argument was not provided: path\n\n" +
                            header("Usage:") + " " + literal("ownership_mender") +
                            " <PATH> <UID>\n" + more},
    };
    for (const auto& [refusal, styled] : refusals) {
        EXPECT_EQ(ownership_mender::render_refusal(refusal, "om", true), styled);
        // Passing false must give the same bytes with only the escapes missing.
        EXPECT_EQ(ownership_mender::render_refusal(refusal, "om", false), without_escapes(styled));
    }
    // Only the headers and the literals are styled. The argument names and "Print help" stay
    // plain.
    const std::string help = header("Usage:") + " " + literal("om") + " <PATH> <UID>\n\n" +
                             header("Arguments:") + "\n  <PATH>\n  <UID>\n\n" + header("Options:") +
                             "\n  " + literal("-h, --help") + "  Print help\n";
    EXPECT_EQ(ownership_mender::render_help("om", true), help);
    EXPECT_EQ(ownership_mender::render_help("om", false), without_escapes(help));
}

}  // namespace
