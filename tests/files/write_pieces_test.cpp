// SPDX-License-Identifier: BSD-3-Clause
// A message in pieces arrives whole and in order when the descriptor takes it a part at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "files/write_pieces.h"

namespace fluxcal::testing {
namespace {

void ignore_signal(int) {}

// The writer blocks on a full pipe of one page; each signal it gets there ends its writev after
// the bytes that went in, so the message goes through in many partial writes.
TEST(WritePieces, PartialWritesGoOnFromTheFirstByteNotTaken) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
    std::string pieces[3];
    // No two neighbouring stretches alike, so that bytes sent twice or skipped show.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 20000 + 777 * i; ++j)
            pieces[i].push_back(static_cast<char>((j * 7 + i * 31) % 251));
    }
    std::thread writer([&] {
        iovec vectors[3];
        for (int i = 0; i < 3; ++i)
            vectors[i] = {pieces[i].data(), pieces[i].size()};
        write_pieces(ends[1], vectors, 3);
        close(ends[1]);
    });
    const pthread_t writer_thread = writer.native_handle();
    std::string received;
    char buffer[1500];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(count));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        pthread_kill(writer_thread, SIGUSR1);
    }
    writer.join();
    close(ends[0]);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(received.size(), pieces[0].size() + pieces[1].size() + pieces[2].size());
    EXPECT_TRUE(received == pieces[0] + pieces[1] + pieces[2]);
}

}  // namespace
}  // namespace fluxcal::testing
