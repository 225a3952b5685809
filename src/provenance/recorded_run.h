// SPDX-License-Identifier: BSD-3-Clause
// The bare run with a manifest: the run in a child process, on the tool's own standard streams,
// and its line appended to the manifest once its files are closed.
#pragma once

#include <string>

namespace fluxcal::provenance {

// The status of a manifest that cannot be opened or written (the sysexits convention's I/O
// error): the run's own status is then in the message, as the manifest lost it.
inline constexpr int status_manifest_failed = 74;

// The line "fluxcal: cannot write the manifest 'm.jsonl': No space left on device".
std::string manifest_failure_text(const std::string& path, int error_number);

// Runs the bare run in the current directory, its bytes on the standard streams as they would
// be without a manifest, then appends its line (the directory as its absolute path). Returns
// the run's status; a run ended by a signal ends the tool by the same signal once the line is
// written. A manifest that cannot be opened is reported before anything runs.
int recorded_bare_run(const std::string& manifest_path);

}  // namespace fluxcal::provenance
