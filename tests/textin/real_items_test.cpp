// A step of reals only takes its plain values straight from the record and hands everything
// else to the item-by-item path. Both ways must give the same values, leave the unit at the same
// place and fail with the same report, so each content is read through both and compared.
#include <gtest/gtest.h>

#include "textin/read_harness.h"

namespace fluxcal::testing {
namespace {

// One step of two reals through read_real_items, shown as read_one_step shows it.
void read_two_reals_at_once() {
    set_step_locus("fluxcal", read_statement);
    begin_read_step(read_unit);
    float first = std::bit_cast<float>(untouched_real);
    float second = first;
    float* const items[] = {&first, &second};
    read_real_items(items, 2);
    end_read_step();
    end_step();
    std::string line;
    for (const float item : {first, second}) {
        const auto bits = std::bit_cast<std::uint32_t>(item);
        line += (line.empty() ? "" : " ") + (bits == untouched_real ? "=" : shown_real(bits));
    }
    line += "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(115);
}

ChildOutcome read_three_steps(const std::string& content, bool at_once) {
    ScratchDir dir;
    write_file(dir.file("in.dat"), content);
    return run_child(
        [at_once] {
            start_run();
            open_step(56, read_unit, "in.dat");
            for (int step = 0; step < 3; ++step) {
                if (at_once) {
                    read_two_reals_at_once();
                } else {
                    read_one_step("r r");
                }
            }
            stop_step();
        },
        {.directory = dir.path()});
}

TEST(RealItems, BothPathsReadTheSame) {
    const std::string contents[] = {
        "  385.000     125.27\n 385.17 125.3\n-1 +2\n",
        "385.0,125.27\n1.0 , 2.0\n3.,.5\n",
        "385.0\n125.27\n3 4\n5 6\n",   // the second item in the next record
        "385.0,,125.27\n , 2\n7 8\n",  // null values
        "1.5/\n2 3\n4 5\n",            // a slash ends the step
        "2*1.5\n3*\n1 2\n",            // repeat counts
        "1.5e3 -2.5D-1\n1.5 2E\n",     // an exponent, then a bad one
        "-Inf nan\n+inf 1\n2 3\n",     // words
        "1.5 x\n",                     // a bad value after a plain one
        "1.5\n",                       // the file ends inside the step
        "",                            // no record at all
        "1.5\t2.5\r\n- 3\n+ .\n",      // tabs, carriage return, a lone sign
        "1.5,2.5,3.5\n4 5 6\n7 8",     // values beyond the items; no last line feed
        "12345678901234567890 0.1\n1.00000005960464477539 3.4028236e38\n1 2\n",
        "1.5'a' 2\n",  // text right after a number
    };
    for (const std::string& content : contents) {
        const ChildOutcome one_by_one = read_three_steps(content, false);
        const ChildOutcome at_once = read_three_steps(content, true);
        EXPECT_EQ(at_once.out, one_by_one.out) << content;
        EXPECT_EQ(at_once.err, one_by_one.err) << content;
        EXPECT_EQ(at_once.exit_status, one_by_one.exit_status) << content;
    }
}

// The path for reals on its own, against values worked out by hand.
TEST(RealItems, PlainValuesAndTheirPlaces) {
    EXPECT_EQ(read_three_steps("  385.000     125.27\n1,2 remark\n 0.5 , -0\n", true).out,
              "385 125.269997\n1 2\n0.5 -0\n");
    const ChildOutcome ended = read_three_steps("1.5 2.5\n3.5\n", true);
    EXPECT_EQ(ended.out, "1.5 2.5\n");
    EXPECT_EQ(ended.err, report(read_locus, "End of file"));
}

}  // namespace
}  // namespace fluxcal::testing
