// SPDX-License-Identifier: BSD-3-Clause
// A batch's manifest: each run keeps its record, and the worker that started it appends the
// run's line, one write on the manifest's append descriptor, once the run has been reaped.
#pragma once

#include <atomic>
#include <string>

#include "batch/request.h"
#include "batch/run_hook.h"

namespace fluxcal::provenance {

class BatchManifest final : public batch::RunHook {
  public:
    // Opens the manifest for appending; see ready().
    explicit BatchManifest(const std::string& path);
    ~BatchManifest() override;
    BatchManifest(const BatchManifest&) = delete;
    BatchManifest& operator=(const BatchManifest&) = delete;

    // False, with error() set, when the manifest could not be opened.
    bool ready() const { return manifest_ >= 0 && first_error_ != nullptr; }
    // The first error met by any worker's append, 0 for none: the manifest then lacks lines.
    int error() const;

    int before_run() const override;
    void entering_run(int kept) const override;
    void after_run(const std::string& directory, int wait_status, int kept) const override;

  private:
    void note_error(int error_number) const;

    int manifest_ = -1;
    int open_error_ = 0;
    // Shared with the workers, which are processes of their own.
    std::atomic<int>* first_error_ = nullptr;
};

}  // namespace fluxcal::provenance

namespace fluxcal::provenance {

// The batch of the request with each run's line appended to the manifest; the batch's status,
// or status_manifest_failed (recorded_run.h) when a line could not be written and no run's
// status is worse, with a line on standard error that says so.
int recorded_batch(batch::BatchRequest request, const std::string& manifest_path);

}  // namespace fluxcal::provenance
