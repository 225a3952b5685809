// SPDX-License-Identifier: BSD-3-Clause
// The reader's observer: a step of reals with an observer set stores what it stores without
// one, and the observer is told every record and where each value starts and ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "support/scratch_dir.h"
#include "textin/read_observer.h"
#include "textin/read_step.h"

namespace fluxcal::testing {
namespace {

// Turns each call into one line of text, so that the calls and their order can be compared as a
// single list.
struct Told : ReadObserver {
    std::vector<std::string> told;
    int record = 0;
    void step_begins(std::int64_t position) override {
        told.push_back("step at " + std::to_string(position));
    }
    void record_entered(std::string_view text) override {
        // The count runs on across steps, and the text is copied so that the list does not depend
        // on the reader's bytes.
        told.push_back("record " + std::to_string(++record) + " [" + std::string(text) + "]");
    }
    void value_begins(int item, std::size_t column) override {
        told.push_back("item " + std::to_string(item) + " from " + std::to_string(column));
    }
    void value_ends(int item, std::size_t column, bool stored) override {
        told.push_back("item " + std::to_string(item) + " to " + std::to_string(column) +
                       (stored ? "" : " null"));
    }
};

std::vector<float> read_three_steps(const std::string& path, ReadObserver* observer) {
    read_observer = observer;
    open_unit(26, path);
    std::vector<float> values;
    for (int step = 0; step < 3; ++step) {
        // A null value stores nothing, so the second item of "3,,5" comes back as -1.
        float a = -1.0f, b = -1.0f;
        float* const items[] = {&a, &b};
        set_step_locus("fluxcal", 67);
        read_real_step(26, items, 2);
        end_step();
        values.insert(values.end(), {a, b});
    }
    close_unit(26);
    // The pointer is global: left set, it would outlast the caller's observer.
    read_observer = nullptr;
    return values;
}

TEST(ReadObserver, StepsOfRealsStoreTheSameAndTellEveryValue) {
    ScratchDir dir;
    write_file(dir.file("in.dat"), "  1.5 2\n\n3,,5\n6e1\t7 8\n");
    Told told;
    // Each call opens the file anew and starts at byte 0. Only the first fills told, so the order
    // of the two does not matter.
    EXPECT_EQ(read_three_steps(dir.file("in.dat"), &told),
              read_three_steps(dir.file("in.dat"), nullptr));
    // The first record takes 8 bytes with its line feed, so step two begins at 8, passes the empty
    // record 2 and finds its values in record 3. The null ends where it begins, at the second
    // comma, and the 5 is not told because both items are served. Step three begins at 8 + 1 + 5 =
    // 14.
    const std::vector<std::string> expected = {
        "step at 0",        "record 1 [  1.5 2]", "item 1 from 2",       "item 1 to 5",
        "item 2 from 6",    "item 2 to 7",        "step at 8",           "record 2 []",
        "record 3 [3,,5]",  "item 1 from 0",      "item 1 to 1",         "item 2 from 2",
        "item 2 to 2 null", "step at 14",         "record 4 [6e1\t7 8]", "item 1 from 0",
        "item 1 to 3",      "item 2 from 4",      "item 2 to 5"};
    EXPECT_EQ(told.told, expected);
}

}  // namespace
}  // namespace fluxcal::testing
