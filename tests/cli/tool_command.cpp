// SPDX-License-Identifier: BSD-3-Clause
#include "cli/tool_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/scratch_dir.h"
#include "tool_launcher.h"

namespace fluxcal::testing {

namespace {

// A cross build's tool runs under its emulator: the emulator's words, then the tool's path.
[[noreturn]] void exec_tool(const std::vector<std::string>& args) {
    // The pointers borrow from args, which must outlive the exec. With no launcher words, argv[0]
    // is the tool's own path.
    std::vector<const char*> argv;
    for (std::size_t n = 0; tool_launcher[n] != nullptr; ++n)
        argv.push_back(tool_launcher[n]);
    argv.push_back(FLUXCAL_BINARY);
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only when execv fails; _exit leaves the forked copy of the test without running its
    // exit handlers.
    _exit(127);
}

// Standard input from a pipe that already holds the text (it must fit the pipe).
void feed_input(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) _exit(115);
    // Nothing reads yet, so a text larger than the pipe's capacity would block here for good.
    if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(116);
    // If this end stayed open, the tool would hold a writer to its own input and never see its
    // end.
    close(ends[1]);
    dup2(ends[0], 0);
    close(ends[0]);
}

}  // namespace

ChildOutcome run_tool(const ToolCommand& command) {
    ChildSetup setup = command.setup;
    setup.directory = command.directory;
    // Kept before setup.prepare is replaced, since the new function calls it, after the input is
    // in place.
    const auto earlier = setup.prepare;
    const std::string input = command.input;
    setup.prepare = [earlier, input] {
        if (!input.empty()) feed_input(input);
        if (earlier) earlier();
    };
    const std::vector<std::string> args = command.args;
    return run_child([args] { exec_tool(args); }, setup);
}

StartedTool start_tool(const std::vector<std::string>& args, const std::string& directory,
                       const std::function<void()>& prepare) {
    // Files in memory, unlike pipes, take output of any length without a reader. The close-on-exec
    // flag drops these descriptors in the tool, while the dup2 copies on 1 and 2 stay open.
    const int out = memfd_create("tool-out", MFD_CLOEXEC);
    const int err = memfd_create("tool-err", MFD_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_input = open("/dev/null", O_RDWR);
        dup2(null_input, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(directory.c_str()) != 0) _exit(112);
        if (prepare) prepare();
        exec_tool(args);
    }
    return {pid, out, err};
}

namespace {

// Parent and child share one file offset, which the child's writes have moved, so pread names its
// own: 5000 bytes come as 4096 at 0, then 904 at 4096, then 0 ends the loop. The descriptor is
// closed here, so finish_tool works once for each started tool.
std::string file_content(int descriptor) {
    std::string text;
    char chunk[4096];
    ssize_t count;
    while ((count = pread(descriptor, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0)
        text.append(chunk, static_cast<std::size_t>(count));
    close(descriptor);
    return text;
}

}  // namespace

ChildOutcome finish_tool(const StartedTool& tool, rusage* usage) {
    int status = 0;
    rusage ignored{};
    rusage* used = usage != nullptr ? usage : &ignored;
    // A batch that does not end in time is a failure, not a hang of the test.
    for (int waited_ms = 0; wait4(tool.pid, &status, WNOHANG, used) == 0; ++waited_ms) {
        // 30000 sleeps of at least 1 ms each make the 30 seconds. The second wait4 blocks, so that
        // the killed process is reaped and its status filled in.
        if (waited_ms == 30000) {
            kill(tool.pid, SIGKILL);
            wait4(tool.pid, &status, 0, used);
            break;
        }
        usleep(1000);
    }
    ChildOutcome outcome;
    if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    outcome.out = file_content(tool.out);
    outcome.err = file_content(tool.err);
    return outcome;
}

Tree read_tree(const std::string& root) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        // Directories get an entry too, so an empty one still shows when trees are compared.
        tree[relative] =
            entry.is_directory() ? std::string("(directory)") : read_file(entry.path().string());
    }
    return tree;
}

// A file already there is overwritten; others under the root stay.
void write_tree(const std::string& root, const Tree& files) {
    for (const auto& [name, content] : files) {
        const std::filesystem::path path = std::filesystem::path(root) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
}

Tree example_inputs() {
    const std::string examples = FLUXCAL_TEST_DATA "/../../examples/";
    Tree files;
    for (const char* name : {"fluxcal.in", "response.dat", "star.dat"}) {
        files[name] = read_file(examples + name);
    }
    return files;
}

// "a\n\nb" gives "a", "" and "b"; a final line feed adds no empty line, and an empty text gives
// none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace fluxcal::testing
