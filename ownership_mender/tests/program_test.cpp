// The built program end to end: exact bytes on both streams and the exit status for command
// lines, colour settings, broken and closed streams, and a real walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ownership_mender/command_line.h"
#include "program_under_test.h"
#include "test_support/child_process.h"
#include "test_support/file_tree.h"
#include "test_support/scratch_directory.h"

namespace {

using program_under_test::kHelp;
using program_under_test::kMoreInformation;
using program_under_test::kUsageLine;
using program_under_test::program;
using program_under_test::run;
using test_support::ChildResult;
using test_support::ProgramRun;
using test_support::ScratchDirectory;
using test_support::StreamKind;

// One run of the built program: its arguments, the exact standard error, the exit status and the
// exact standard output. Standard output defaults to empty, so refusal cases leave it out.
struct CommandLineCase {
    std::vector<std::string> arguments;  // "MISSING" stands for a path that does not exist
    std::string err;
    int status;
    std::string out{};
};

// Expected standard error for an unknown option, including the tip to put "--" before it.
std::string unexpected(const std::string& option) {
    return "error: unexpected argument '" + option + "' found\n\n  tip: to pass '" + option +
           "' as a value, use '-- " + option + "'\n\n" + kUsageLine + kMoreInformation;
}

// Expected standard error for a bad uid. Unlike the other refusals, it has no usage line.
std::string invalid_uid(const std::string& value, const std::string& reason) {
    return "error: invalid value '" + value + "' for '<UID>': " + reason + "\n" + kMoreInformation;
}

// The refusals exit with 2 and write nothing to standard output. Help exits with 0. The uid is
// checked before the path is touched, so the reserved 4294967295 is refused even though the path
// does not exist. Accepted command lines on that missing path exit with 0 and write nothing on
// either stream.
TEST(Program, CommandLines) {
    ScratchDirectory scratch;
    // Only named, never created, so every walk in these cases starts on a path that does not
    // exist.
    const std::string missing = scratch / "missing";
    const CommandLineCase cases[] = {
        {{},
         "error: the following required arguments were not provided:\n  <PATH>\n  <UID>\n\n" +
             kUsageLine + kMoreInformation,
         2},
        {{"/data"},
         "error: the following required arguments were not provided:\n  <UID>\n\n" + kUsageLine +
             kMoreInformation,
         2},
        {{"/data", "abc"}, invalid_uid("abc", "invalid digit found in string"), 2},
        {{"/data", ""}, invalid_uid("", "cannot parse integer from empty string"), 2},
        {{"/data", "4294967296"},
         invalid_uid("4294967296", "4294967296 is not in 0..=4294967295"),
         2},
        {{"MISSING", "4294967295"},
         invalid_uid("4294967295",
                     "4294967295 is reserved: the system reads it as \"leave the owner "
                     "unchanged\""),
         2},
        {{"/data", "18446744073709551616"},
         invalid_uid("18446744073709551616", "number too large to fit in target type"),
         2},
        {{"--", "/data", "-1"}, invalid_uid("-1", "-1 is not in 0..=4294967295"), 2},
        {{"--", "/data", "-99999999999999999999"},
         invalid_uid("-99999999999999999999", "number too small to fit in target type"),
         2},
        {{"/data", "-1"}, unexpected("-1"), 2},
        {{"--version"}, unexpected("--version"), 2},
        {{"-V"}, unexpected("-V"), 2},
        {{"-x", "7"}, unexpected("-x"), 2},
        {{"--force=yes", "a", "7"}, unexpected("--force"), 2},
        {{"a", "7", "c"},
         "error: unexpected argument 'c' found\n\n" + kUsageLine + kMoreInformation,
         2},
        {{"\xff", "7"},
         "error: invalid UTF-8 was detected in one or more arguments\n\n" + kUsageLine +
             kMoreInformation,
         2},
        // An overlong form: U+07FF in three bytes.
        {{"/data/\xE0\x9F\xBF", "7"},
         "error: invalid UTF-8 was detected in one or more arguments\n\n" + kUsageLine +
             kMoreInformation,
         2},
        {{"a", "7\xff"},
         "error: invalid UTF-8 was detected in one or more arguments\n\n" + kUsageLine +
             kMoreInformation,
         2},
        {{"-h"}, "", 0, kHelp},
        {{"--help"}, "", 0, kHelp},
        {{"a", "--help"}, "", 0, kHelp},
        {{"MISSING", "4294967294"}, "", 0},
        {{"MISSING", "+501"}, "", 0},
        {{"MISSING", "0"}, "", 0},
        {{"", "0"}, "", 0},
        {{"--", "-MISSING", "0"}, "", 0},
        {{"MISSING", "0", "--"}, "", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments) {
            // "-MISSING" becomes the missing path with a dash in front, which can only be passed
            // as a value after "--".
            arguments.push_back(argument == "MISSING"    ? missing
                                : argument == "-MISSING" ? "-" + missing
                                                         : argument);
        }
        const ChildResult result = run(program(arguments));
        // Failures are labelled by the first argument, or by "(none)" for an empty command line.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_EQ(result.out, c.out) << shown;
        EXPECT_EQ(result.exit_status, c.status) << shown;
    }
}

// Argument zero alone decides the name shown in the usage line.
TEST(Program, UsageNamesTheProgramAsInvoked) {
    for (const auto& [argument0, name] :
         std::vector<std::pair<std::string, std::string>>{{"/opt/bin/om", "om"},
                                                          {"/opt/bin/\xff", "ownership_mender"},
                                                          {"", "ownership_mender"}}) {
        ProgramRun help = program({"--help"});
        help.argv[0] = argument0;
        // "Usage: " is seven bytes, plus the name, plus one space. So for "om" the first ten bytes
        // must be "Usage: om ".
        EXPECT_EQ(run(help).out.substr(0, 8 + name.size()), "Usage: " + name + " ");
    }
    ProgramRun empty = program({});
    // With argv cleared, the program starts with no argument zero at all. It must still refuse
    // with status 2 and the fallback name.
    empty.argv.clear();
    const ChildResult result = run(empty);
    EXPECT_EQ(result.exit_status, 2);
    // find is used because the usage line follows the error line and a blank line.
    EXPECT_NE(result.err.find("\nUsage: ownership_mender <PATH> <UID>\n"), std::string::npos);
}

// Styled texts as a terminal receives them: every style is closed again with ESC[0m.
const std::string kStyledRefusal =
    "\x1b[1m\x1b[31merror:\x1b[0m invalid value '\x1b[33mabc\x1b[0m' for '\x1b[1m<UID>\x1b[0m': "
    "invalid digit found in string\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n";
// The help text as a terminal receives it, with the fallback name in bold.
const std::string kStyledHelp =
    "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mownership_mender\x1b[0m <PATH> <UID>\n\n"
    "\x1b[1m\x1b[4mArguments:\x1b[0m\n  <PATH>\n  <UID>\n\n\x1b[1m\x1b[4mOptions:\x1b[0m\n"
    "  \x1b[1m-h, --help\x1b[0m  Print help\n";

// Runs the Styling rules through the real environment. The refusal is written to standard error
// and help to standard output, so each stream's own kind decides whether its text is styled.
TEST(Program, ColourFollowsEnvironmentAndStream) {
    struct Case {
        std::vector<std::string> env;
        bool terminal;
        bool styled;
    };
    const Case cases[] = {
        {{}, false, false},
        {{}, true, false},
        {{"TERM=xterm-256color"}, true, true},
        {{"TERM=xterm-256color"}, false, false},
        {{"TERM=dumb"}, true, false},
        {{"TERM=dumb", "CI="}, true, true},
        {{"CLICOLOR=1"}, true, true},
        {{"CLICOLOR=0", "TERM=xterm"}, true, false},
        {{"CLICOLOR_FORCE=1"}, false, true},
        {{"CLICOLOR_FORCE="}, false, false},
        {{"NO_COLOR=1", "CLICOLOR_FORCE=1", "TERM=xterm"}, true, false},
        {{"NO_COLOR=", "TERM=xterm"}, true, true},
    };
    for (const auto& c : cases) {
        ProgramRun refusal = program({"/data", "abc"}, c.env);
        // The refusal's colour depends only on what standard error is connected to.
        refusal.stderr_kind = c.terminal ? StreamKind::terminal : StreamKind::pipe;
        ProgramRun help = program({"-h"}, c.env);
        // The help text's colour depends only on what standard output is connected to.
        help.stdout_kind = c.terminal ? StreamKind::terminal : StreamKind::pipe;
        const ChildResult refused = run(refusal);
        const ChildResult helped = run(help);
        const std::string shown = c.env.empty() ? "(empty)" : c.env.front();
        EXPECT_EQ(refused.err,
                  c.styled ? kStyledRefusal : invalid_uid("abc", "invalid digit found in string"))
            << shown;
        EXPECT_EQ(helped.out, c.styled ? kStyledHelp : kHelp) << shown;
        EXPECT_EQ(refused.exit_status, 2);
        EXPECT_EQ(helped.exit_status, 0);
    }
}

// A write into a pipe whose reader is gone must not change the exit status: 0 for help, 2 for a
// refusal.
TEST(Program, WriteErrorsAreIgnored) {
    ProgramRun help = program({"--help"});
    help.stdout_kind = StreamKind::broken_pipe;
    ProgramRun refusal = program({"-x"});
    refusal.stderr_kind = StreamKind::broken_pipe;
    EXPECT_EQ(run(help).exit_status, 0);
    EXPECT_EQ(run(refusal).exit_status, 2);
}

// With all three standard descriptors closed, the program still exits with the same statuses.
TEST(Program, ClosedStandardDescriptors) {
    for (const auto& [arguments, status] :
         std::vector<std::pair<std::vector<std::string>, int>>{{{"--help"}, 0}, {{"-x"}, 2}}) {
        ProgramRun closed = program(arguments);
        closed.stdin_kind = StreamKind::closed;
        closed.stdout_kind = StreamKind::closed;
        closed.stderr_kind = StreamKind::closed;
        EXPECT_EQ(run(closed).exit_status, status);
    }
}

// Builds d, d/sub and d/sub/file, plus a link inside sub that points back to sub itself. The walk
// must finish despite that loop and change the owner of every real entry.
TEST(Program, WalkIsSilentAndChangesTheTree) {
    // Without root, chown to another uid fails, so the test is skipped.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing owners needs root";
    }
    ScratchDirectory scratch;
    const std::string d = scratch / "d";
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d + "/sub").c_str(), 0755), 0);
    test_support::make_file(d + "/sub/file");
    ASSERT_EQ(::symlink(".", (d + "/sub/loop").c_str()), 0);
    // Each pass uses its own uid, so the second run's result cannot be mistaken for the first
    // run's. The pipe pass reads standard input from /dev/null, while the closed pass closes all
    // three descriptors.
    for (const StreamKind kind : {StreamKind::pipe, StreamKind::closed}) {
        ProgramRun walk = program({d, kind == StreamKind::pipe ? "4321" : "4322"});
        walk.stdin_kind = kind == StreamKind::pipe ? StreamKind::dev_null : kind;
        walk.stdout_kind = kind;
        walk.stderr_kind = kind;
        const ChildResult result = run(walk);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        const uid_t expected = kind == StreamKind::pipe ? 4321 : 4322;
        for (const auto& path : {d, d + "/sub", d + "/sub/file"}) {
            // The loop link itself is not checked, only the three real entries.
            EXPECT_EQ(test_support::owner_of(path).uid, expected) << path;
        }
    }
}

// Every switch of the environment against the same values: the switches that are on when set
// and not empty or "0" agree on each value, and the one that is on whenever it is set is on for
// every value. Each is seen by what it does: a line that only it brings, in its own place.
TEST(Program, EverySwitchReadsTheSameValuesAlike) {
    ScratchDirectory scratch;
    const std::string d = scratch / "d";
    test_support::make_directory(d);
    test_support::make_directory(scratch / "outside");
    // A link leading out of d, which gives OWNERSHIP_MENDER_STAY_INSIDE a link to refuse.
    test_support::make_link("../outside", d + "/out");
    // A switch, with the stream that standard output goes to, extra environment the run needs, and
    // a test that sees the switch's effect in the result.
    struct Switch {
        const char* variable;
        StreamKind out;
        bool on_when_empty_or_0;  // on whenever set, whatever the value
        std::vector<std::string> with;
        std::function<bool(const ChildResult&)> shows_on;
    };
    // Builds a test that looks for a fixed text in standard output.
    const auto out_has = [](const char* text) {
        return [=](const ChildResult& r) { return r.out.find(text) != std::string::npos; };
    };
    // Extra environment for the switches whose effect only shows in a dry run.
    const std::vector<std::string> dry_run = {"OWNERSHIP_MENDER_DRY_RUN=1"};
    const Switch switches[] = {
        {"OWNERSHIP_MENDER_REPORT", StreamKind::pipe, false, {}, out_has("event: walk_finished")},
        {"OWNERSHIP_MENDER_DRY_RUN",
         StreamKind::pipe,
         false,
         {},
         out_has("event: dry_run_finished")},
        {"OWNERSHIP_MENDER_STAY_INSIDE", StreamKind::pipe, false, dry_run,
         out_has("event: link_not_followed")},
        // A dry run that cannot write its lines stops with the fatal report.
        {"OWNERSHIP_MENDER_BACKTRACE", StreamKind::full_device, false, dry_run,
         [](const ChildResult& r) {
             // The fatal report counts only if it also carries a backtrace, which only this switch
             // brings.
             return r.exit_status == 101 && r.err.find("\nstack backtrace:\n") != std::string::npos;
         }},
        {"RUST_LOG_EVENTS_TO_STDERR", StreamKind::pipe, true, dry_run,
         [](const ChildResult& r) {
             // With this switch the event lines move to standard error, leaving standard output
             // empty.
             return r.out.empty() && r.err.find("event: dry_run_finished") != std::string::npos;
         }},
    };
    // Each value is paired with whether it turns on a switch that ignores empty values and "0".
    // Only exactly "0", empty, or unset count as off, so "00" and a single space are on.
    const std::pair<std::optional<std::string>, bool> values[] = {
        {"1", true},  {"yes", true}, {"true", true}, {" ", true},
        {"00", true}, {"0", false},  {"", false},    {std::nullopt, false},
    };
    for (const Switch& each : switches) {
        // Where /dev/full cannot be written, the write failure cannot be produced, so the switch
        // is skipped.
        if (each.out == StreamKind::full_device && ::access("/dev/full", W_OK) != 0) {
            continue;
        }
        for (const auto& [value, on] : values) {
            ProgramRun run_with = program({d, "4321"}, each.with);
            if (value) {
                // The variable is added only when it has a value, so the unset case leaves it out
                // of the environment entirely.
                run_with.env.push_back(std::string(each.variable) + "=" + *value);
            }
            run_with.stdout_kind = each.out;
            const ChildResult result = run(run_with);
            // The effect must show exactly when the variable is set and either its value is on or
            // the switch is on whenever set. For example, RUST_LOG_EVENTS_TO_STDERR="" shows,
            // while OWNERSHIP_MENDER_REPORT=0 does not.
            EXPECT_EQ(each.shows_on(result), value && (on || each.on_when_empty_or_0))
                << each.variable << "=" << value.value_or("(unset)") << ": " << result.out
                << result.err;
        }
    }
}

}  // namespace
