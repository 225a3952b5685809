// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/batch_manifest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "batch/batch.h"
#include "files/atomic_in_place.h"
#include "files/report_output.h"
#include "provenance/manifest_line.h"
#include "provenance/recorded_run.h"
#include "provenance/run_record.h"

namespace fluxcal::provenance {

static_assert(atomic_in_place<int>, "an atomic shared between processes");

BatchManifest::BatchManifest(const std::string& path) : manifest_(open_manifest(path)) {
    if (manifest_ < 0) {
        open_error_ = errno;
        return;
    }
    void* shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        open_error_ = errno;
        return;
    }
    first_error_ = new (shared) std::atomic<int>(0);
}

BatchManifest::~BatchManifest() {
    if (first_error_ != nullptr) munmap(first_error_, sizeof(std::atomic<int>));
    if (manifest_ >= 0) close(manifest_);
}

int BatchManifest::error() const {
    if (!ready()) return open_error_;
    return first_error_->load();
}

void BatchManifest::note_error(int error_number) const {
    int none = 0;
    first_error_->compare_exchange_strong(none, error_number);
}

int BatchManifest::before_run() const {
    const int record = make_record_file();
    if (record < 0) note_error(errno);
    return record;
}

void BatchManifest::entering_run(int kept) const {
    keep_record_in(kept);
}

void BatchManifest::after_run(const std::string& directory, int status, int kept) const {
    const auto record = kept >= 0 ? read_record(kept) : std::nullopt;
    if (!record) return note_error(kept >= 0 ? errno : EIO);
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return note_error(errno);
    const std::string line = manifest_line(directory, dir, status, *record);
    close(dir);
    if (!append_manifest_line(manifest_, line)) note_error(errno);
}

int recorded_batch(batch::BatchRequest request, const std::string& manifest_path) {
    const BatchManifest manifest(manifest_path);
    if (!manifest.ready()) {
        (void)write_text(2, manifest_failure_text(manifest_path, manifest.error()));
        return status_manifest_failed;
    }
    request.run_hook = &manifest;
    const int status = batch::run_batch(request);
    if (manifest.error() == 0) return status;
    (void)write_text(2, manifest_failure_text(manifest_path, manifest.error()));
    return std::max(status, status_manifest_failed);
}

}  // namespace fluxcal::provenance
