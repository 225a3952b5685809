// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/manifest_line.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "files/json_text.h"
#include "provenance/sha256.h"
#include "run/architecture.h"
#include "run/build_info.h"
#include "run/step_table.h"

namespace fluxcal::provenance {

namespace {

constexpr int signal_status_base = 128;

void add_key(std::string& json, std::string_view key) {
    if (json.size() > 1) json += ',';
    append_json_string(json, key);
    json += ':';
}

void add_text(std::string& json, std::string_view key, std::string_view value) {
    add_key(json, key);
    append_json_string(json, value);
}

void add_number(std::string& json, std::string_view key, std::int64_t value) {
    add_key(json, key);
    json += std::to_string(value);
}

void add_file(std::string& json, const std::string& name, bool output,
              const std::optional<FileDigest>& digest) {
    std::string entry = "{";
    add_text(entry, "name", name);
    add_text(entry, "role", output ? "output" : "input");
    if (digest) {
        add_number(entry, "size", digest->size);
        add_text(entry, "sha256", digest->sha256);
    } else {
        // Gone or unreadable after the run: the record says so rather than guess.
        add_key(entry, "size");
        entry += "null";
        add_key(entry, "sha256");
        entry += "null";
    }
    entry += '}';
    if (json.back() != '[') json += ',';
    json += entry;
}

// Each file once in each role: an input with the digest of its first close, which a later
// write of the same run cannot change; an output with its digest at the run's end.
void add_files(std::string& json, int directory, const RunRecord& record) {
    add_key(json, "files");
    json += '[';
    std::set<std::string> inputs;
    std::set<std::string> outputs;
    for (const FileNote& note : record.files) {
        if (note.wrote) {
            if (!outputs.insert(note.name).second) continue;
            add_file(json, note.name, true, digest_of_file(directory, note.name));
        } else {
            if (!inputs.insert(note.name).second) continue;
            const std::optional<FileDigest> digest =
                note.digested ? std::optional<FileDigest>(FileDigest{note.size, note.sha256})
                              : digest_of_file(directory, note.name);
            add_file(json, note.name, false, digest);
        }
    }
    json += ']';
}

}  // namespace

int run_status(int wait_status) {
    if (WIFSIGNALED(wait_status)) return signal_status_base + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

std::string manifest_line(const std::string& directory, int directory_descriptor, int status,
                          const RunRecord& record) {
    const BuildInfo build = build_info();
    std::string json = "{";
    add_text(json, "directory", directory);
    add_number(json, "status", status);
    if (status != 0 && record.statement != 0) {
        add_number(json, "statement", record.statement);
        add_text(json, "step", step_in_any_words(record.statement));
    }
    add_text(json, "version", build.version);
    add_text(json, "commit", commit_text(build));
    add_text(json, "extended", build.extended);
    add_text(json, "architecture", fluxcal::debian_architecture());
    add_text(json, "stdout_sha256", sha256_hex(record.standard_output));
    add_files(json, directory_descriptor, record);
    json += "}\n";
    return json;
}

int open_manifest(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

bool append_manifest_line(int manifest, const std::string& line) {
    ssize_t count;
    do {
        count = write(manifest, line.data(), line.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) return false;
    if (static_cast<std::size_t>(count) != line.size()) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

}  // namespace fluxcal::provenance
