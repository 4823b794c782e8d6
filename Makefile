# Convenience front end over CMake. `make run` builds and starts the game,
# `make test` builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all build run test bench clean fuzz-net

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The game reads its art from ./images, which the build writes into $(BUILD).
run: build
	cd $(BUILD) && ./vantrok

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/vantrok_bench

clean:
	rm -rf $(BUILD)

# The network fuzz targets (clang, libFuzzer with ASan and UBSan), built in
# their own directory and run for NET_FUZZ_SECONDS each.
NET_FUZZ_BUILD ?= build-fuzz-net
NET_FUZZ_SECONDS ?= 30
fuzz-net:
	cmake -S . -B $(NET_FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVANTROK_NET_FUZZ=ON
	cmake --build $(NET_FUZZ_BUILD) -j $(JOBS)
	mkdir -p $(NET_FUZZ_BUILD)/packet-corpus $(NET_FUZZ_BUILD)/match-corpus
	$(NET_FUZZ_BUILD)/fuzz/net/net_packet_fuzz -max_total_time=$(NET_FUZZ_SECONDS) -max_len=600 \
	  $(NET_FUZZ_BUILD)/packet-corpus fuzz/net/corpus
	$(NET_FUZZ_BUILD)/fuzz/net/net_match_fuzz -max_total_time=$(NET_FUZZ_SECONDS) -max_len=4096 \
	  $(NET_FUZZ_BUILD)/match-corpus fuzz/net/match-corpus
