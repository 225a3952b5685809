// SPDX-License-Identifier: BSD-3-Clause
// Processes that start a batch's runs for it. Making a process costs its maker about a tenth of a
// run, so a batch that made every run's process itself could keep only a few processors busy.
// A launcher makes each run's process as the batch's own child: the batch alone waits for every
// run, sees its end and signals it, while the cost of making the processes is spread over the
// launchers. Each launcher ends with the batch, and when the batch closes its end of the socket.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "cli/batch_signals.h"

namespace fluxcal::cli {

// What a launcher answers to a request: the run's process, or -1 and the system's error number.
struct LaunchReply {
    std::size_t index;
    pid_t pid;
    int error;
};

class Launchers {
  public:
    // Starts `count` launchers; fewer (none) when the system refuses processes or sockets.
    Launchers(unsigned count, int null_input, const InheritedState& inherited);
    ~Launchers();
    Launchers(const Launchers&) = delete;
    Launchers& operator=(const Launchers&) = delete;

    std::size_t size() const { return launchers_.size(); }
    bool any_alive() const;
    // The socket of launcher `which`, for a poll; -1 once it ended.
    int socket(std::size_t which) const { return launchers_[which].socket; }
    // The launcher with the fewest requests unanswered, or size() when none is alive.
    std::size_t least_busy() const;
    // Asks launcher `which` to start the run of directory `index`; the descriptors stay the
    // caller's. False when the launcher cannot take it (it ended).
    bool request(std::size_t which, std::size_t index, int directory, int log);
    // The replies launcher `which` has written so far, without waiting.
    std::vector<LaunchReply> replies(std::size_t which);
    // The launcher whose process `pid` was, now ended, or size() when none was.
    std::size_t ended(pid_t pid);
    // Closes the socket of a launcher that ended, once its last replies are read.
    void forget(std::size_t which);
    // Closes every socket and waits for the launchers still there.
    void stop();

  private:
    struct Launcher {
        pid_t pid;
        int socket;
        std::size_t unanswered = 0;
    };
    std::vector<Launcher> launchers_;
};

}  // namespace fluxcal::cli
