# Thin wrapper over CMake: `make test`, `make demo`, `make bench`, `make format`.
BUILD ?= build
BENCH_BUILD ?= build-bench
WERROR_BUILD ?= build-werror
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz harness runs under `make fuzz`.
FUZZ_TIME ?= 60
JOBS ?= $(shell nproc)
# ccache takes the paths inside this clone relative to it, so that clones in different folders share
# compiled objects: the Release builds (`make demo`, `make bench`) at once, the Debug build of
# `make test` only with CCACHE_NOHASHDIR=1 as well (DEVELOPING.md, "The inner loop").
export CCACHE_BASEDIR ?= $(CURDIR)

TSAN_BUILD ?= build-tsan

.PHONY: all deps configure build werror test format demo bench fuzz tsan clean

all: build

deps:
	@bash tools/install-deps

# The benchmarks are compiled with the tests (not run: `make bench` runs them), so a change that
# breaks one fails `make test`.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRAND_SANITIZE=ON -DKESTRAND_WERROR=ON -DKESTRAND_BENCH=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The warnings only an optimiser gives (GCC's flow warnings after inlining, which the Debug build
# never sees) fail the gate too: the sources a user's Release build of the programs compiles (the
# libraries, variants, programs, tools and the window program, as `make demo` builds them), with
# -Werror, in a build folder of their own; compiled only (nothing linked or run), without debug
# information, and without the tests and benchmarks (compiled with -Werror in the Debug build),
# which would take it from 11.5 to 41 CPU-minutes with a cold cache.
werror: deps
	@cmake -S . -B $(WERROR_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_WERROR=ON -DKESTRAND_TESTS=OFF -DKESTRAND_DEMO=ON >/dev/null
	@ninja -C $(WERROR_BUILD) -j $(JOBS) $$(ninja -C $(WERROR_BUILD) -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')

# After the tests, the check that every C++ source matches .clang-format (`make format` fixes).
test: build werror
	@cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	@bash tools/format --check -j $(JOBS)

# The tests of the passes that run on several threads and every program's tests, built with
# ThreadSanitizer in their own folder and run at four threads (outside `make test`; tools/run-tsan).
tsan: deps
	@bash tools/run-tsan $(TSAN_BUILD) $(JOBS)

# Rewrites the C++ sources that do not match .clang-format, with the pinned clang-format-14.
format:
	@bash tools/format -j $(JOBS)

demo:
	@bash tools/install-deps --demo
	@cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_TESTS=OFF -DKESTRAND_DEMO=ON >/dev/null
	@cmake --build build-demo -j $(JOBS)
	@bash tools/run-demo build-demo

bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRAND_TESTS=OFF -DKESTRAND_BENCH=ON -DKESTRAND_DEMO=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash tools/run-bench $(BENCH_BUILD)

# libFuzzer harnesses of the readers of outside input (clang, address and undefined-behaviour
# sanitizers), each run for FUZZ_TIME seconds; FUZZ_JOBS runs that many at once.
fuzz:
	@bash tools/install-deps --fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DKESTRAND_TESTS=OFF -DKESTRAND_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash tools/run-fuzz $(FUZZ_BUILD) $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(WERROR_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) build-demo
