# SPDX-License-Identifier: BSD-3-Clause
# Build, test and run fluxcal. CMake does the building; these targets only drive it.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

BUILD := build
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
PACKAGE_BUILD := build-package
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CLEAN ?= 0
LIBCXX_BUILD := build-libcxx
CTEST := ctest --output-on-failure -j $(JOBS)

PREFIX ?= /usr/local

.PHONY: all check test test-asan check-libcxx demo bench exhaustive fuzz install uninstall format clean check-slurm package docs

# The tool and the compressed manual pages that make install copies, so that an install after
# make (as root, say) builds nothing in the build tree; and the Python package in build/python
# when pybind11, the Python headers and numpy are there (configuring says which is missing).
all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target fluxcal fluxcal_compressed_docs fluxcal_python

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

$(ASAN_BUILD)/Makefile:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFLUXCAL_SANITIZE=ON -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

$(BENCH_BUILD)/Makefile:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DFLUXCAL_TESTS=OFF -DFLUXCAL_BENCH=ON $(CMAKE_FLAGS)

$(FUZZ_BUILD)/Makefile:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DFLUXCAL_TESTS=OFF -DFLUXCAL_FUZZ=ON -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

# Every test but the exhaustive ones, in a normal build and under the sanitizers.
check: test test-asan

# The labels of the tests left out: TEST_EXCLUDE='exhaustive|python-install' also leaves out the
# Python package's install from a clean clone.
TEST_EXCLUDE ?= exhaustive

test: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST) -LE '$(TEST_EXCLUDE)' --no-tests=error

test-asan: $(ASAN_BUILD)/Makefile
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(CTEST) -LE exhaustive --no-tests=error

# The whole suite but the exhaustive tests, built by clang against libc++ (GoogleTest too).
$(LIBCXX_BUILD)/Makefile:
	cmake -S . -B $(LIBCXX_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
	    -DFLUXCAL_GTEST_SOURCES=$(GTEST_SOURCES) -DFLUXCAL_PYTHON=OFF -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

check-libcxx: $(LIBCXX_BUILD)/Makefile
	cmake --build $(LIBCXX_BUILD) -j $(JOBS)
	cd $(LIBCXX_BUILD) && $(CTEST) -LE exhaustive

exhaustive: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST) -L exhaustive --no-tests=ignore

# Each microbenchmark BENCH_REPETITIONS times, the repetitions of a program's benchmarks in a
# random order, and their median and spread reported; the whole-run benchmarks interleave their
# programs over rounds of their own instead.
BENCH_REPETITIONS ?= 9
BENCH_FLAGS := --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

# The Python benchmark's environment, where the package is installed once for the start of its
# fluxcal command.
BENCH_ENV := $(BENCH_BUILD)/venv

bench: $(BENCH_BUILD)/Makefile
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for program in $$(cat $(BENCH_BUILD)/bench/programs.txt); do \
	    echo "== $$program"; $(BENCH_BUILD)/bench/$$program $(BENCH_FLAGS) || exit 1; done
	@echo "== batch_bench.sh"; sh bench/batch_bench.sh $(BENCH_BUILD)/fluxcal
	@echo "== batch_list_bench.sh"; sh bench/batch_list_bench.sh $(BENCH_BUILD)/fluxcal
	@if [ -d $(BENCH_BUILD)/python/fluxcal ]; then echo "== python_bench.py"; \
	    [ -x $(BENCH_ENV)/bin/fluxcal ] || { /usr/bin/python3 -m venv --system-site-packages \
	        $(BENCH_ENV) && PIP_NO_INDEX=1 FLUXCAL_BUILD_JOBS=$(JOBS) $(BENCH_ENV)/bin/pip install \
	        --quiet --no-build-isolation . ; } && \
	    PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/python_bench.py \
	        $(BENCH_BUILD)/bench/python_reference $(BENCH_ENV)/bin/fluxcal; fi

# Every libFuzzer target for FUZZ_SECONDS each (needs clang and libclang-rt-14-dev); FUZZ_CLEAN=1
# starts from the seeds alone instead of the corpus the earlier runs grew.
fuzz: $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_CLEAN=$(FUZZ_CLEAN) sh fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Python package's reference, built by Sphinx from doc/python into build/docs/python with
# every warning an error (needs python3-sphinx and python3-numpydoc, and the module built).
docs: all
	PYTHONPATH=$(CURDIR)/$(BUILD)/python /usr/bin/python3 -m sphinx -W --keep-going -q -b html \
	    doc/python $(BUILD)/docs/python

demo: all
	@sh examples/demo.sh $(BUILD)/fluxcal $(CURDIR)/$(BUILD)/demo-plot.png

install: all
	sh cmake/install.sh $(BUILD) "$(PREFIX)"

# Removes the files that the last make install wrote, as CMake listed them, and nothing else;
# then the directories that make install made, where they are empty.
uninstall:
	sh cmake/uninstall.sh $(BUILD)/install_manifest.txt $(BUILD)/install_directories.txt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# A single-node Slurm cluster on loopback runs the example job array (as root).
check-slurm: all
	bash tests/slurm/check_slurm.sh $(BUILD)/fluxcal

# The Debian package of a release build, then its check: unpacked, run, lintian. The packaged
# tool links the C library dynamically, as Debian wants, so that its updates reach the tool.
$(PACKAGE_BUILD)/Makefile:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DFLUXCAL_TESTS=OFF -DFLUXCAL_STATIC=OFF -DFLUXCAL_PYTHON=OFF -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

# Its time stamps are the last commit's unless SOURCE_DATE_EPOCH says otherwise, so that two
# builds of one commit make the same package.
COMMIT_EPOCH = $$(git -c safe.directory='*' -C $(CURDIR) log -1 --format=%ct 2>/dev/null)

package: $(PACKAGE_BUILD)/Makefile
	rm -f $(PACKAGE_BUILD)/package/*.deb
	epoch=$${SOURCE_DATE_EPOCH:-$(COMMIT_EPOCH)}; \
	    if [ -n "$$epoch" ]; then export SOURCE_DATE_EPOCH=$$epoch; fi; \
	    cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package
	sh tests/package/check_package.sh $(PACKAGE_BUILD)/package/fluxcal_*.deb $(PACKAGE_BUILD)/fluxcal

# Two clones of the last commit at two paths, built at two times, give the same package, wheel
# and tool, byte for byte.
.PHONY: check-reproducible
check-reproducible:
	sh tests/package/check_reproducible.sh $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD) $(LIBCXX_BUILD)
	rm -rf build-cross-* $(SOFT_BUILD) $(PLAIN_I386_BUILD) $(MODULE_ASAN_BUILD) $(MODULE_TSAN_BUILD)

# The whole suite cross-built for ARCH (aarch64, armel, armhf, i386, mips64el, ppc64el, riscv64
# or s390x, each with Debian's cross compiler; cmake/cross-linux-gnu.cmake holds the table) and
# run under qemu-user, the tool's end-to-end runs included. GoogleTest is built from its sources by the
# cross compiler, once in each target's tree build-cross-ARCH/, which later calls build on; the
# exhaustive tests, which would take hours under the emulator, are not built.
ARCH ?=
CROSS_BUILD := build-cross-$(ARCH)
GTEST_SOURCES ?= /usr/src/googletest

$(CROSS_BUILD)/Makefile:
	cmake -S . -B $(CROSS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux-gnu.cmake \
	    -DFLUXCAL_CROSS_ARCH=$(ARCH) -DFLUXCAL_WERROR=ON -DFLUXCAL_GTEST_SOURCES=$(GTEST_SOURCES) \
	    -DFLUXCAL_EXHAUSTIVE_TESTS=OFF $(CMAKE_FLAGS)

.PHONY: check-cross check-aarch64
check-cross: $(CROSS_BUILD)/Makefile
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	cd $(CROSS_BUILD) && $(CTEST) -LE exhaustive --no-tests=error
	@# A manifest made here verified by the target's tool under its emulator, and the other way
	@# round, when the target's build has --manifest (its nettle-dev:ARCH was found).
	@if [ -f $(CROSS_BUILD)/cross-verify.txt ]; then \
	    $(MAKE) all && sh tests/provenance/cross_verify.sh $(BUILD)/fluxcal \
	        "$$(dpkg --print-architecture)" $(CROSS_BUILD)/fluxcal $$(cat $(CROSS_BUILD)/cross-verify.txt); \
	fi

# The lighter pass for ARCH: the tool and the end-to-end suite only (the tests of the run and of
# the command, which start the tool under the emulator and compare its bytes, messages and
# statuses with the same expected files as on x86-64).
.PHONY: check-cross-end-to-end
check-cross-end-to-end: $(CROSS_BUILD)/Makefile
	cmake --build $(CROSS_BUILD) -j $(JOBS) --target fluxcal run_tests cli_tests
	cd $(CROSS_BUILD) && $(CTEST) -L end-to-end --no-tests=error

# The earlier name of the aarch64 case.
check-aarch64:
	$(MAKE) check-cross ARCH=aarch64

# The whole suite with the software extended format on this machine too, built as a release is,
# so that the tests see the optimiser's code of the format's short paths.
SOFT_BUILD := build-soft

$(SOFT_BUILD)/Makefile:
	cmake -S . -B $(SOFT_BUILD) -DCMAKE_BUILD_TYPE=Release -DFLUXCAL_WERROR=ON -DFLUXCAL_SOFT_EXTENDED=ON $(CMAKE_FLAGS)

.PHONY: check-soft
check-soft: $(SOFT_BUILD)/Makefile
	cmake --build $(SOFT_BUILD) -j $(JOBS)
	cd $(SOFT_BUILD) && $(CTEST) -LE exhaustive

# The suite built for 32-bit x86 as a Debian i386 machine or buildd builds it: the plain i686
# compiler with the distribution's default flags (dpkg-buildflags, build type None) and no
# toolchain file, so that the build must itself take SSE2 for binary64; the tests run under
# qemu-i386, as in check-cross. Warnings are errors there too, as in every build of this tree.
PLAIN_I386_BUILD := build-plain-i386
PLAIN_I386_FLAGS = $$(DEB_HOST_ARCH=i386 dpkg-buildflags --get CXXFLAGS) \
    $$(DEB_HOST_ARCH=i386 dpkg-buildflags --get CPPFLAGS)

$(PLAIN_I386_BUILD)/Makefile:
	CXXFLAGS="$(PLAIN_I386_FLAGS)" cmake -S . -B $(PLAIN_I386_BUILD) -DCMAKE_BUILD_TYPE=None \
	    -DCMAKE_CXX_COMPILER=i686-linux-gnu-g++ \
	    -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-i386;-L;/usr/i686-linux-gnu" \
	    -DFLUXCAL_GTEST_SOURCES=$(GTEST_SOURCES) -DFLUXCAL_PYTHON=OFF -DFLUXCAL_WERROR=ON \
	    -DFLUXCAL_EXHAUSTIVE_TESTS=OFF $(CMAKE_FLAGS)

.PHONY: check-plain-i386
check-plain-i386: $(PLAIN_I386_BUILD)/Makefile
	cmake --build $(PLAIN_I386_BUILD) -j $(JOBS)
	cd $(PLAIN_I386_BUILD) && $(CTEST) -LE exhaustive --no-tests=error

# The Python module under AddressSanitizer (with UndefinedBehaviorSanitizer) and under
# ThreadSanitizer, each with the package's tests of threads, forks, pipes and Ctrl-C; the
# interpreter is not instrumented, so the sanitizer's runtime is preloaded into it. Skipped, with
# the reason, where the compiler has no such runtime.
MODULE_ASAN_BUILD := build-module-asan
MODULE_TSAN_BUILD := build-module-tsan
MODULE_TESTS := $(CURDIR)/python/tests/test_threads.py

$(MODULE_ASAN_BUILD)/Makefile:
	cmake -S . -B $(MODULE_ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DFLUXCAL_SANITIZE=ON \
	    -DFLUXCAL_SANITIZED_MODULE=ON -DFLUXCAL_TESTS=OFF -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

$(MODULE_TSAN_BUILD)/Makefile:
	cmake -S . -B $(MODULE_TSAN_BUILD) -DFLUXCAL_TESTS=OFF -DFLUXCAL_STATIC=OFF -DFLUXCAL_LTO=OFF \
	    -DFLUXCAL_WERROR=ON '-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer' \
	    -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	    $(CMAKE_FLAGS)

# $(1): the build, $(2): the libraries to preload, the sanitizer's runtime first (ASan's
# interception of C++ throws needs the C++ library loaded before the module), $(3): the
# sanitizer's options variable and value.
define run_sanitized_module
	@preload=; for library in $(2); do path=$$($(CXX) -print-file-name=$$library); \
	    if [ ! -f "$$path" ]; then echo "skipped: $(CXX) has no $$library"; exit 0; fi; \
	    preload="$$preload $$path"; done; \
	cmake --build $(1) -j $(JOBS) --target fluxcal fluxcal_python && \
	cd python/tests && env LD_PRELOAD="$$preload" $(3) PYTHONPATH=$(CURDIR)/$(1)/python \
	    PYTHONDONTWRITEBYTECODE=1 FLUXCAL_SOURCE_DIR=$(CURDIR) \
	    /usr/bin/python3 -m pytest -q -p no:cacheprovider $(MODULE_TESTS)
endef

.PHONY: check-module-asan check-module-tsan
check-module-asan: $(MODULE_ASAN_BUILD)/Makefile
	$(call run_sanitized_module,$(MODULE_ASAN_BUILD),libasan.so libstdc++.so,ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)

check-module-tsan: $(MODULE_TSAN_BUILD)/Makefile
	$(call run_sanitized_module,$(MODULE_TSAN_BUILD),libtsan.so,TSAN_OPTIONS=halt_on_error=1:report_signal_unsafe=0:suppressions=$(CURDIR)/python/tests/tsan.supp)
