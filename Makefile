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

.PHONY: all check test test-asan check-libcxx demo bench exhaustive fuzz install uninstall format clean check-slurm package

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

bench: $(BENCH_BUILD)/Makefile
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for program in $$(cat $(BENCH_BUILD)/bench/programs.txt); do \
	    echo "== $$program"; $(BENCH_BUILD)/bench/$$program $(BENCH_FLAGS) || exit 1; done
	@echo "== batch_bench.sh"; sh bench/batch_bench.sh $(BENCH_BUILD)/fluxcal
	@if [ -d $(BENCH_BUILD)/python/fluxcal ]; then echo "== python_bench.py"; \
	    PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/python_bench.py \
	        $(BENCH_BUILD)/bench/python_reference; fi

# Every libFuzzer target for FUZZ_SECONDS each (needs clang and libclang-rt-14-dev); FUZZ_CLEAN=1
# starts from the seeds alone instead of the corpus the earlier runs grew.
fuzz: $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_CLEAN=$(FUZZ_CLEAN) sh fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: all
	@sh examples/demo.sh $(BUILD)/fluxcal $(CURDIR)/$(BUILD)/demo-plot.png

install: all
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes the files that the last make install wrote, as CMake listed them, and nothing else.
uninstall:
	sh cmake/uninstall.sh $(BUILD)/install_manifest.txt

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# A single-node Slurm cluster on loopback runs the example job array (as root).
check-slurm: all
	bash tests/slurm/check_slurm.sh $(BUILD)/fluxcal

# The Debian package of a release build, then its check: unpacked, run, lintian. The packaged
# tool links the C library dynamically, as Debian wants, so that its updates reach the tool.
$(PACKAGE_BUILD)/Makefile:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DFLUXCAL_TESTS=OFF -DFLUXCAL_STATIC=OFF -DFLUXCAL_PYTHON=OFF -DFLUXCAL_WERROR=ON $(CMAKE_FLAGS)

package: $(PACKAGE_BUILD)/Makefile
	rm -f $(PACKAGE_BUILD)/package/*.deb
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package
	sh tests/package/check_package.sh $(PACKAGE_BUILD)/package/fluxcal_*.deb $(PACKAGE_BUILD)/fluxcal

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD) $(LIBCXX_BUILD)
	rm -rf build-cross-* $(SOFT_BUILD) $(MODULE_ASAN_BUILD) $(MODULE_TSAN_BUILD)

# The whole suite cross-built for ARCH (aarch64, armhf, i386, ppc64el, riscv64 or s390x, each
# with Debian's cross compiler; cmake/cross-linux-gnu.cmake holds the table) and run under
# qemu-user, the tool's end-to-end runs included. GoogleTest is built from its sources by the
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

# The earlier name of the aarch64 case.
check-aarch64:
	$(MAKE) check-cross ARCH=aarch64

# The whole suite with the software extended format on this machine too.
SOFT_BUILD := build-soft

$(SOFT_BUILD)/Makefile:
	cmake -S . -B $(SOFT_BUILD) -DFLUXCAL_WERROR=ON -DFLUXCAL_SOFT_EXTENDED=ON $(CMAKE_FLAGS)

.PHONY: check-soft
check-soft: $(SOFT_BUILD)/Makefile
	cmake --build $(SOFT_BUILD) -j $(JOBS)
	cd $(SOFT_BUILD) && $(CTEST) -LE exhaustive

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
