// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/verify.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/report_output.h"
#include "files/run_place.h"
#include "files/run_start.h"
#include "provenance/manifest_line.h"
#include "provenance/manifest_reader.h"
#include "provenance/run_record.h"
#include "provenance/scratch_dir.h"
#include "run/correction_run.h"

namespace fluxcal::provenance {

namespace {

// What kept a line from being verified, in the order met.
class Findings {
  public:
    void add(std::string_view kind, const std::string& detail) {
        if (!text_.empty()) text_ += "; ";
        text_ += std::string(kind) + ": " + detail;
    }
    bool empty() const { return text_.empty(); }
    Verdict verdict() const { return empty() ? Verdict{true, "verified"} : Verdict{false, text_}; }

  private:
    std::string text_;
};

bool same_digest(const RecordedFile& file, const std::optional<FileDigest>& digest) {
    return digest && file.size && file.sha256 && digest->size == *file.size &&
           digest->sha256 == *file.sha256;
}

// The run of the recorded line, again, in the scratch directory: standard input and error on
// the null device, standard output and the record kept in files of its own.
struct Rerun {
    int status = -1;
    RunRecord record;
};

[[noreturn]] void become_rerun(const ScratchDir& scratch, int output, int record) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(output, 1) < 0 || dup2(null, 2) < 0) _exit(71);
    keep_record_in(record);
    // The run's names are taken in the scratch directory, through its handle.
    const RunPlaceScope place({.directory = scratch.descriptor()});
    start_run();
    run_correction();
}

std::optional<Rerun> run_again(const ScratchDir& scratch) {
    const int output = make_record_file();
    const int record = make_record_file();
    if (output < 0 || record < 0) return std::nullopt;
    const pid_t pid = fork();
    if (pid == 0) become_rerun(scratch, output, record);
    Rerun rerun;
    int wait_status = 0;
    while (pid > 0 && waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    auto notes = read_record(record);
    close(output);
    close(record);
    if (pid < 0 || !notes) return std::nullopt;
    rerun.status = run_status(wait_status);
    rerun.record = std::move(*notes);
    return rerun;
}

// Every recorded input, as it is now, copied to the scratch directory; each one that changed,
// went missing or cannot be copied is a finding.
void copy_inputs(const RecordedRun& run, int directory, ScratchDir& scratch, Findings& findings) {
    for (const RecordedFile& file : run.files) {
        if (file.output) continue;
        const auto digest = scratch.copy_in(directory, file.name);
        if (!digest && errno == ENOENT) {
            findings.add("missing", fluxcal::quoted(file.name));
        } else if (!digest) {
            findings.add("cannot verify", fluxcal::quoted(file.name) + ": " + std::strerror(errno));
        } else if (!same_digest(file, digest)) {
            findings.add("input changed", fluxcal::quoted(file.name));
        }
    }
}

// The outputs kept in the recorded directory, which must still be the recorded bytes.
void check_stored_outputs(const RecordedRun& run, int directory, Findings& findings) {
    for (const RecordedFile& file : run.files) {
        if (!file.output) continue;
        const auto digest = digest_of_file(directory, file.name);
        if (!digest && errno == ENOENT) {
            findings.add("missing", fluxcal::quoted(file.name));
        } else if (!same_digest(file, digest)) {
            findings.add("differs", fluxcal::quoted(file.name) + " (as stored)");
        }
    }
}

std::set<std::string> names_in(const std::vector<RecordedFile>& files, bool output) {
    std::set<std::string> names;
    for (const RecordedFile& file : files)
        if (file.output == output) names.insert(file.name);
    return names;
}

// The new run against the record: its status, its standard output, the files it read and
// wrote, and each output's bytes.
void compare_rerun(const RecordedRun& run, const ScratchDir& scratch, const Rerun& rerun,
                   Findings& findings) {
    if (rerun.status != run.status) {
        findings.add("differs", "status " + std::to_string(rerun.status) + ", recorded " +
                                    std::to_string(run.status));
    }
    if (sha256_hex(rerun.record.standard_output) != run.stdout_sha256)
        findings.add("differs", "standard output");
    std::set<std::string> read_again;
    std::set<std::string> written_again;
    for (const FileNote& note : rerun.record.files)
        (note.wrote ? written_again : read_again).insert(note.name);
    for (const std::string& name : read_again)
        if (!names_in(run.files, false).contains(name))
            findings.add("differs", fluxcal::quoted(name) + " read, not recorded");
    const std::set<std::string> recorded_outputs = names_in(run.files, true);
    for (const std::string& name : written_again)
        if (!recorded_outputs.contains(name))
            findings.add("differs", fluxcal::quoted(name) + " written, not recorded");
    for (const RecordedFile& file : run.files) {
        if (!file.output) continue;
        if (!written_again.contains(file.name)) {
            findings.add("differs", fluxcal::quoted(file.name) + " not written");
        } else if (!same_digest(file, digest_of_file(scratch.descriptor(), file.name))) {
            findings.add("differs", fluxcal::quoted(file.name) + " (made again)");
        }
    }
}

// Names that leave the directory cannot be made in a scratch directory, and the run there would
// read or write outside it: such a line is not run.
bool names_stay_inside(const RecordedRun& run, Findings& findings) {
    for (const RecordedFile& file : run.files) {
        if (!stays_inside(file.name))
            findings.add("cannot verify",
                         fluxcal::quoted(file.name) + " lies outside the directory");
    }
    return findings.empty();
}

Verdict verify_run(const RecordedRun& run) {
    Findings findings;
    const int directory = open(run.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        findings.add(errno == ENOENT ? "missing" : "cannot verify",
                     errno == ENOENT ? "the directory" : std::strerror(errno));
        return findings.verdict();
    }
    ScratchDir scratch;
    if (!names_stay_inside(run, findings) || !scratch.made()) {
        if (findings.empty()) findings.add("cannot verify", std::strerror(errno));
        close(directory);
        return findings.verdict();
    }
    copy_inputs(run, directory, scratch, findings);
    check_stored_outputs(run, directory, findings);
    close(directory);
    if (!findings.empty()) return findings.verdict();
    for (const RecordedFile& file : run.files)
        if (file.output) scratch.make_parents(file.name);
    const auto rerun = run_again(scratch);
    if (!rerun) {
        findings.add("cannot verify",
                     std::string("the run did not start: ") + std::strerror(errno));
    } else {
        compare_rerun(run, scratch, *rerun, findings);
    }
    return findings.verdict();
}

}  // namespace

Verdict verify_line(const std::string& line) {
    const auto run = read_manifest_line(line);
    if (!run) return {false, "not a manifest record"};
    return verify_run(*run);
}

namespace {

// A line's name in the verification's output: its directory, or its number for a line that
// names none.
std::string line_label(const std::string& line, std::size_t number) {
    const auto run = read_manifest_line(line);
    return run ? fluxcal::quoted(run->directory) : "line " + std::to_string(number);
}

// One line verified in a child process of its own, its verdict coming back through a pipe.
struct Pending {
    pid_t pid = -1;
    int verdict = -1;  // the pipe's read end
};

Pending start_verification(const std::string& line) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        const Verdict verdict = verify_line(line);
        const std::string text = (verdict.verified ? "1" : "0") + verdict.text;
        _exit(write_text(pipe_ends[1], text) ? 0 : 1);
    }
    close(pipe_ends[1]);
    if (pid < 0) {
        close(pipe_ends[0]);
        return {};
    }
    return {pid, pipe_ends[0]};
}

// The verdict of a started verification, once it has ended.
Verdict finish_verification(const Pending& pending) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pending.verdict, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(pending.verdict);
    int wait_status = 0;
    while (waitpid(pending.pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (text.empty() || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0)
        return {false, "cannot verify: the verification ended early"};
    return {text[0] == '1', text.substr(1)};
}

// The manifest's lines, blank ones left out; none when it cannot be opened or read (errno says
// why). Read through the descriptor, so that the tool carries no stream library for it.
std::optional<std::vector<std::string>> manifest_lines(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = read(file, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            close(file);
            errno = error;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(file);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

}  // namespace

int verify_manifest(const std::string& path, unsigned jobs) {
    const auto lines = manifest_lines(path);
    if (!lines) {
        (void)write_text(2, "fluxcal: cannot read the manifest " + fluxcal::quoted(path) + ": " +
                                std::strerror(errno) + "\n");
        return status_manifest_unreadable;
    }
    ReportOutput out;
    bool all_verified = true;
    std::vector<Pending> started(lines->size());
    std::size_t next_start = 0;
    const std::size_t window = jobs == 0 ? 1 : jobs;
    for (std::size_t k = 0; k < lines->size(); ++k) {
        // The next lines start while this one is waited for, at most `jobs` of them at once.
        while (next_start < lines->size() && next_start < k + window)
            started[next_start] = start_verification((*lines)[next_start]), ++next_start;
        const Verdict verdict = started[k].pid > 0
                                    ? finish_verification(started[k])
                                    : Verdict{false, "cannot verify: no process to verify in"};
        all_verified = all_verified && verdict.verified;
        out.write(line_label((*lines)[k], k + 1) + ": " + verdict.text + "\n");
    }
    return out.final_status(all_verified ? status_verified : status_not_verified);
}

}  // namespace fluxcal::provenance
