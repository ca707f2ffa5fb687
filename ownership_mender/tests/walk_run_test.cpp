// The report of what the walk left behind, and the dry run, end to end: the exact lines (time
// and line numbers aside), the summary and the exit status, on trees where root is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_under_test.h"
#include "test_support/child_process.h"
#include "test_support/file_tree.h"
#include "test_support/log_lines.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::make_directory;
using test_support::make_file;
using test_support::make_link;
using test_support::ProgramRun;
using test_support::ScratchDirectory;
using test_support::StreamKind;

// A stream's log lines as the strict reader shows them (the time and the logging statement's
// line number left out); whatever breaks their form, or a line not written whole at once where
// the writes were kept apart, fails the test.
std::string lines_of(const std::string& text, const std::vector<std::string>& writes) {
    const test_support::LogLines lines = test_support::read_log_lines(text, writes);
    EXPECT_EQ(lines.faults, "") << text;
    return lines.shown;
}

std::string event(const std::string& level, const std::string& body) {
    return "TIME " + level + " main          [ownership_mender/src/bin/ownership_mender/" +
           "walk_run.cpp:N] event: " + body + "\n";
}

std::string failure(const char* event_name, const std::string& path, const char* call, int error) {
    return event("ERRO", std::string(event_name) + ", path: \"" + path + "\", call: \"" + call +
                             "\", errno: " + std::to_string(error) + ", error: \"" +
                             std::strerror(error) + "\"");
}

struct ReportCase {
    const char* what;
    // Builds the tree d and tells the lines the report must give before its summary; false
    // where this system cannot build it.
    std::function<bool(const std::string& d, ProgramRun& run, std::string& lines)> make;
    std::string summary;  // changed, unchanged, not listed
};

// The report cut short: its stream refuses a line (a closed pipe, a full device, a file at its
// size limit after the first line, first_line bytes; 0: none). The walk still makes every
// change, and standard error says where the report stopped, when it still can.
void expect_cut_short_reports_cost_nothing(const ReportCase& c, const ProgramRun& run,
                                           std::size_t first_line) {
    const std::string d = run.argv[1];
    const std::string file = d + "/../report";
    const std::string went_on = "; the walk went on to its end: changed: " + c.summary + "\n";
    struct CutShort {
        const char* what;
        StreamKind out;
        StreamKind err;
        const char* env;
        std::size_t file_limit;  // stdout is file, limited to this size
        std::string err_text;
    };
    const CutShort runs[] = {
        {"a closed pipe", StreamKind::broken_pipe, StreamKind::pipe, nullptr, 0,
         "after 0 lines: Broken pipe (os error 32)" + went_on},
        {"a full device", StreamKind::full_device, StreamKind::pipe, nullptr, 0,
         "after 0 lines: No space left on device (os error 28)" + went_on},
        {"standard error, a closed pipe", StreamKind::pipe, StreamKind::broken_pipe,
         "RUST_LOG_EVENTS_TO_STDERR=", 0, ""},
        {"a file full after a line", StreamKind::pipe, StreamKind::pipe, nullptr, first_line + 8,
         "after 1 line: File too large (os error 27)" + went_on},
    };
    for (const CutShort& cut : runs) {
        if ((cut.out == StreamKind::full_device && ::access("/dev/full", W_OK) != 0) ||
            (cut.file_limit != 0 && first_line == 0)) {
            continue;
        }
        ProgramRun reset = run;
        reset.argv[2] = "1234";
        std::erase(reset.env, "OWNERSHIP_MENDER_REPORT=1");
        EXPECT_EQ(program_under_test::run(reset).exit_status, 0);
        ASSERT_EQ(test_support::owner_of(d).uid, 1234u);

        ProgramRun cut_run = run;
        cut_run.env.emplace_back("OWNERSHIP_MENDER_REPORT=1");
        if (cut.env != nullptr) {
            cut_run.env.emplace_back(cut.env);
        }
        cut_run.stdout_kind = cut.out;
        cut_run.stderr_kind = cut.err;
        if (cut.file_limit != 0) {
            cut_run.before_exec = [&, before = run.before_exec] {
                if (before) {
                    before();
                }
                const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const rlimit limit{cut.file_limit, cut.file_limit};
                if (fd == -1 || ::dup2(fd, STDOUT_FILENO) == -1 || ::close(fd) != 0 ||
                    ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
                    ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    ::_exit(70);
                }
            };
        }
        const auto result = program_under_test::run(cut_run);
        const std::string prefix = "ownership_mender: the report was cut short ";
        EXPECT_EQ(result.err, cut.err_text.empty() ? "" : prefix + cut.err_text)
            << c.what << ", " << cut.what;
        EXPECT_EQ(result.exit_status, 3) << c.what << ", " << cut.what;
        EXPECT_EQ(test_support::owner_of(d).uid, 4321u) << c.what << ", " << cut.what;
    }
}

TEST(WalkRun, TheReportTellsWhatWasLeftBehindAndOffChangesNothing) {
    OWNERSHIP_MENDER_REQUIRE_ROOT();
    const ReportCase cases[] = {
        {"nothing refused",
         [](const std::string& d, ProgramRun&, std::string&) {
             make_directory(d + "/sub");
             make_file(d + "/sub/.hidden");
             return true;
         },
         "3, unchanged: 0, not_listed: 0"},
        {"an immutable file",
         [](const std::string& d, ProgramRun&, std::string& lines) {
             make_file(d + "/locked");
             lines = failure("entry_not_changed", d + "/locked", "chown", EPERM);
             return test_support::set_immutable(d + "/locked", true);
         },
         "1, unchanged: 1, not_listed: 0"},
        {"a read-only mount",
         [](const std::string& d, ProgramRun& run, std::string& lines) {
             const std::string source = d + "/../source";
             make_directory(source);
             make_file(source + "/file");
             make_directory(d + "/ro");
             // The same name beneath the mount point, hidden by the mount: the report's paths
             // name entries from the test's side of the mount as well.
             make_file(d + "/ro/file");
             run.before_exec = [=] {
                 if (!test_support::mount_read_only(source, d + "/ro")) {
                     ::_exit(77);
                 }
             };
             lines = failure("entry_not_changed", d + "/ro/file", "chown", EROFS) +
                     failure("entry_not_changed", d + "/ro", "chown", EROFS);
             const auto probe = test_support::run_function([&] { run.before_exec(); });
             return probe.exit_status == 0;
         },
         "1, unchanged: 2, not_listed: 0"},
        {"a dangling link",
         [](const std::string& d, ProgramRun&, std::string& lines) {
             make_link("missing", d + "/dangling");
             lines = failure("entry_not_changed", d + "/dangling", "chown", ENOENT);
             return true;
         },
         "1, unchanged: 1, not_listed: 0"},
        {"a loop of links",
         [](const std::string& d, ProgramRun&, std::string& lines) {
             make_link("self", d + "/self");
             lines = failure("entry_not_changed", d + "/self", "chown", ELOOP);
             return true;
         },
         "1, unchanged: 1, not_listed: 0"},
        // Descriptors 0 to 4: two listings open at a time, so the third level is not listed.
        // Not under the sanitizers: UndefinedBehaviorSanitizer checks the object of a virtual
        // call the first time it meets its type, with a pipe, and with no descriptor left for
        // one it reports a fault that is not there. The Release build's tests run this case.
        {"no descriptor left",
         [](const std::string& d, ProgramRun& run, std::string& lines) {
             test_support::make_chain(d + "/n", "n", 2);
             run.before_exec = [] {
                 for (int fd = 3; fd < 1024; ++fd) {
                     ::close(fd);  // whatever the test's own runner left open
                 }
                 const rlimit five{5, 5};
                 ::setrlimit(RLIMIT_NOFILE, &five);
             };
             lines = failure("directory_not_listed", d + "/n/n", "open", EMFILE);
#ifdef __SANITIZE_ADDRESS__
             return false;
#else
             return true;
#endif
         },
         "4, unchanged: 0, not_listed: 1"},
    };
    for (const auto& c : cases) {
        ScratchDirectory scratch;
        const std::string d = scratch / "d";
        make_directory(d);
        ProgramRun run = program_under_test::program({d, "4321"}, {"TZ=UTC"});
        std::string lines;
        const bool made = c.make(d, run, lines);
        if (made) {
            for (const char* off : {"", "OWNERSHIP_MENDER_REPORT=", "OWNERSHIP_MENDER_REPORT=0"}) {
                ProgramRun silent = run;
                if (*off != '\0') {
                    silent.env.emplace_back(off);
                }
                const auto result = program_under_test::run(silent);
                EXPECT_EQ(result.out + result.err, "") << c.what << off;
                EXPECT_EQ(result.exit_status, 0) << c.what << off;
            }
            run.env.emplace_back("OWNERSHIP_MENDER_REPORT=1");
            ProgramRun kept_apart = run;
            kept_apart.stdout_kind = StreamKind::packets;
            const auto result = program_under_test::run(kept_apart);
            EXPECT_EQ(lines_of(result.out, result.out_writes),
                      lines + event("INFO", "walk_finished, changed: " + c.summary))
                << c.what;
            EXPECT_EQ(result.err, "") << c.what;
            EXPECT_EQ(result.exit_status, lines.empty() ? 0 : 1) << c.what;
            // A dry run tells what it could not look at, and still ends with status 0.
            ProgramRun dry_run = run;
            dry_run.env.emplace_back("OWNERSHIP_MENDER_DRY_RUN=1");
            const auto dry = program_under_test::run(dry_run);
            EXPECT_NE(lines_of(dry.out, {}).find("event: dry_run_finished"), std::string::npos);
            EXPECT_EQ(dry.exit_status, 0) << c.what;
            expect_cut_short_reports_cost_nothing(c, run,
                                                  lines.empty() ? 0 : result.out.find('\n'));
        } else {
            std::cout << "[ SKIPPED  ] " << c.what << ": not possible here\n";
        }
        test_support::set_immutable(d + "/locked", false);
    }
}

TEST(WalkRun, ADryRunChangesNothingAndMarksWhatLiesOutside) {
    ScratchDirectory scratch;
    const std::string d = scratch / "d";
    make_directory(d);
    make_directory(scratch / "outside");
    // A name with a byte outside UTF-8, a quote, a line end, a backslash, a control character
    // and a letter outside ASCII, each in its own form.
    const std::string odd = "f\xff\"\n\\\x01\xc3\xa9";
    make_file(scratch / ("outside/" + odd));
    make_link("../outside", d + "/out");
    const auto before = test_support::owner_of(scratch / ("outside/" + odd));
    const auto would_change = [&](const std::string& path, const std::string& outside) {
        return "entry_would_change, path: \"" + d + path + "\", outside_through: " + outside;
    };
    const std::string out = "\"" + d + "/out\"";
    std::string expected =
        event("WARN", would_change("/out/f\\udcff\\\"\\n\\\\\\u0001\xc3\xa9", out));
    expected += event("WARN", would_change("/out", out));
    expected += event("INFO", would_change("", "null"));
    expected += event("INFO",
                      "dry_run_finished, would_change: 3, outside: 2, leaving_links: 1, "
                      "unchanged: 0, not_listed: 0, not_placed: 0");
    for (const char* report : {"OWNERSHIP_MENDER_REPORT=0", "OWNERSHIP_MENDER_REPORT=1"}) {
        ProgramRun dry_run = program_under_test::program(
            {d, "4321"}, {"OWNERSHIP_MENDER_DRY_RUN=1", report, "RUST_LOG_EVENTS_TO_STDERR="});
        // Standard error keeps nothing back: its lines are written piece by piece.
        const auto result = program_under_test::run(dry_run);
        EXPECT_EQ(lines_of(result.err, {}), expected) << report;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.exit_status, 0);
    }
    EXPECT_EQ(test_support::owner_of(scratch / ("outside/" + odd)), before);

    // Staying inside: the link out is told and not followed, in the dry run and in the real
    // run, which changes what lies in PATH alone and, a link not followed being what was asked,
    // ends with status 0. A file beside the link makes the counts differ from each other.
    make_file(d + "/inside");
    std::string dry_run_lines;
    std::string report_lines;
    for (const std::string& name : test_support::system_listing(d)) {
        if (name == "out") {
            dry_run_lines += event("WARN", "link_not_followed, path: " + out);
            report_lines += event("WARN", "link_not_followed, path: " + out);
        } else if (name == "inside") {
            dry_run_lines += event("INFO", would_change("/inside", "null"));
        }
    }
    dry_run_lines += event("INFO", would_change("", "null"));
    const struct {
        const char* mode;
        std::string lines;
    } confined[] = {
        {"OWNERSHIP_MENDER_DRY_RUN=1",
         dry_run_lines + event("INFO",
                               "dry_run_finished, would_change: 2, outside: 0, leaving_links: "
                               "0, unchanged: 0, not_listed: 0, not_placed: 0, not_followed: 1")},
        {"OWNERSHIP_MENDER_REPORT=1",
         report_lines + event("INFO",
                              "walk_finished, changed: 2, unchanged: 0, not_listed: 0, "
                              "not_placed: 0, not_followed: 1")},
    };
    for (const auto& run : confined) {
        if (std::string_view(run.mode) == "OWNERSHIP_MENDER_REPORT=1" && ::geteuid() != 0) {
            continue;
        }
        ProgramRun confined_run = program_under_test::program(
            {d, "4321"}, {run.mode, "OWNERSHIP_MENDER_STAY_INSIDE=yes", "TZ=UTC"});
        confined_run.stdout_kind = StreamKind::packets;
        const auto result = program_under_test::run(confined_run);
        EXPECT_EQ(lines_of(result.out, result.out_writes), run.lines) << run.mode;
        EXPECT_EQ(result.err, "") << run.mode;
        EXPECT_EQ(result.exit_status, 0) << run.mode;
        EXPECT_EQ(test_support::owner_of(scratch / ("outside/" + odd)), before) << run.mode;
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(test_support::owner_of(d).uid, 4321u);
    }
}

}  // namespace
