# Varnex: `make run` starts the program on the simulated bench, `make test` builds and runs
# every test. Both install what they need on a fresh Debian 12 machine first.
BUILD       ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_SECONDS ?= 60
FUZZ_RUNS    ?= 0

.PHONY: all build deps test test-plain run run-hardware clean bench fuzz test-asan package

all: build

deps:
	@./scripts/deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test, then every test again built with AddressSanitizer and UndefinedBehaviorSanitizer
# (about 6 minutes in all on 2 cores). `make test-plain` skips the sanitizer pass.
test: test-plain
	@$(MAKE) --no-print-directory test-asan

test-plain: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	@if [ -x $(BUILD)/bin/varnex-bench ]; then $(BUILD)/bin/varnex-bench; else $(BUILD)/bin/varnex; fi

# The program for a PC with the cable on its parallel port.
run-hardware: deps
	@$(MAKE) --no-print-directory build
	$(BUILD)/bin/varnex

# The Debian package: build/varnex_<version>_amd64.deb (see README, "Installing").
package: deps
	@$(MAKE) --no-print-directory build
	cmake --build $(BUILD) --target package

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNEX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang), each run from the seed corpus in tests/fuzz for FUZZ_SECONDS or
# FUZZ_RUNS inputs, whichever ends first (0: no bound of that kind). The hardening goal of
# 10 million inputs per in-memory reader:
#   make fuzz FUZZ_SECONDS=0 FUZZ_RUNS=10000000 FUZZ_TARGETS="hexfile settings"
FUZZ_TARGETS ?= hexfile settings hexfile_save
fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEX_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	./scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS) $(FUZZ_TARGETS)

# Google Benchmark programs; results go to build/benchmarks.txt.
bench: deps
	@$(MAKE) --no-print-directory build
	./scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
