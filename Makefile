# The two commands of the README, over CMake:
#   make run    installs what the program needs, builds it and starts it
#   make test   installs what the tests need, builds, and runs every test: the unit, window and
#               program tests in an optimised build (-O3, where compilers warn the most), again
#               under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
#               bounded time
# Other targets: build, bench, fuzz, install (PREFIX=DIR), clean.

BUILD_DIR ?= build
TEST_DIR ?= build-test
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
BENCH_DIR ?= build-bench
CMAKE_FLAGS ?=
# Warnings are errors in every build made through here; WERROR=OFF builds with a compiler whose
# new warnings this code has not met yet.
WERROR ?= ON
CONFIGURE = -DDASTREL_WERROR=$(WERROR) $(CMAKE_FLAGS)
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all build run test unit-test asan-test fuzz bench install clean

all: build

build:
	@scripts/install-deps run
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIGURE)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/program/server

test:
	@scripts/install-deps test
	$(MAKE) --no-print-directory unit-test asan-test fuzz

unit-test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Release $(CONFIGURE)
	cmake --build $(TEST_DIR) -j $(JOBS)
	scripts/with-display ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

asan-test:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DDASTREL_SANITIZE=ON $(CONFIGURE)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	scripts/with-display ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

fuzz:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDASTREL_FUZZ=ON -DDASTREL_TESTS=OFF $(CONFIGURE)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_DIR) $(FUZZ_SECONDS)

bench:
	@scripts/install-deps bench
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DDASTREL_BENCH=ON -DDASTREL_TESTS=OFF $(CONFIGURE)
	cmake --build $(BENCH_DIR) -j $(JOBS)
	scripts/run-benchmarks $(BENCH_DIR)

install: build
	@test -n "$(PREFIX)" || { echo "usage: make install PREFIX=DIR" >&2; exit 2; }
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(BENCH_DIR)
