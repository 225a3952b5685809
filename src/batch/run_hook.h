// SPDX-License-Identifier: BSD-3-Clause
// What a caller adds to every run of a batch, such as a record that the run keeps of its files
// and that is written out once the run has ended. The batch makes the calls; it knows nothing of
// what they keep.
#pragma once

#include <string>

namespace fluxcal::batch {

class RunHook {
  public:
    virtual ~RunHook() = default;
    // In a worker, before the run's process is forked: a descriptor for the run to keep, or -1.
    virtual int before_run() const = 0;
    // In the run's process, just before the run starts, with that descriptor as the run holds
    // it (the descriptor beside the run's directory, the first two above the standard streams).
    virtual void entering_run(int kept) const = 0;
    // In the worker, once the run has ended: the directory as the list named it, the run's
    // status as the batch counts it (128 plus the signal's number for a run a signal ended), and
    // the descriptor of before_run, which the worker closes afterwards.
    virtual void after_run(const std::string& directory, int status, int kept) const = 0;
};

}  // namespace fluxcal::batch
