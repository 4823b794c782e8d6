# Convenience front end over CMake. `make run` builds and starts the game,
# `make test` builds and runs every test, `make package` builds the Debian
# package (build/vantrok_<version>_<arch>.deb).
BUILD ?= build
JOBS  ?= $(shell nproc)

# Reliability runs, each in a build directory of its own.
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
# Seconds per fuzz target in `make fuzz`, and for all of them together in
# `make test`; monkey ticks of `make soak`; runs of each splash test in
# `make tsan`.
FUZZ_SECONDS ?= 600
FUZZ_TEST_SECONDS ?= 60
SOAK_TICKS ?= 1000000
TSAN_REPEAT ?= 100
CLANG := $(shell command -v clang++ 2>/dev/null)
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Tests keep their settings and data in the build, as under ctest.
TEST_HOME = XDG_CONFIG_HOME=$(abspath $(1))/test-home/config XDG_DATA_HOME=$(abspath $(1))/test-home/data

.PHONY: all build run test bench package clean fuzz fuzz-build soak tsan ladder

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The game reads its art from ./images, which the build writes into $(BUILD).
run: build
	cd $(BUILD) && ./vantrok

# Every test; then, where clang is installed, a short run of the fuzz targets.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
ifneq ($(CLANG),)
	$(MAKE) --no-print-directory fuzz \
	  FUZZ_SECONDS=$$(( $(FUZZ_TEST_SECONDS) / $(words $(wildcard fuzz/*_fuzzer.cpp)) ))
else
	@echo "test: clang++ not found, fuzz targets not run"
endif

bench: build
	cd $(BUILD) && $(call TEST_HOME,$(BUILD)) bench/vantrok_bench

# The computer levels' ladder and the player bots' results (scripts/ladder.sh).
ladder: build
	scripts/ladder.sh $(BUILD)

# The Debian package of everything `cmake --install` installs, in $(BUILD).
package: build
	cmake --build $(BUILD) --target package

# Fuzz targets (fuzz/): clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER) -DVANTROK_FUZZ=ON \
	  -DVANTROK_BUILD_TESTS=OFF -DVANTROK_BUILD_BENCH=OFF -DVANTROK_BUILD_SHELL=OFF

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The monkey test for a long time: random input on every screen, invariants
# checked each tick.
soak: build
	cd $(BUILD) && $(call TEST_HOME,$(BUILD)) VANTROK_MONKEY_TICKS=$(SOAK_TICKS) \
	  tests/vantrok_tests --gtest_filter='Monkey.*'

# The splash thread against the UI thread under ThreadSanitizer.
$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
	  -DVANTROK_SANITIZE=thread -DVANTROK_BUILD_SHELL=OFF -DVANTROK_BUILD_BENCH=OFF

tsan: $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vantrok_tests
	cd $(TSAN_BUILD) && $(call TEST_HOME,$(TSAN_BUILD)) TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
	  tests/vantrok_tests --gtest_filter='Splash*' --gtest_repeat=$(TSAN_REPEAT) --gtest_brief=1

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
