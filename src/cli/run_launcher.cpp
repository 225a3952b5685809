// SPDX-License-Identifier: BSD-3-Clause
#include "cli/run_launcher.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "cli/run_child.h"
#include "files/system_calls.h"

namespace fluxcal::cli {

namespace {

// A request carries the directory's index and, as ancillary data, its directory and log.
struct Request {
    // Sent back unchanged in the reply, which is how the batch matches an answer to its directory.
    std::uint64_t index;
};

// One packet per answer. A positive pid goes with error 0; otherwise error holds the system's
// number.
struct Reply {
    std::uint64_t index;
    std::int32_t pid;
    std::int32_t error;
};

// The order is fixed on both sides: the directory first, then the log.
constexpr std::size_t request_descriptors = 2;

// The cmsghdr member is there for its alignment: the CMSG macros read headers in place, and a bare
// char array could start at an address unfit for them.
union DescriptorSpace {
    char bytes[CMSG_SPACE(request_descriptors * sizeof(int))];
    cmsghdr align;
};

// The request's descriptors, or -1s when it came without them.
bool receive_request(int socket, Request& request, int (&descriptors)[request_descriptors]) {
    iovec part{&request, sizeof request};
    DescriptorSpace space{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space.bytes;
    message.msg_controllen = sizeof space.bytes;
    ssize_t count;
    do {
        // The flag sets close-on-exec as the descriptors arrive, leaving no moment when they are
        // open without it.
        count = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (count < 0 && errno == EINTR);
    // A count of 0 means that the batch closed its end, and this false is what ends the loop in
    // serve().
    if (count != static_cast<ssize_t>(sizeof request)) return false;
    descriptors[0] = descriptors[1] = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof descriptors)) {
            std::memcpy(descriptors, CMSG_DATA(header), sizeof descriptors);
        }
    }
    return true;
}

// The launcher's life: a run's process for each request, until the batch closes its end. It
// dies with the batch; the runs it makes are the batch's children and die with it too.
[[noreturn]] void serve(int socket, int null_input, const InheritedState& inherited, pid_t batch) {
    // The death signal is not sent for a parent that died before prctl took effect, so the parent
    // is compared afterwards; the order of the two tests matters.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != batch) _exit(0);
    Request request{};
    int descriptors[request_descriptors];
    while (receive_request(socket, request, descriptors)) {
        // This answer stands as it is when the descriptors did not arrive: the batch still gets a
        // reply for the index and can count the request as answered.
        Reply reply{request.index, -1, EBADF};
        if (descriptors[0] >= 0 && descriptors[1] >= 0) {
            reply.pid =
                start_sibling_run({descriptors[0], descriptors[1], null_input}, inherited, batch);
            reply.error = reply.pid > 0 ? 0 : errno;
        }
        // Received descriptors are the launcher's own copies; kept open, they would pile up with
        // each request until the descriptor limit was reached.
        for (const int descriptor : descriptors) {
            if (descriptor >= 0) close(descriptor);
        }
        // With MSG_NOSIGNAL a closed batch end gives an error here instead of a SIGPIPE.
        if (send(socket, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply))
            _exit(0);
    }
    _exit(0);
}

}  // namespace

Launchers::Launchers(unsigned count, int null_input, const InheritedState& inherited) {
    const pid_t batch = getpid();
    for (unsigned made = 0; made < count; ++made) {
        int ends[2];
        // SOCK_SEQPACKET keeps message boundaries, so one receive yields one whole request or
        // reply and a plain size comparison is enough to check it.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) break;
        const pid_t pid = file_calls::fork_process();
        if (pid == 0) {
            // The other launchers' sockets are the batch's alone: each launcher must see the end
            // of its own when the batch closes it.
            for (const Launcher& other : launchers_)
                close(other.socket);
            close(ends[0]);
            serve(ends[1], null_input, inherited, batch);
        }
        // Held open here, the launcher's end would keep the batch from ever reading end of file
        // after that launcher died.
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            break;
        }
        launchers_.push_back({pid, ends[0]});
    }
}

Launchers::~Launchers() {
    stop();
}

bool Launchers::any_alive() const {
    for (const Launcher& launcher : launchers_) {
        if (launcher.socket >= 0) return true;
    }
    return false;
}

std::size_t Launchers::least_busy() const {
    std::size_t best = launchers_.size();
    for (std::size_t which = 0; which < launchers_.size(); ++which) {
        if (launchers_[which].socket < 0) continue;
        // best == size() stands for "none yet" and must be tested first, since it is no valid
        // index. Ties keep the lowest index: with 2, 1 and 1 unanswered, launcher 1 is chosen.
        if (best == launchers_.size() || launchers_[which].unanswered < launchers_[best].unanswered)
            best = which;
    }
    return best;
}

bool Launchers::request(std::size_t which, std::size_t index, int directory, int log) {
    Launcher& launcher = launchers_[which];
    Request request{index};
    iovec part{&request, sizeof request};
    DescriptorSpace space{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space.bytes;
    message.msg_controllen = sizeof space.bytes;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    const int descriptors[request_descriptors] = {directory, log};
    header->cmsg_len = CMSG_LEN(sizeof descriptors);
    // Copied bytewise because CMSG_DATA is not guaranteed to be aligned for an int.
    std::memcpy(CMSG_DATA(header), descriptors, sizeof descriptors);
    ssize_t count;
    do {
        // Waits while the socket's queue is full. The message holds its own references to the open
        // files, so the caller may close its descriptors once this returns.
        count = sendmsg(launcher.socket, &message, MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(sizeof request)) return false;
    // Counted only after the whole request went out, so a refused one does not weigh on
    // least_busy().
    ++launcher.unanswered;
    return true;
}

std::vector<LaunchReply> Launchers::replies(std::size_t which) {
    Launcher& launcher = launchers_[which];
    std::vector<LaunchReply> got;
    Reply reply{};
    while (launcher.socket >= 0) {
        const ssize_t count = recv(launcher.socket, &reply, sizeof reply, MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        // Nothing waiting, a closed end and an error all stop the loop alike; the caller gets what
        // was read before and cannot tell these cases apart from the result.
        if (count != static_cast<ssize_t>(sizeof reply)) break;
        got.push_back({static_cast<std::size_t>(reply.index), reply.pid, reply.error});
        if (launcher.unanswered > 0) --launcher.unanswered;
    }
    return got;
}

std::size_t Launchers::ended(pid_t pid) {
    for (std::size_t which = 0; which < launchers_.size(); ++which) {
        if (launchers_[which].pid == pid) {
            // Zero keeps stop() from waiting for this process again. The socket stays open, so
            // replies already queued can still be read before forget().
            launchers_[which].pid = 0;
            return which;
        }
    }
    return launchers_.size();
}

void Launchers::forget(std::size_t which) {
    Launcher& launcher = launchers_[which];
    if (launcher.socket >= 0) close(launcher.socket);
    // The entry itself stays, because callers hold launchers by index and removing one would shift
    // the rest.
    launcher.socket = -1;
    launcher.unanswered = 0;
}

void Launchers::stop() {
    // All sockets are closed before the first wait: a launcher leaves its loop only when its
    // socket ends, so waiting first would block. A second call, as from the destructor, finds -1
    // and 0 and does nothing.
    for (Launcher& launcher : launchers_) {
        if (launcher.socket >= 0) close(launcher.socket);
        launcher.socket = -1;
    }
    for (Launcher& launcher : launchers_) {
        if (launcher.pid > 0) {
            while (waitpid(launcher.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        launcher.pid = 0;
    }
}

}  // namespace fluxcal::cli
